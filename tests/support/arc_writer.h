// Builds ARC archive images in memory, so that a test states its archive in
// a few lines:
//
//   Bytes arc = ArcWriter()
//                   .member("README.TXT", 2, text, text)
//                   .member("DATA.BIN", 9, squashed, original)
//                   .end()
//                   .build();
//
// A header is 29 bytes (25 for method 1, 2 for the end marker and 1A 1F).
// Hostile archives come from lead(), raw(), header() with sizes that lie,
// any method byte, and name fields with junk after the NUL or bit 7 set.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

inline constexpr uint8_t kArcMark = 0x1A;

// A 13-byte name field: the name, a NUL, then `junk`, then NULs. A name of
// 13 bytes fills the field with no NUL; a longer one throws.
Bytes arcNameField(std::string_view name, const Bytes& junk = {});

// DOS date and time words.
uint16_t dosDate(int year, int month, int day);
uint16_t dosTime(int hour, int minute, int second);

// Every field of one header, raw.
struct ArcHeaderFields {
  uint8_t method = 2;
  Bytes nameField = arcNameField("FILE.TXT");
  uint32_t compressedSize = 0;
  uint16_t date = dosDate(1988, 5, 18);
  uint16_t time = dosTime(15, 7, 26);
  uint16_t crc = 0;
  uint32_t originalSize = 0;  // not written for method 1
};

// The header's bytes: 2 for methods 0 and 31, 25 for method 1, 29 for the rest.
Bytes arcHeaderBytes(const ArcHeaderFields& fields);

// CRC-16/ARC, written here from its definition (polynomial 0xA001, low bit
// first), apart from the codec's.
uint16_t arcCrc(const Bytes& bytes);

class ArcWriter {
 public:
  // Bytes before the first header (a self-extractor's jump, junk).
  ArcWriter& lead(const Bytes& bytes);
  // A member holding `data` whose decoded file is `file`: sizes and CRC
  // from them, the name field from `name`.
  ArcWriter& member(std::string_view name, uint8_t method, const Bytes& data, const Bytes& file);
  // The same with a name field given whole.
  ArcWriter& memberField(const Bytes& nameField, uint8_t method, const Bytes& data, const Bytes& file);
  // A header exactly as given, then `data`, whatever the header says of it.
  ArcWriter& header(const ArcHeaderFields& fields, const Bytes& data = {});
  // 1A 00.
  ArcWriter& end();
  // Any bytes: junk, stale data after the end, a lone marker.
  ArcWriter& raw(const Bytes& bytes);

  Bytes build() const { return image_; }

 private:
  Bytes image_;
};

}  // namespace zobrix::testing
