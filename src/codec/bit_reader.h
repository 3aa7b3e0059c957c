// Bit reading for every decoder: squeezed codes come low bit first,
// crunched and CrLZH codes high bit first. The reader holds up to 64 bits
// taken from the Source. It takes a byte with nextByte only when a request
// needs it; beyond that it tops up only from the bytes a BufferedSource
// already holds, so it never causes a read that taking a byte at a time
// would not.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/codec.h"

namespace zobrix::codec {

enum class BitOrder : std::uint8_t { lowFirst, highFirst };

// The most bits one need() or haveBuffered() can promise: the 64 the
// reader holds, less the 7 of a byte that may not fit beside them. A
// decoder that looks further ahead in one step checks its budget against
// this with a static_assert.
constexpr int kMaxBitsNeeded = 64 - 7;

template <BitOrder Order, Source In>
class BitReader {
 public:
  explicit BitReader(In& source) : source_(&source) {}

  // Makes at least `wanted` (at most kMaxBitsNeeded) bits available; false when the
  // source ends first (the bits it had stay available).
  bool need(int wanted) {
    if (count_ >= wanted) return true;
    topUp();
    while (count_ < wanted) {
      std::uint8_t byte = 0;
      if (!source_->nextByte(byte)) return false;
      push(byte);
    }
    return true;
  }
  // Makes `wanted` bits available from what a BufferedSource already
  // holds, asking for no byte: true when that many are there. A decoder
  // that looks several bits ahead uses it where taking a byte at a time
  // would not yet read.
  bool haveBuffered(int wanted) {
    if (count_ < wanted) topUp();
    return count_ >= wanted;
  }
  // The next `width` bits, which need() or haveBuffered() has made available, as a number
  // whose first bit is the low bit (lowFirst) or the high bit (highFirst).
  std::uint32_t peek(int width) const {
    if constexpr (Order == BitOrder::lowFirst) {
      return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << width) - 1));
    } else {
      return static_cast<std::uint32_t>(bits_ >> (64 - width));
    }
  }
  void drop(int width) {
    if constexpr (Order == BitOrder::lowFirst) {
      bits_ >>= width;
    } else {
      bits_ <<= width;
    }
    count_ -= width;
  }
  // need, peek and drop together; false when the source ends first.
  bool take(int width, std::uint32_t& value) {
    if (!need(width)) return false;
    value = peek(width);
    drop(width);
    return true;
  }
  int available() const { return count_; }

  // Drops the rest of the byte whose bits are being taken, so that the
  // next take starts on a byte of the source.
  void alignToByte() { drop(count_ % 8); }
  // The next whole byte, from the bits held first: after alignToByte this
  // is the source's next byte, wherever the reader had got to.
  bool takeByte(std::uint8_t& byte) {
    std::uint32_t value = 0;
    if (!take(8, value)) return false;
    byte = static_cast<std::uint8_t>(value);
    return true;
  }

 private:
  void push(std::uint8_t byte) {
    if constexpr (Order == BitOrder::lowFirst) {
      bits_ |= std::uint64_t{byte} << count_;
    } else {
      bits_ |= std::uint64_t{byte} << (56 - count_);
    }
    count_ += 8;
  }
  // As many whole bytes as fit, from what the source already holds. Where
  // it holds a whole word, the word is put in at once, beyond the bytes
  // taken too: those bits are the source's next ones, and a later push of
  // their byte puts in the same bits again, so they do no harm. Always
  // inlined: left out of line (as GCC chose for the walk's E), the call
  // kept the bit state in memory and cost E a tenth of its decoding time.
  [[gnu::always_inline]] void topUp() {
    if constexpr (BufferedSource<In>) {
      std::size_t held = 0;
      const std::uint8_t* bytes = source_->buffered(held);
      const auto fitting = static_cast<std::size_t>(64 - count_) / 8;
      if (held >= kWordBytes) [[likely]] {
        const std::uint64_t word = loadWord(bytes);
        if constexpr (Order == BitOrder::lowFirst) {
          bits_ |= word << count_;
        } else {
          bits_ |= word >> count_;
        }
        count_ += static_cast<int>(8 * fitting);
        source_->skipBuffered(fitting);
        return;
      }
      std::size_t taking = std::min(held, fitting);
      for (std::size_t i = 0; i < taking; ++i) push(bytes[i]);
      source_->skipBuffered(taking);
    }
  }
  static constexpr std::size_t kWordBytes = 8;
  // Eight bytes as the reader holds them: the first lowest (lowFirst) or highest (highFirst).
  static std::uint64_t loadWord(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < kWordBytes; ++i) {
      if constexpr (Order == BitOrder::lowFirst) {
        word |= std::uint64_t{bytes[i]} << (8 * i);
      } else {
        word = word << 8 | bytes[i];
      }
    }
    return word;
  }

  In* source_;  // a pointer, so that a walk may pass the whole reader by value
  std::uint64_t bits_ = 0;  // the bits held; the next one lowest (lowFirst) or highest (highFirst)
  int count_ = 0;           // how many are held
};

}  // namespace zobrix::codec
