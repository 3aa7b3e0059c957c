// The opening bytes every encoder writes, and the checksum they all carry:
// the 16-bit sum of the original bytes. Numbers are 16 bits, low byte first.
//
// A stored name or name field is written as the caller gives it (bit 7 and
// all), up to the first zero byte it holds, if any: the zero byte ends the
// field for every reader, so nothing after it could be read as part of the
// name anyway, and it must not be mistaken for the field's end within the
// name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zobrix::codec {

// The four info bytes after a crunched or CrLZH name field.
struct LzInfo {
  std::uint8_t referenceRevision;    // the encoder's version
  std::uint8_t significantRevision;  // the format generation: 0x2X for the second
  std::uint8_t errorDetection;       // 0: a checksum follows the data
  std::uint8_t spare;
};

// The sum every method's checksum is, modulo 65,536.
std::uint16_t plainSum(std::span<const std::uint8_t> bytes);

void appendWord(std::vector<std::uint8_t>& out, std::uint16_t word);

// The name, up to its first zero byte, and then a zero byte.
void appendStoredName(std::vector<std::uint8_t>& out, std::string_view name);

// 0x76, the family's mark, the name field and its zero byte, the info bytes.
void appendLzHeader(std::vector<std::uint8_t>& out, std::uint8_t familyMark, std::string_view nameField,
                    const LzInfo& info);

}  // namespace zobrix::codec
