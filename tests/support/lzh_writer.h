// Builds LZH archive images in memory, so that a test states its archive
// in a few lines:
//
//   Bytes lzh = LzhWriter()
//                   .member(lzhMember(0, "-lh0-", "README.TXT", text))
//                   .member(unixFile)  // an LzhMemberPlan with extended headers
//                   .end()
//                   .build();
//
// A level-0 header is 24 + n bytes (n the name's length) plus its area;
// level 1 is 27 + n plus its extended headers; level 2 is 26 plus its
// extended headers; level 3 is 32 plus its extended headers. Sizes,
// checksum and header CRC are worked out unless a plan gives them, so that
// hostile headers state only their lie.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

struct LzhExtended {
  uint8_t type = 0;
  Bytes data;  // without the type and the next size
};

// Every field of one member, raw.
struct LzhMemberPlan {
  int level = 0;                 // byte 20 as written (any value)
  Bytes method = toBytes("-lh0-");
  Bytes name;                    // the level 0/1 name field
  Bytes data;                    // what follows the header
  std::optional<uint32_t> compressedSize;  // default: the data's size (level 1: plus the extended headers)
  uint32_t originalSize = 0;
  uint32_t time = 0;             // bytes 15-18: DOS time | date << 16, or Unix time
  uint8_t attribute = 0x20;
  uint16_t crc = 0;              // the file's CRC
  uint8_t os = 'M';              // levels 1-3
  Bytes area;                    // level 0: after the CRC; level 1: between the OS byte and the first size
  std::vector<LzhExtended> extended;
  Bytes padding;                 // level 2/3: bytes after the chain, inside T
  bool headerCrc = false;        // a common (0x00) header first in the chain, holding the right CRC
  std::optional<uint16_t> headerCrcValue;  // ... or holding this one
  std::optional<uint32_t> sizeField;       // H, T or the level-3 word size as written
  std::optional<uint32_t> level3Size;      // the level-3 T at 24 as written
  std::optional<uint8_t> checksum;         // the level 0/1 checksum as written
  std::optional<uint32_t> firstExtendedSize;  // the first size field as written
};

// A member of the given level holding `file` stored: method, name (the
// level 0/1 name field, or a 0x01 header at levels 2 and 3), sizes and CRC.
LzhMemberPlan lzhMember(int level, std::string_view method, std::string_view name, const Bytes& file);

// The header's bytes (without the data).
Bytes lzhHeaderBytes(const LzhMemberPlan& plan);

// A DOS date and clock as bytes 15-18 hold them: time low, date high.
uint32_t lzhDosTime(int year, int month, int day, int hour, int minute, int second);
// A level-0 'U' area: U, 0, mtime, mode, UID, GID.
Bytes lzhUnixArea(uint32_t mtime, uint16_t mode, uint16_t uid = 1000, uint16_t gid = 1000);
// Numbers as little-endian bytes.
Bytes le16(uint32_t value);
Bytes le32(uint32_t value);
Bytes le64(uint64_t value);

// A level-0 header for `data` (the header's sizes and checksum, a fixed
// date, attribute 0x20), then the data: one member of an archive a test
// writes; lzhArchive joins members and adds the 0x00 end marker.
Bytes lzhLevel0Member(const std::string& method, const std::string& name, const Bytes& data,
                      std::uint32_t originalSize, std::uint16_t crc);
Bytes lzhArchive(std::initializer_list<Bytes> members);

class LzhWriter {
 public:
  // Bytes before the first header (a self-extractor's program, junk).
  LzhWriter& lead(const Bytes& bytes);
  LzhWriter& member(const LzhMemberPlan& plan);
  // The 0x00 that ends the archive.
  LzhWriter& end();
  // Any bytes: padding after the end, junk.
  LzhWriter& raw(const Bytes& bytes);

  Bytes build() const { return image_; }

 private:
  Bytes image_;
};

}  // namespace zobrix::testing
