// The repeat layer under squeezed and crunched data: 0x90 announces a
// count. 0x90 0x00 is a literal 0x90; 0x90 n repeats the byte before it
// until it has appeared n times in a row (0x90 0x01 adds nothing). The
// byte a count repeats is the last one output other than a literal 0x90:
// no real file tells that rule from the one that repeats the literal.
#pragma once

#include <cstdint>

#include "codec/codec.h"

namespace zobrix::codec {

constexpr std::uint8_t kRepeatMark = 0x90;

// Takes the symbols of the code layer and hands the expanded bytes on. A
// count still awaited when the data ends is dropped with its mark.
template <Sink Out>
class Rle90 {
 public:
  explicit Rle90(Out& out) : out_(out) {}

  void emitByte(std::uint8_t symbol) {
    if (counting_) {
      counting_ = false;
      if (symbol == 0) {
        out_.emitByte(kRepeatMark);
      } else {
        for (int copy = 1; copy < symbol; ++copy) out_.emitByte(last_);
      }
      return;
    }
    if (symbol == kRepeatMark) {
      counting_ = true;
      return;
    }
    last_ = symbol;
    out_.emitByte(symbol);
  }

 private:
  Out& out_;
  std::uint8_t last_ = 0;  // starts at 0 for every member
  bool counting_ = false;  // the mark came; its count is the next symbol
};

}  // namespace zobrix::codec
