/*
 * Turns the raw name bytes of a member into text fit for a terminal or into a host file name.
 * Shown names keep every byte visible in some form, while target names lose attributes, folders
 * and blanks before fileNameRefusal judges the result.
 */
#include "cli/archive/file_names.h"

#include <cstdint>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/host_names.h"

namespace zobrix::cli {

namespace {

constexpr std::uint8_t kFirstEightBit = 0x80;

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string withoutAttributes(std::string_view name) {
  std::string plain(name);
  for (char& c : plain) c = static_cast<char>(ascii::sevenBit(static_cast<std::uint8_t>(c)));
  return plain;
}

std::string shownText(std::string_view text) {
  std::string shown;
  // Unsigned, so that bytes from 0x80 up compare as such and print as two hex digits.
  for (unsigned char c : text) {
    if (c >= kFirstEightBit) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    } else if (ascii::isUnprintable(c)) {
      shown += '^';
      shown += static_cast<char>(ascii::caretLetter(c));
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string shownName(std::string_view name, std::uint32_t position) {
  return name.empty() ? "(member " + std::to_string(position) + ")" : shownText(name);
}

TargetName targetName(std::string_view stored, bool lowerCase) {
  std::string plain = withoutAttributes(stored);
  // A view into plain, which must outlive it.
  std::string_view last = plain;
  for (std::size_t at = last.size(); at-- > 0;) {
    if (ascii::isPathSeparator(static_cast<std::uint8_t>(last[at]))) {
      last.remove_prefix(at + 1);
      break;
    }
  }
  std::string name;
  // Kept whole so that the refusal sees them as they are; splitting "." at its dot would leave an
  // empty name.
  if (last == "." || last == "..") {
    name = last;
  } else {
    // The first dot divides the name: "A .B.C" gives base "A" and extension "B.C", so "A.B.C".
    std::size_t dot = last.find('.');
    std::string_view base = trimBlanks(last.substr(0, dot));
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : trimBlanks(last.substr(dot + 1));
    name = std::string(base) + (extension.empty() ? "" : "." + std::string(extension));
  }
  std::string_view refusal = fileNameRefusal(name);
  if (!refusal.empty()) return {"", refusal};
  if (lowerCase) name = ascii::lower(name);
  return {name, {}};
}

}  // namespace zobrix::cli
