// The repeat layer's encoding, under squeezed and crunched data, written so
// that the decoder of rle90.h reads it back, and so would a decoder that
// repeats the byte before the mark by the other rule peers use:
//   * a literal 0x90 becomes 0x90 0x00;
//   * a run of kMinRun to kMaxRun equal bytes X (X not 0x90) becomes
//     X 0x90 n: the literal, then a count that repeats it until it has
//     appeared n times; a longer run is cut into such pieces, each starting
//     afresh with its literal, so that no count ever follows a count;
//   * every other byte stands for itself.
// A run of 0x90 stays a run of 0x90 0x00 pairs: a count after a literal
// 0x90 would repeat 0x90 by one rule and the byte before it by the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/rle90.h"

namespace zobrix::codec {

struct Rle90Runs {
  static constexpr std::size_t kMinRun = 3;    // two equal bytes cost less as they are
  static constexpr std::size_t kMaxRun = 255;  // the count is one byte
  static constexpr std::uint8_t kLiteralMark = 0x00;
};

// Hands every symbol of the repeat layer over `data` to emit(symbol), in order.
template <class Emit>
void forEachRepeatSymbol(std::span<const std::uint8_t> data, Emit&& emit) {
  const std::uint8_t* at = data.data();
  const std::uint8_t* const end = at + data.size();
  while (at != end) {
    const std::uint8_t byte = *at;
    if (byte == kRepeatMark) {
      emit(kRepeatMark);
      emit(Rle90Runs::kLiteralMark);
      ++at;
      continue;
    }
    const std::size_t most = static_cast<std::size_t>(end - at) < Rle90Runs::kMaxRun
                                 ? static_cast<std::size_t>(end - at)
                                 : Rle90Runs::kMaxRun;
    std::size_t run = 1;
    while (run < most && at[run] == byte) ++run;
    at += run;
    if (run >= Rle90Runs::kMinRun) {
      emit(byte);
      emit(kRepeatMark);
      emit(static_cast<std::uint8_t>(run));
    } else {
      for (std::size_t n = 0; n < run; ++n) emit(byte);
    }
  }
}

}  // namespace zobrix::codec
