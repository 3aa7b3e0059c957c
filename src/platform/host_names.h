// How DOS names meet Linux names: which host files a DOS search can see,
// and which host name a DOS name is created under.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zobrix {

// The 11 blank-padded, upper-cased bytes of a host name that fits 8.3 with
// characters DOS accepts in names; nothing when it does not.
std::optional<std::array<std::uint8_t, 11>> dosNameFields(std::string_view hostName);

// Whether the 11 name bytes of a search pattern ("?" = any) match a name.
bool matchesPattern(const std::array<std::uint8_t, 11>& pattern,
                    const std::array<std::uint8_t, 11>& name);

// Why a name a library gives may not be made into a file, or "" when it may:
// the one rule both front ends apply, each to the name it has made of a
// stored one. Refused: an empty name; "." and ".."; a name that begins
// with "." (nothing before its extension, or a hidden file); and one that
// holds a path separator, a wildcard or a byte that is no character to
// print (a control or DEL).
std::string_view fileNameRefusal(std::string_view name);

// The host name that a DOS file name (without its drive) is created under:
// trailing blanks of name and extension dropped, a bare trailing period
// dropped, code page 437 bytes spelled in UTF-8. Nothing when
// fileNameRefusal refuses what is left.
std::optional<std::string> hostFileName(std::string_view dosName);

// The UTF-8 spelling of a code page 437 byte.
std::string_view cp437ToUtf8(std::uint8_t byte);

}  // namespace zobrix
