// The name a member takes in a library from a host file's name: CP/M's
// 8.3 form, upper case, blank-padded, with only the characters CP/M takes
// in a file name; or the rule the host name breaks, for a message.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lbr/directory_entry.h"

namespace zobrix {

enum class NameRule : std::uint8_t {
  fits,
  empty,             // there is no name at all
  nothingBeforeDot,  // ".PROFILE": nothing to put before the extension
  nameTooLong,       // more than 8 characters before the dot
  extensionTooLong,  // more than 3 after it
  secondDot,         // a dot after the one that starts the extension
  forbidden,         // a character CP/M keeps for other uses (`byte`)
  controlByte,       // a byte below 0x20 (`byte`)
  highByte,          // a byte of 0x80 or above (`byte`), which CP/M keeps for attributes
};

struct MemberName {
  NameRule rule = NameRule::fits;
  std::uint8_t byte = 0;                  // the byte that broke the rule, where one did
  std::array<std::uint8_t, 8> name{};     // when it fits: upper case, blank-padded
  std::array<std::uint8_t, 3> extension{};

  bool fits() const { return rule == NameRule::fits; }
};

// The name is split at its first dot; a dot at its end leaves no extension.
MemberName memberName(std::string_view hostName);

// A directory entry's name as a listing shows it: NAME.EXT, bit 7 cleared
// and blanks trimmed, or NAME when the extension is blank.
std::string directoryName(const DirectoryEntry& entry);
// The same of a name that fits: the name it takes in a listing.
std::string directoryName(const MemberName& name);

// Whether two names are one member's, as a library tells its members
// apart: the 11 bytes of name and extension, bit 7 cleared and case folded.
bool sameName(const DirectoryEntry& entry, const MemberName& name);
bool sameName(const MemberName& a, const MemberName& b);

// "longer than 8 characters before the dot", "holds ' '", and so on: what
// follows the name in a message. Empty when it fits.
std::string nameRuleText(const MemberName& checked);

}  // namespace zobrix
