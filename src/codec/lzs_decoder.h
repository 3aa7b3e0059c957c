// The LzsDecoder: early LArc's -lzs- data, LZSS over a 2,048-byte window
// of blanks, writing from position 2,031 and wrapping. Bits come high bit
// first; each item starts with one: 1, 8 bits of a literal byte; 0, an
// 11-bit ABSOLUTE window position and 4 bits n, a match of n + 2 bytes
// (2 to 17) copied one at a time from that position on.
//
//  * The blanks matter: a real member copies from the window before
//    writing there.
//  * A match whose position is the write position reads the byte written
//    2,048 bytes before (the window is a ring).
//  * There is no end code: the data ends where the original size is
//    reached, also inside a match, and nothing after that is read. Data
//    that runs out first ends early.
//
// runReference() reads each field as it comes, a byte at a time from the
// source, and keeps the window as a ring. run() gives the same bytes and
// makes the same reads: while the bits in hand hold the longest item it
// takes the item from them in one step, into a buffer whose last 2,048
// bytes the matches copy from; elsewhere field by field, as the
// reference does. Every byte decoded reaches the sink before the source
// is asked for a byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/lz_history.h"

namespace zobrix::codec {

constexpr std::size_t kLzsWindow = 2048;
constexpr unsigned kLzsFirstWrite = 2048 - 17;
constexpr int kLzsMinMatch = 2;
constexpr std::size_t kLzsLongestMatch = 17;
constexpr std::uint8_t kLzsBlank = 0x20;

class LzsDecoder {
 public:
  template <Source In, Sink Out>
  Ending run(In& source, Out& sink, std::uint64_t originalSize) {
    Bits<In> bits(source);
    std::uint8_t* at = history_.begin(kLzsWindow, kLzsLongestMatch);
    std::fill(at - kLzsWindow, at, kLzsBlank);
    std::uint8_t* sent = at;
    unsigned written = kLzsFirstWrite;  // the window position of `at`
    std::uint64_t left = originalSize;
    Ending ending = Ending::ok;
    while (left > 0) {
      if (at >= history_.batchEnd()) at = history_.roll(sink, sent, at);
      Item item;
      if (bits.haveBuffered(kLongestItemBits)) [[likely]] {
        const std::uint32_t word = bits.peek(kLongestItemBits);
        if (word >> (kLongestItemBits - 1)) {
          item = {static_cast<std::uint8_t>(word >> (kLongestItemBits - 9)), 0, 0};
          bits.drop(9);
        } else {
          item = {0, word >> 4 & (kLzsWindow - 1), (word & 0x0F) + kLzsMinMatch};
          bits.drop(kLongestItemBits);
        }
      } else {
        LzHistory::send(sink, sent, at);
        if (!takeItem(bits, item)) {
          ending = Ending::endsEarly;
          break;
        }
      }
      if (item.length == 0) {
        *at++ = item.byte;
        written = (written + 1) % kLzsWindow;
        --left;
        continue;
      }
      const std::size_t back = (written - item.position) % kLzsWindow;
      LzHistory::copyMatch(at, back == 0 ? kLzsWindow : back, item.length);
      const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(item.length, left));
      at += kept;
      left -= kept;
      written = static_cast<unsigned>((written + kept) % kLzsWindow);
    }
    LzHistory::send(sink, sent, at);
    return ending;
  }

  template <Source In, Sink Out>
  Ending runReference(In& source, Out& sink, std::uint64_t originalSize) {
    OneByteAtATime<In> single{source};
    Bits<OneByteAtATime<In>> bits(single);
    std::array<std::uint8_t, kLzsWindow> window;
    window.fill(kLzsBlank);
    unsigned written = kLzsFirstWrite;
    std::uint64_t left = originalSize;
    auto put = [&](std::uint8_t byte) {
      window[written] = byte;
      written = (written + 1) % kLzsWindow;
      sink.emitByte(byte);
      --left;
    };
    while (left > 0) {
      Item item;
      if (!takeItem(bits, item)) return Ending::endsEarly;
      if (item.length == 0) {
        put(item.byte);
        continue;
      }
      std::size_t from = item.position;
      for (std::size_t n = 0; n < item.length && left > 0; ++n) {
        put(window[from]);
        from = (from + 1) % kLzsWindow;
      }
    }
    return Ending::ok;
  }

 private:
  template <Source In>
  using Bits = BitReader<BitOrder::highFirst, In>;

  // A literal (length 0) or a match from an absolute window position.
  struct Item {
    std::uint8_t byte = 0;
    std::size_t position = 0;
    std::size_t length = 0;
  };
  // The flag bit, 11 bits of position and 4 of length.
  static constexpr int kLongestItemBits = 1 + 11 + 4;

  // One item, field by field; false when the bits run out.
  template <class Bits>
  static bool takeItem(Bits& bits, Item& item) {
    std::uint32_t flag = 0;
    if (!bits.take(1, flag)) return false;
    if (flag == 1) {
      std::uint32_t byte = 0;
      if (!bits.take(8, byte)) return false;
      item = {static_cast<std::uint8_t>(byte), 0, 0};
      return true;
    }
    std::uint32_t position = 0;
    std::uint32_t n = 0;
    if (!bits.take(11, position) || !bits.take(4, n)) return false;
    item = {0, position, n + kLzsMinMatch};
    return true;
  }

  LzHistory history_;  // the fast walk's output
};

}  // namespace zobrix::codec
