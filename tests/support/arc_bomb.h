// An ARC archive far smaller than what its one member decodes to: the
// member (BOMB.TZT, method 8) holds a crunched file of `innerBytes` zeros
// (stored name BOMB.TXT), followed by zeros up to `decodedBytes` in all,
// which the repeat layer packs into three bytes for every 255. The CRC and
// sizes are right, so the member tests ok; reading it whole into memory or
// onto the disk is what it punishes. decodedBytes goes up to 0xFFFFFFFF
// (the header's field): the zeros are never held, only their packing.
#pragma once

#include <cstdint>

#include "support/bytes.h"

namespace zobrix::testing {

struct ArcBomb {
  Bytes archive;
  std::uint64_t decodedBytes = 0;  // the member's decoded bytes: the crunched file and the zeros after it
  std::uint64_t innerBytes = 0;    // what the crunched file decodes to
};

ArcBomb arcBomb(std::uint64_t innerBytes, std::uint64_t decodedBytes);

}  // namespace zobrix::testing
