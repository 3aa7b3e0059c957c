// The DynamicLzwDecoder: ARC 5.0 crunched data (method 8, after its bits
// byte) and squashed data (method 9), the LZW of Unix compress. Codes come
// low bit first, 9 bits wide at first, growing to 12 (method 8) or 13
// (method 9) bits; 0-255 are the single bytes, 256 clears the table and
// new strings are numbered from 257. There is no end code: the codes end
// when fewer bits remain than the current width.
//
//  * After a start or a clear the first code must be a single byte; it
//    defines nothing. Every later code defines (previous string + its
//    first byte) while the table has room; a code equal to the entry about
//    to be defined is that string (previous string + its own first byte),
//    and one beyond it is corrupt.
//  * Right after a definition that makes the next free entry 2^width, the
//    width grows by one (up to the largest).
//  * Codes come in groups of 8 of one width, which is a whole number of
//    bytes; groups are counted from the first code, from each width change
//    and from the first code after a clear. A clear that is the k-th code
//    of its group, k < 8, is followed by 8 - k codes of padding at its
//    width, skipped. Without the skip, real members decode to garbage.
//
// Method 8 then goes through the repeat layer; method 9 does not. Memory
// is this struct, sized for 13-bit codes; the caller keeps it, and run
// starts it afresh.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/arc_lzw_walk.h"
#include "codec/arc_output.h"
#include "codec/bit_reader.h"
#include "codec/lzw_strings.h"
#include "codec/walk.h"

namespace zobrix::codec {

struct DynamicLzwDecoder {
  static constexpr int kMinWidth = 9;
  static constexpr int kCrunchedWidth = 12;  // method 8
  static constexpr int kSquashedWidth = 13;  // method 9
  static constexpr std::size_t kMaxEntries = std::size_t{1} << kSquashedWidth;
  static constexpr std::uint16_t kClear = 256;
  static constexpr std::uint16_t kFirstFree = 257;
  static constexpr std::uint16_t kNoCode = 0xFFFF;
  static constexpr int kGroupCodes = 8;
  static_assert(kSquashedWidth <= kMaxBitsNeeded);

  LzwStrings<kMaxEntries> strings;  // entries 0-255 always; 257 up to `next` once defined
  LzwPending<LzwStrings<kMaxEntries>> pending;  // output not yet handed on

  // Decodes codes up to `maxWidth` bits (12 or 13) from `bits` into `stage`.
  template <Walk How, class Bits, class Stage>
  ArcDecodeResult run(int maxWidth, Bits& bits, Stage& stage) {
    const std::size_t entries = std::size_t{1} << std::clamp(maxWidth, kMinWidth, kSquashedWidth);
    pending.count = 0;
    for (unsigned byte = 0; byte < 256; ++byte)
      strings.defineByte<How>(static_cast<std::uint16_t>(byte), static_cast<std::uint8_t>(byte));
    Codes codes;
    for (;;) {
      std::uint32_t code = 0;
      const CodeRead read = readCode<How>(bits, codes.width, code, stage, pending);
      if (read != CodeRead::code) return finishWalk(endOfCodes(read), stage, pending);
      ++codes.inGroup;
      if (code == kClear) {
        if (codes.last == kNoCode) return finishWalk(ArcDecodeResult::corrupt, stage, pending);
        if (codes.inGroup < kGroupCodes) {
          const CodeRead skipped = skipPadding<How>(bits, (kGroupCodes - codes.inGroup) * codes.width, stage);
          if (skipped != CodeRead::code) return finishWalk(endOfCodes(skipped), stage, pending);
        }
        codes = Codes{};
        continue;
      }
      const auto entry = static_cast<std::uint16_t>(code);
      if (codes.last == kNoCode) {
        if (entry >= kClear) return finishWalk(ArcDecodeResult::corrupt, stage, pending);
      } else {
        if (entry > codes.next || (entry == codes.next && codes.next == entries))
          return finishWalk(ArcDecodeResult::corrupt, stage, pending);
        if (codes.next < entries) {
          // For a code equal to `next` this defines the very string it names.
          const std::uint8_t byte = strings.firstByte<How>(entry == codes.next ? codes.last : entry);
          strings.define<How>(static_cast<std::uint16_t>(codes.next), codes.last, byte);
          ++codes.next;
          if (codes.next == std::size_t{1} << codes.width && codes.width < maxWidth) {
            ++codes.width;
            codes.inGroup = 0;
          }
        }
      }
      emitString<How>(strings, entry, stage, pending);
      codes.last = entry;
      if (codes.inGroup == kGroupCodes) codes.inGroup = 0;
    }
  }

 private:
  // What the codes carry from one to the next, all reset by a clear.
  struct Codes {
    std::size_t next = kFirstFree;  // the entry the next definition fills
    int width = kMinWidth;          // bits of the next code
    int inGroup = 0;                // codes of the current group read so far
    std::uint16_t last = kNoCode;   // the previous code; none after a start or a clear
  };
  static_assert(kMaxEntries <= 0x10000, "an entry below `next` is a 16-bit code");

  // Drops `count` bits of padding; ended if the data ends inside it. The
  // fast walk hands on what it holds first, as before any read.
  template <Walk How, class Bits, class Stage>
  CodeRead skipPadding(Bits& bits, int count, Stage& stage) {
    if constexpr (How == Walk::fast) {
      pending.flush(stage);
      if (stage.full()) return CodeRead::full;
    }
    while (count > 0) {
      const int step = std::min(count, kSquashedWidth);
      if (!bits.need(step)) return CodeRead::ended;
      bits.drop(step);
      count -= step;
    }
    return CodeRead::code;
  }
};

}  // namespace zobrix::codec
