// The Lz5Decoder: LArc's -lz5- data, LZSS over a 4,096-byte window with a
// fixed start-up content, writing from position 4,078 and wrapping. The
// data is groups of a flag byte and up to 8 items, the flags taken low bit
// first: 1, a literal byte; 0, two bytes b0 b1, a match of (b1 & 0x0F) + 3
// bytes (3 to 18) copied one at a time from the ABSOLUTE window position
// b0 | (b1 & 0xF0) << 4 on, not from a distance back.
//
//  * The start-up window (kLz5StartWindow): each byte value 13 times, the
//    values up, then down, 128 zeros, 110 blanks, 18 zeros. Real members
//    copy from it before writing there; its last 18 bytes are those first
//    written, and a match may read them before that: they are zeros.
//  * A match whose position is the write position reads the byte written
//    4,096 bytes before (the window is a ring); one just behind it
//    repeats the byte just written.
//  * There is no end code: the data ends where the original size is
//    reached, also in the middle of a group or a match, and nothing after
//    that is read. Data that runs out first ends early.
//
// runReference() keeps the window as a ring, a byte at a time from the
// source and to the sink. run() gives the same bytes and makes the same
// reads: where the source holds a whole group (17 bytes) it decodes the
// group straight from them into a buffer whose last 4,096 bytes the
// matches copy from, a match's position turned into a distance back from
// the write position; elsewhere a byte at a time. Every byte decoded
// reaches the sink before the source is asked for a byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/codec.h"
#include "codec/lz_history.h"

namespace zobrix::codec {

constexpr std::size_t kLz5Window = 4096;
constexpr unsigned kLz5FirstWrite = 4096 - 18;
constexpr int kLz5MinMatch = 3;
constexpr int kLz5GroupItems = 8;
constexpr std::size_t kLz5LongestGroup = 1 + 2 * kLz5GroupItems;  // bytes of a group of matches
constexpr std::size_t kLz5GroupOutput = kLz5GroupItems * 18;      // bytes a group may give

constexpr std::array<std::uint8_t, kLz5Window> makeLz5StartWindow() {
  std::array<std::uint8_t, kLz5Window> window{};
  std::size_t at = 0;
  for (int value = 0; value < 256; ++value)
    for (int n = 0; n < 13; ++n) window[at++] = static_cast<std::uint8_t>(value);
  for (int value = 0; value < 256; ++value) window[at++] = static_cast<std::uint8_t>(value);
  for (int value = 255; value >= 0; --value) window[at++] = static_cast<std::uint8_t>(value);
  for (int n = 0; n < 128; ++n) window[at++] = 0x00;
  for (int n = 0; n < 110; ++n) window[at++] = 0x20;
  // The last 18 bytes stay zero.
  return window;
}
inline constexpr std::array<std::uint8_t, kLz5Window> kLz5StartWindow = makeLz5StartWindow();

class Lz5Decoder {
 public:
  template <Source In, Sink Out>
  Ending run(In& source, Out& sink, std::uint64_t originalSize) {
    std::uint8_t* at = history_.begin(kLz5Window, kLz5GroupOutput);
    // The window before the first write position, as bytes before `at`.
    for (std::size_t back = 1; back <= kLz5Window; ++back) *(at - back) = kLz5StartWindow[(kLz5FirstWrite - back) % kLz5Window];
    std::uint8_t* sent = at;
    unsigned written = kLz5FirstWrite;  // the window position of `at`
    std::uint64_t left = originalSize;
    Ending ending = Ending::ok;
    while (left > 0) {
      if (at >= history_.batchEnd()) at = history_.roll(sink, sent, at);
      if constexpr (BufferedSource<In>) {
        std::size_t held = 0;
        const std::uint8_t* bytes = source.buffered(held);
        if (held >= kLz5LongestGroup) {
          const std::uint8_t* next = bytes;
          unsigned flags = *next++;
          for (int item = 0; item < kLz5GroupItems && left > 0; ++item, flags >>= 1) {
            if (flags & 1) {
              *at++ = *next++;
              written = (written + 1) % kLz5Window;
              --left;
              continue;
            }
            const Match match = matchOf(next[0], next[1], written);
            next += 2;
            LzHistory::copyMatch(at, match.back, match.length);
            const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(match.length, left));
            at += kept;
            left -= kept;
            written = static_cast<unsigned>((written + kept) % kLz5Window);
          }
          source.skipBuffered(static_cast<std::size_t>(next - bytes));
          continue;
        }
      }
      if (ending = groupByBytes(source, sink, sent, at, written, left); ending != Ending::ok) break;
    }
    LzHistory::send(sink, sent, at);
    return ending;
  }

  template <Source In, Sink Out>
  Ending runReference(In& source, Out& sink, std::uint64_t originalSize) {
    std::array<std::uint8_t, kLz5Window> window = kLz5StartWindow;
    unsigned written = kLz5FirstWrite;
    std::uint64_t left = originalSize;
    auto put = [&](std::uint8_t byte) {
      window[written] = byte;
      written = (written + 1) % kLz5Window;
      sink.emitByte(byte);
      --left;
    };
    while (left > 0) {
      std::uint8_t flags = 0;
      if (!source.nextByte(flags)) return Ending::endsEarly;
      for (int item = 0; item < kLz5GroupItems && left > 0; ++item, flags = static_cast<std::uint8_t>(flags >> 1)) {
        std::uint8_t b0 = 0;
        if (!source.nextByte(b0)) return Ending::endsEarly;
        if (flags & 1) {
          put(b0);
          continue;
        }
        std::uint8_t b1 = 0;
        if (!source.nextByte(b1)) return Ending::endsEarly;
        unsigned from = static_cast<unsigned>(b0 | (b1 & 0xF0) << 4);
        for (int n = 0; n < (b1 & 0x0F) + kLz5MinMatch && left > 0; ++n) {
          put(window[from]);
          from = (from + 1) % kLz5Window;
        }
      }
    }
    return Ending::ok;
  }

 private:
  struct Match {
    std::size_t back;    // bytes back from the write position: 1 to 4,096
    std::size_t length;  // 3 to 18
  };
  // The position b0 b1 name, as a distance back from window position
  // `written`: the same position is the byte 4,096 back.
  static Match matchOf(std::uint8_t b0, std::uint8_t b1, unsigned written) {
    const unsigned position = static_cast<unsigned>(b0 | (b1 & 0xF0) << 4);
    const std::size_t back = (written - position) % kLz5Window;
    return {back == 0 ? kLz5Window : back, static_cast<std::size_t>((b1 & 0x0F) + kLz5MinMatch)};
  }

  // One group a byte at a time, into the buffer, what it holds handed on
  // before each byte is asked for.
  template <Source In, Sink Out>
  static Ending groupByBytes(In& source, Out& sink, std::uint8_t*& sent, std::uint8_t*& at, unsigned& written,
                             std::uint64_t& left) {
    const auto next = [&](std::uint8_t& byte) {
      LzHistory::send(sink, sent, at);
      return source.nextByte(byte);
    };
    std::uint8_t flags = 0;
    if (!next(flags)) return Ending::endsEarly;
    for (int item = 0; item < kLz5GroupItems && left > 0; ++item, flags = static_cast<std::uint8_t>(flags >> 1)) {
      std::uint8_t b0 = 0;
      if (!next(b0)) return Ending::endsEarly;
      if (flags & 1) {
        *at++ = b0;
        written = (written + 1) % kLz5Window;
        --left;
        continue;
      }
      std::uint8_t b1 = 0;
      if (!next(b1)) return Ending::endsEarly;
      const Match match = matchOf(b0, b1, written);
      LzHistory::copyMatch(at, match.back, match.length);
      const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(match.length, left));
      at += kept;
      left -= kept;
      written = static_cast<unsigned>((written + kept) % kLz5Window);
    }
    return Ending::ok;
  }

  LzHistory history_;  // the fast walk's output
};

}  // namespace zobrix::codec
