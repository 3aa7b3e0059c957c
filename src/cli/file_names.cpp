/*
 * Turns stored name bytes into a directory entry's joined name, text for messages, or the name of
 * a file to create. The first and last go through the seven-bit step and lose blanks around base
 * and extension; message text instead keeps eight-bit bytes visible as escapes. A refused target
 * has an empty name plus a reason, so callers test the name first.
 */
#include "cli/file_names.h"

#include <cstdint>
#include <cstdio>

#include "platform/ascii.h"

namespace zobrix::cli {

namespace {

constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kFirstEightBit = 0x80;

bool isControl(std::uint8_t c) { return ascii::isControl(c) || c == kDelete; }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

template <std::size_t N>
std::string field(const std::array<std::uint8_t, N>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  // The trimmed view points into a temporary string, so it is copied before this statement ends.
  return std::string(trimBlanks(withoutAttributes(text)));
}

}  // namespace

std::string withoutAttributes(std::string_view name) {
  std::string plain(name);
  for (char& c : plain) c = static_cast<char>(ascii::sevenBit(static_cast<std::uint8_t>(c)));
  return plain;
}

std::string directoryName(const DirectoryEntry& entry) {
  std::string name = field(entry.name);
  std::string extension = field(entry.extension);
  return extension.empty() ? name : name + "." + extension;
}

std::string shownText(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    // Tested before the control check: byte 0xE9 prints as the four characters \xE9.
    if (c >= kFirstEightBit) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    } else if (isControl(c)) {
      shown += '^';
      shown += c == kDelete ? '?' : static_cast<char>(c + ascii::kCaretOffset);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

TargetName targetName(std::string_view stored, bool lowerCase) {
  // Must precede the separator search: 0xAF becomes 0x2F, a slash, which would otherwise end up
  // inside the name.
  std::string plain = withoutAttributes(stored);
  std::string_view last = plain;
  std::size_t separator = last.find_last_of("/\\:");
  if (separator != std::string_view::npos) last.remove_prefix(separator + 1);

  // Splits at the first dot: "A .B.C" gives base "A" and extension "B.C", while "A." loses its
  // dot.
  std::size_t dot = last.find('.');
  std::string_view base = trimBlanks(last.substr(0, dot));
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : trimBlanks(last.substr(dot + 1));
  // This also refuses "..", whose base is empty and whose extension is ".".
  if (base.empty() && !extension.empty()) return {"", "it has no name before its extension"};
  std::string name(base);
  if (!extension.empty()) name += "." + std::string(extension);

  if (name.empty()) return {"", "its name is empty"};
  if (name == "." || name == "..") return {"", "its name is a directory's"};
  for (char& c : name) {
    if (isControl(static_cast<unsigned char>(c))) return {"", "its name holds a control byte"};
    if (lowerCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // ASCII only, as stored names are
  }
  return {name, {}};
}

}  // namespace zobrix::cli
