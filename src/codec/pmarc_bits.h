// The bit reading both PMarc methods share: bits high first, from the
// codec's BitReader, with the end of the data noticed once, so that the
// source is never asked again after it has said there is no more.
//
// The two methods read past the end differently. -pm1- reads zero bits
// there (PastTheEnd::zeros): every take succeeds, and a decoder asks
// anyLeft() where it must tell the end of the data from a zero bit.
// -pm2- (PastTheEnd::ends): a take that runs past the end fails.
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/codec.h"

namespace zobrix::codec {

enum class PastTheEnd : std::uint8_t { zeros, ends };

template <PastTheEnd Rule, Source In>
class PmarcBits {
 public:
  explicit PmarcBits(In& source) : bits_(source) {}

  // Whether a bit of the data is left; asks the source for a byte only
  // when no bit is held.
  bool anyLeft() {
    if (bits_.available() > 0) return true;
    return fill(1);
  }
  // Whether `wanted` bits are held or held by the source already, asking
  // it for nothing: the fast walks' test before a step from peeked bits.
  bool haveBuffered(int wanted) { return bits_.haveBuffered(wanted); }

  // The next `width` bits (1 to kMaxBitsNeeded), first bit highest. Past
  // the end they read 0: true with PastTheEnd::zeros, false with ends.
  bool take(int width, std::uint32_t& value) {
    if (bits_.available() >= width) [[likely]] {
      value = bits_.peek(width);
      bits_.drop(width);
      return true;
    }
    return takeSlowly(width, value);
  }
  // take for -pm1-, where it cannot fail.
  std::uint32_t takeOrZeros(int width)
    requires(Rule == PastTheEnd::zeros)
  {
    std::uint32_t value = 0;
    take(width, value);
    return value;
  }

  // For steps the caller has made sure of with haveBuffered.
  std::uint32_t peek(int width) const { return bits_.peek(width); }
  void drop(int width) { bits_.drop(width); }

 private:
  // take when the bits are not all held: from the source, or past its end.
  // Out of line, so that the common step stays small where it is used.
  [[gnu::noinline]] bool takeSlowly(int width, std::uint32_t& value) {
    if (fill(width)) {
      value = bits_.peek(width);
      bits_.drop(width);
      return true;
    }
    const int held = bits_.available();
    value = held == 0 ? 0 : bits_.peek(held) << (width - held);
    if (held > 0) bits_.drop(held);
    return Rule == PastTheEnd::zeros;
  }

  // Asks the source for bytes until `wanted` bits are held; false, and
  // never again, once it has none.
  bool fill(int wanted) {
    if (ended_) return false;
    if (bits_.need(wanted)) return true;
    ended_ = true;
    return false;
  }

  BitReader<BitOrder::highFirst, In> bits_;
  bool ended_ = false;  // the source has said it has no more bytes
};

}  // namespace zobrix::codec
