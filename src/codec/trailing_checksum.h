// The checksum that ends crunched and CrLZH data: a 16-bit word, low byte
// first, on the byte after the one that holds the end code's last bit (the
// rest of that byte is padding), judged against the sum of the decoded
// bytes. CrLZH also accepts a known encoder's variant (the first byte
// counted twice).
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/codec.h"

namespace zobrix::codec {

template <BitOrder Order, Source In, class Summed>
Ending takeTrailingChecksum(BitReader<Order, In>& bits, const Summed& summed, bool variantKnown) {
  bits.alignToByte();
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  if (!bits.takeByte(low) || !bits.takeByte(high)) return Ending::endsEarly;
  return judgeChecksum(static_cast<std::uint16_t>(low | high << 8), summed, variantKnown);
}

}  // namespace zobrix::codec
