// LZH members for the decoder tests, found by the tests' own walk of the
// headers (not the program's reader): each member's name, method, sizes,
// CRC and data, from header levels 0, 1 and 2. A level-0 header is its
// size byte H, a checksum, then H bytes; level 1 adds extended headers,
// which its compressed size counts; a level-2 header states its whole
// size. Also a level-0 archive writer, for archives handed to lhasa.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

struct LzhMemberData {
  std::string name;              // as stored, the path included
  std::string method;            // the 5 bytes, "-pm2-"
  int level = 0;                 // the header level
  std::size_t headerAt = 0;      // where its header starts in the archive
  std::uint32_t originalSize = 0;
  std::uint16_t crc = 0;         // of the original file, CRC-16/ARC
  Bytes data;                    // the member's data bytes, cut at the end of the archive
};

// The members from the first header: at 0, or else the first place whose
// bytes look like a header of a method of -lh?-, -lz?- or -pm?- (not the
// self-extractor's -pms-) with a header checksum that agrees, up to a 0
// byte where a header would start or the end of the archive.
std::vector<LzhMemberData> lzhMembers(const Bytes& archive);

// One member of a level-0 archive: a header (named `name`, dated
// 1990-01-01 00:00) and `data`, stored as the member's data.
Bytes lzhLevel0Member(std::string_view name, std::string_view method, const Bytes& data, std::uint32_t originalSize,
                      std::uint16_t crc);

}  // namespace zobrix::testing
