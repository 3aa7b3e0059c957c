// The tests' encoders for ARC's LZW methods, written from the format's
// rules and not from the codec, so that the two check each other:
//
//  * arcCrunch: methods 5, 6 and 7, the hashed 12-bit LZW of ARC 4.x.
//    Ordinary LZW where "is (cur, c) in the table?" is a look-up and a new
//    string is placed by the hash (mid-square for 5 and 6, multiply for 7;
//    +101 past the collision chain's end, then +1). Codes are packed 12
//    bits high bit first. For 6 and 7 the repeat layer comes first, as
//    ARC's encoder does it (runs of 3-255 become X 90 n, each 0x90 becomes
//    90 00). The empty file gives no data.
//  * arcDynamicCrunch: method 8 (the bits byte 12, the repeat layer, then
//    9- to 12-bit codes) and 9 (9- to 13-bit codes, no repeat layer), the
//    LZW of Unix compress, codes low bit first, with a clear when the table
//    is full or every `clearEvery` codes, each followed by the padding that
//    ends its group of 8 codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/bytes.h"

namespace zobrix::testing {

// The repeat layer as ARC writes it.
Bytes arcRepeatEncode(const Bytes& data);

// method: 5, 6 or 7.
Bytes arcCrunch(const Bytes& data, int method);

struct ArcDynamicOptions {
  bool clearWhenFull = true;   // a clear once every entry is defined
  std::size_t clearEvery = 0;  // also a clear after this many codes since the last (0: never)
  bool repeatEncoded = false;  // method 8: the data is in the repeat layer's form already
};

// method: 8 or 9.
Bytes arcDynamicCrunch(const Bytes& data, int method, const ArcDynamicOptions& options = {});

// Codes as given, low bit first, each at its width: for hand-made method 8
// and 9 data (a clear followed by padding, codes the table does not hold).
struct LzwCode {
  uint32_t value;
  int width;
};
Bytes packCodesLowFirst(const std::vector<LzwCode>& codes);

}  // namespace zobrix::testing
