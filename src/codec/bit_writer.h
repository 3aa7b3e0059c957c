// Bit writing for every encoder, the mirror of bit_reader.h: squeezed codes
// go out low bit first, crunched and CrLZH codes high bit first. Bits are
// gathered in a word and handed to the output four bytes at a time; finish()
// pads the last byte with zero bits, as every decoder here ignores them.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/bit_reader.h"

namespace zobrix::codec {

template <BitOrder Order>
class BitWriter {
 public:
  // The most bits one put() takes: with fewer than kFlushBits held before
  // it, the 64-bit word never overflows.
  static constexpr int kMaxPutBits = 32;

  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // The low `width` bits of `code` (width 0 to kMaxPutBits), its first bit
  // the low bit (lowFirst) or bit width - 1 (highFirst).
  void put(std::uint32_t code, int width) {
    const std::uint64_t bits = code & lowMask(width);
    if constexpr (Order == BitOrder::lowFirst) {
      held_ |= bits << count_;
    } else {
      held_ = held_ << width | bits;
    }
    count_ += width;
    if (count_ >= kFlushBits) flushWord();
  }

  // Hands on the bits still held, the last byte padded with zero bits, so
  // that what follows starts on a byte of its own.
  void finish() {
    while (count_ > 0) {
      const int taken = count_ < 8 ? count_ : 8;
      if constexpr (Order == BitOrder::lowFirst) {
        out_.push_back(static_cast<std::uint8_t>(held_));
        held_ >>= 8;
      } else {
        out_.push_back(static_cast<std::uint8_t>(held_ << (8 - taken) >> (count_ - taken)));
        held_ &= lowMask(count_ - taken);
      }
      count_ -= taken;
    }
    held_ = 0;
  }

 private:
  static constexpr int kFlushBits = 32;
  static_assert(kFlushBits - 1 + kMaxPutBits <= 64, "a put must fit beside the bits held");

  static constexpr std::uint64_t lowMask(int width) { return (std::uint64_t{1} << width) - 1; }

  // The first kFlushBits bits held, as four bytes in the order they were put.
  void flushWord() {
    std::uint32_t word = 0;
    if constexpr (Order == BitOrder::lowFirst) {
      word = static_cast<std::uint32_t>(held_);
      held_ >>= kFlushBits;
      for (int shift = 0; shift < kFlushBits; shift += 8) out_.push_back(static_cast<std::uint8_t>(word >> shift));
    } else {
      word = static_cast<std::uint32_t>(held_ >> (count_ - kFlushBits));
      held_ &= lowMask(count_ - kFlushBits);
      for (int shift = kFlushBits - 8; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    count_ -= kFlushBits;
  }

  std::vector<std::uint8_t>& out_;
  std::uint64_t held_ = 0;  // bits not yet handed on: the oldest lowest (lowFirst) or highest of count_ (highFirst)
  int count_ = 0;           // how many are held, always below kFlushBits between puts
};

}  // namespace zobrix::codec
