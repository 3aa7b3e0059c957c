/*
 * Splits a raw name field into name and comment by scanning the same bytes twice, so a name that
 * ends early does not hide a later comment. Both entry points share the comment scan and differ in
 * where the name stops.
 */
#include "codec/name_field.h"

#include <cstddef>

namespace zobrix::codec {
namespace {

constexpr std::uint8_t kAttributeBit = 0x80;
constexpr std::uint8_t kStampStart = 0x01;
constexpr char kCommentOpen = '[';
constexpr char kCommentClose = ']';
constexpr std::size_t kExtensionLength = 3;

// Bit 7 goes before any comparison, so 0x80 ends a field just as 0x00 does.
char plain(std::uint8_t byte) { return static_cast<char>(byte & ~kAttributeBit); }

void trimEnd(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

std::string nameOf(std::span<const std::uint8_t> field) {
  std::string name;
  bool afterDot = false;
  std::size_t extension = 0;
  for (std::uint8_t byte : field) {
    char c = plain(byte);
    if (c == '\0' || c == kStampStart || c == kCommentOpen) break;
    if (afterDot && c == ' ') break;
    name += c;
    // Counted before afterDot is set, so the first dot is free but a second one uses up a place:
    // "A.B.CD" gives "A.B.C".
    if (afterDot && ++extension == kExtensionLength) break;
    if (c == '.') afterDot = true;
  }
  trimEnd(name);
  return name;
}

std::string commentOf(std::span<const std::uint8_t> field) {
  std::string comment;
  bool inside = false;
  for (std::uint8_t byte : field) {
    char c = plain(byte);
    if (c == '\0') break;
    if (!inside) {
      inside = c == kCommentOpen;
      continue;
    }
    // A further '[' inside is plain text: "[a[b]" gives "a[b".
    if (c == kCommentClose) break;
    comment += c;
  }
  trimEnd(comment);
  std::size_t lead = comment.find_first_not_of(' ');
  comment.erase(0, lead == std::string::npos ? comment.size() : lead);
  return comment;
}

}  // namespace

NameField parseNameField(std::span<const std::uint8_t> field) { return {nameOf(field), commentOf(field)}; }

NameField splitStoredName(std::span<const std::uint8_t> stored) {
  std::string name;
  for (std::uint8_t byte : stored) {
    char c = plain(byte);
    // Unlike nameOf, this lets byte 0x01 through into the name.
    if (c == '\0' || c == kCommentOpen) break;
    name += c;
  }
  trimEnd(name);
  return {name, commentOf(stored)};
}

}  // namespace zobrix::codec
