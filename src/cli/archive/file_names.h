// Names as a library holds them and as they may be shown or written:
// bit 7 of every name byte is an attribute, not part of the character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>


namespace zobrix::cli {

// Bit 7 cleared from every byte.
std::string withoutAttributes(std::string_view name);

// For text output: control bytes as ^X (DEL as ^?), bytes of 0x80 and up
// as \xNN, so that a library cannot drive the terminal.
std::string shownText(std::string_view text);

// A member's directory name as messages and listings show it; a member
// without a name (an ARC header may hold none) as "(member N)".
std::string shownName(std::string_view name, std::uint32_t position);

// The file name a member is written under, or why it cannot be used.
struct TargetName {
  std::string name;        // empty when refused
  std::string_view refusal;  // why, when refused
};

// Bit 7 cleared, any directory part dropped at "/", "\" and ":", blanks
// trimmed around name and extension, a blank extension without its dot;
// refused when empty, "." or "..", without a name before the extension,
// or holding a control byte.
TargetName targetName(std::string_view stored, bool lowerCase);

}  // namespace zobrix::cli
