/*
 * Checks a host file name against the 8.3 rules and turns it into blank-padded directory fields,
 * or reports the rule it breaks. memberName scans the bytes first and measures the two parts
 * afterwards; its MemberName result carries either the fields or the rule and byte that
 * nameRuleText puts into words. Listing and comparing work on directory entries and checked names
 * alike, through templates that need only a name and an extension field.
 */
#include "lbr/member_name.h"

#include <cstdio>

#include "platform/ascii.h"

namespace zobrix {
namespace {

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr char kDot = '.';
constexpr std::uint8_t kAttributeBit = 0x80;

// What CP/M keeps out of file names: the blank and the delimiters and
// wildcards its command processor splits and matches names by (< > , ; :
// = ? * [ ] |, and _, the left arrow that CP/M 2.2 reads as =); and / and
// \, the separators of host and DOS paths, under which no member could be
// written back to a file. The dot only ever parts name and extension.
constexpr std::string_view kForbidden = " <>,;:=?*[]|_/\\";

// The name and extension stay all zero bytes, so a caller must test fits() before using them.
MemberName broken(NameRule rule, std::uint8_t byte = 0) {
  MemberName checked;
  checked.rule = rule;
  checked.byte = byte;
  return checked;
}

std::string hex(std::uint8_t byte) {
  // Four characters, such as 0x1F, and the terminating zero fill this exactly.
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The part must be no longer than N, as nothing here stops a write past the field; memberName
// checks both lengths before it calls.
template <std::size_t N>
void fill(std::array<std::uint8_t, N>& field, std::string_view part) {
  field.fill(ascii::kSpace);
  for (std::size_t i = 0; i < part.size(); ++i) field[i] = ascii::upper(static_cast<std::uint8_t>(part[i]));
}

// A name field with bit 7 of every byte cleared and blanks trimmed.
template <std::size_t N>
std::string nameField(const std::array<std::uint8_t, N>& bytes) {
  std::string text;
  // Bit 7 goes before the trimming, so a blank that carries an attribute bit is trimmed too.
  for (std::uint8_t c : bytes) text += static_cast<char>(ascii::sevenBit(c));
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // Blanks inside the name stay. With the first character kept at 1 and the last at 2, the length
  // is 2 + 1 - 1 = 2.
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// Blanks are kept, unlike in nameField: the fixed width stops the end of a name from running into
// the extension when nameKey joins them.
template <std::size_t N>
std::string fieldKey(const std::array<std::uint8_t, N>& bytes) {
  std::string key;
  for (std::uint8_t c : bytes) key += static_cast<char>(ascii::upper(ascii::sevenBit(c)));
  return key;
}

template <class Named>
std::string nameKey(const Named& named) {
  return fieldKey(named.name) + fieldKey(named.extension);
}

template <class Named>
std::string shownName(const Named& named) {
  std::string name = nameField(named.name);
  std::string extension = nameField(named.extension);
  return extension.empty() ? name : name + "." + extension;
}

}  // namespace

MemberName memberName(std::string_view hostName) {
  if (hostName.empty()) return broken(NameRule::empty);
  const std::size_t dot = hostName.find(kDot);
  // The whole name is scanned before any length is measured, so "A B.TEXT" is reported for its
  // blank and not for its long extension.
  for (std::size_t i = 0; i < hostName.size(); ++i) {
    // char may be signed, so the byte is made unsigned before it is tested and reported.
    const auto byte = static_cast<std::uint8_t>(hostName[i]);
    if (ascii::isUnprintable(byte)) return broken(NameRule::controlByte, byte);
    if ((byte & kAttributeBit) != 0) return broken(NameRule::highByte, byte);
    if (byte == kDot && i != dot) return broken(NameRule::secondDot, byte);
    if (kForbidden.find(static_cast<char>(byte)) != std::string_view::npos)
      return broken(NameRule::forbidden, byte);
  }
  // Without a dot, substr takes npos as its length and yields the whole name. "READ.ME" splits
  // into READ and ME.
  const std::string_view name = hostName.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : hostName.substr(dot + 1);
  if (name.empty()) return broken(NameRule::nothingBeforeDot);
  if (name.size() > kNameLength) return broken(NameRule::nameTooLong);
  if (extension.size() > kExtensionLength) return broken(NameRule::extensionTooLong);
  MemberName fits;
  fill(fits.name, name);
  fill(fits.extension, extension);
  return fits;
}

std::string nameRuleText(const MemberName& checked) {
  switch (checked.rule) {
    case NameRule::fits: return "";
    case NameRule::empty: return "is empty";
    case NameRule::nothingBeforeDot: return "has nothing before the dot";
    case NameRule::nameTooLong: return "longer than 8 characters before the dot";
    case NameRule::extensionTooLong: return "extension longer than 3 characters";
    case NameRule::secondDot: return "holds a second '.'";
    // The byte can be shown as it is: memberName gives this rule only for characters in
    // kForbidden, which are all printable.
    case NameRule::forbidden: return std::string("holds '") + static_cast<char>(checked.byte) + "'";
    case NameRule::controlByte: return "holds the control byte " + hex(checked.byte);
    case NameRule::highByte: return "holds the byte " + hex(checked.byte);
  }
  return "";
}

std::string directoryName(const DirectoryEntry& entry) { return shownName(entry); }

std::string directoryName(const MemberName& name) { return shownName(name); }

bool sameName(const DirectoryEntry& entry, const MemberName& name) { return nameKey(entry) == nameKey(name); }

// Meant for names that fit: two broken ones hold the same zero bytes and would compare equal
// whatever their host names were.
bool sameName(const MemberName& a, const MemberName& b) { return nameKey(a) == nameKey(b); }

}  // namespace zobrix
