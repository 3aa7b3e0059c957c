// The repeat layer under squeezed and crunched data: 0x90 announces a
// count. 0x90 0x00 is a literal 0x90; 0x90 n repeats the byte before it
// until it has appeared n times in a row (0x90 0x01 adds nothing). The
// byte a count repeats is the last one output other than a literal 0x90:
// no real file tells that rule from the one that repeats the literal.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/codec.h"

namespace zobrix::codec {

constexpr std::uint8_t kRepeatMark = 0x90;

// Takes the symbols of the code layer and hands the expanded bytes on. A
// count still awaited when the data ends is dropped with its mark.
//
// emitByte() takes one symbol and hands on a byte at a time. emitBytes()
// gives the same bytes in the same order: it hands each run of symbols up
// to the next mark on at once, and a repeat as one run too (to a Sink that
// takes runs, through emitAll).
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

  void emitBytes(const std::uint8_t* symbols, std::size_t count) {
    const std::uint8_t* const end = symbols + count;
    while (symbols != end) {
      if (counting_) {
        counting_ = false;
        repeat(*symbols++);
        continue;
      }
      const void* found = std::memchr(symbols, kRepeatMark, static_cast<std::size_t>(end - symbols));
      const std::uint8_t* const mark = found != nullptr ? static_cast<const std::uint8_t*>(found) : end;
      if (mark != symbols) {
        emitAll(out_, symbols, static_cast<std::size_t>(mark - symbols));
        last_ = mark[-1];
      }
      if (mark == end) return;
      counting_ = true;
      symbols = mark + 1;
    }
  }

 private:
  // What the count after a mark stands for, as one run.
  void repeat(std::uint8_t count) {
    if (count == 0) {
      out_.emitByte(kRepeatMark);
      return;
    }
    if (count == 1) return;
    std::array<std::uint8_t, 255> copies;
    std::fill_n(copies.begin(), count - 1, last_);
    emitAll(out_, copies.data(), count - 1u);
  }

  Out& out_;
  std::uint8_t last_ = 0;  // starts at 0 for every member
  bool counting_ = false;  // the mark came; its count is the next symbol
};

}  // namespace zobrix::codec
