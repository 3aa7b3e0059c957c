// The members of an LZH, LZS or PMA archive, found by their header sizes
// alone (levels 0 to 3), for the decoder tests: each member's method
// bytes, level, OS byte, original size, stored CRC and data. The first
// header is at offset 0 or, for a self-extracting file, the first offset
// whose bytes look like a header and whose level-0 or level-1 checksum
// holds (PMsfx's fake -pms- header is passed over). No names, dates or
// extended headers beyond their sizes: the real reader is not in the test
// tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

struct LzhMember {
  std::string name;            // as a level-0 or level-1 header stores it, the path included; "" at levels 2 and 3
  std::size_t headerAt = 0;    // where its header starts in the archive
  std::string method;          // the 5 bytes at header offset 2, as "-lh5-"
  int level = 0;
  std::uint8_t os = 0;         // 0 at level 0, which has none
  std::uint64_t originalSize = 0;
  std::uint16_t crc = 0;       // CRC-16/ARC of the decoded bytes
  Bytes data;                  // the data bytes (cut short where the file ends first)
};

// The members up to the end marker, the end of the file, or the first
// header that does not hold together.
std::vector<LzhMember> lzhMembers(const Bytes& archive);

// A level-0 header for `data` (the header's sizes and checksum, a fixed
// date, attribute 0x20), then the data: one member of an archive a test
// writes; lzhArchive joins members and adds the 0x00 end marker.
Bytes lzhLevel0Member(const std::string& method, const std::string& name, const Bytes& data,
                      std::uint32_t originalSize, std::uint16_t crc);
Bytes lzhArchive(std::initializer_list<Bytes> members);

}  // namespace zobrix::testing
