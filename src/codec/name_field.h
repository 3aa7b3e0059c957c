// The name field of a crunched or CrLZH header: the original name, then
// perhaps a date-stamp area (from byte 0x01) and a bracketed comment, up to
// the zero byte. Bit 7 of every byte is an attribute flag, never part of
// the text.
//
// The name ends at the first of: '[', a blank after the dot, byte 0x01, the
// end of the field, or just after the third character following the dot.
// Blanks at its end are dropped. The comment is what follows the field's
// first '[' up to ']' or the end, blanks trimmed at both ends.
//
// The name is kept as stored, '/' and all: making a file name of it is the
// caller's job.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zobrix::codec {

struct NameField {
  std::string name;
  std::string comment;  // empty when the field has no '['
};

// `field` is the field's bytes without its zero byte (a zero inside ends it
// all the same).
NameField parseNameField(std::span<const std::uint8_t> field);

// A squeezed member's stored name: the name is everything before the first
// '[' (a path and all: the squeezed header has no stamp area and no rule of
// three characters after the dot), blanks at its end dropped; the comment
// is found as in the name field above.
NameField splitStoredName(std::span<const std::uint8_t> stored);

}  // namespace zobrix::codec
