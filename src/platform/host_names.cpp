/*
 * Converts file names in both directions between the host and DOS. For a search, a host name is
 * turned into 11 fixed-width bytes, or rejected if DOS could not spell it, and those bytes are
 * compared with a pattern of the same layout. For creating a file, a DOS name is trimmed, checked
 * against the refusal rule and then respelled in UTF-8. The check runs on the trimmed name, so
 * padding cannot hide an empty or period-led one.
 */
#include "platform/host_names.h"

#include <algorithm>

#include "platform/ascii.h"

namespace zobrix {

namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;

// Bytes from 0x80 up fail here, so a host name with UTF-8 letters outside ASCII has no DOS form;
// blanks and periods fail too.
bool isDosNameCharacter(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Drops blanks alone, not tabs, and returns a view into the caller's text; a part made up of
// blanks comes back empty.
std::string_view trimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The upper half of code page 437 in UTF-8.
constexpr std::array<const char*, 128> kCp437Upper = {
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",  // 80
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",  // 88
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",  // 90
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",  // 98
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",  // A0
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",  // A8
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",  // B0
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",  // B8
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",  // C0
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",  // C8
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",  // D0
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",  // D8
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",  // E0
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",  // E8
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",  // F0
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",  // F8
};

}  // namespace

std::optional<std::array<std::uint8_t, 11>> dosNameFields(std::string_view hostName) {
  // Splitting at the first period leaves a later one in the extension, where the character test
  // rejects it: "a.b.c" gives "b.c", short enough but not valid. "README." passes with an empty
  // extension and gets the same fields as "README".
  std::size_t dot = hostName.find('.');
  std::string_view name = hostName.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : hostName.substr(dot + 1);
  if (name.empty() || name.size() > kNameLength || extension.size() > kExtensionLength) return std::nullopt;
  auto valid = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return isDosNameCharacter(static_cast<unsigned char>(c)); });
  };
  if (!valid(name) || !valid(extension)) return std::nullopt;

  // The extension starts at byte 8 however short the name is: "a.c" becomes "A", seven blanks,
  // "C", two blanks.
  std::array<std::uint8_t, 11> fields;
  fields.fill(' ');
  for (std::size_t i = 0; i < name.size(); ++i) fields[i] = ascii::upper(static_cast<std::uint8_t>(name[i]));
  for (std::size_t i = 0; i < extension.size(); ++i)
    fields[kNameLength + i] = ascii::upper(static_cast<std::uint8_t>(extension[i]));
  return fields;
}

bool matchesPattern(const std::array<std::uint8_t, 11>& pattern, const std::array<std::uint8_t, 11>& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && ascii::upper(pattern[i]) != ascii::upper(name[i])) return false;
  }
  return true;
}

// The empty test must come first because front() needs a character, and "." and ".." are tested
// before the leading period so that they get their own reason. Bytes from 0x80 up are accepted.
std::string_view fileNameRefusal(std::string_view name) {
  if (name.empty()) return "its name is empty";
  if (name == "." || name == "..") return "its name is a directory's";
  if (name.front() == '.') return "it has no name before its extension";
  for (unsigned char c : name) {
    if (ascii::isPathSeparator(c)) return "its name holds a path separator";
    if (c == '*' || c == '?') return "its name holds a wildcard";
    if (ascii::isUnprintable(c)) return "its name holds a control byte";
  }
  return "";
}

std::optional<std::string> hostFileName(std::string_view dosName) {
  // The last period divides the name here, so "A.B.C" has the name "A.B"; "FOO     .C  " becomes
  // "FOO.C".
  std::size_t dot = dosName.rfind('.');
  std::string_view name = trimTrailingBlanks(dosName.substr(0, dot));
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : trimTrailingBlanks(dosName.substr(dot + 1));
  std::string dos(name);
  if (!extension.empty()) {
    dos += '.';
    dos += extension;
  }
  // A name of nothing before the extension would make a hidden file: it
  // begins with the period, which the rule refuses.
  if (!fileNameRefusal(dos).empty()) return std::nullopt;

  std::string host;
  // Respelling after the check lets nothing refused back in, as the table's UTF-8 sequences
  // consist of bytes from 0x80 up.
  for (unsigned char c : dos) {
    if (c >= 0x80) {
      host += cp437ToUtf8(c);
    } else {
      host += static_cast<char>(c);
    }
  }
  return host;
}

std::string_view cp437ToUtf8(std::uint8_t byte) {
  // Bytes below 0x80 give an empty view, so a caller must add those itself. Above that, 0x81
  // selects entry 1, the two bytes C3 BC.
  if (byte < 0x80) return {};
  return kCp437Upper[byte - 0x80];
}

}  // namespace zobrix
