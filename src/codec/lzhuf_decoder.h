// The LzhufDecoder: LZ77 through the adaptive Huffman code of LZHUF, as
// CrLZH and an LZH member's -lh1- data hold it. Symbols come through the
// code's AdaptiveHuffmanTree, high bit first: a byte, a match length
// followed by its distance, and (CrLZH only) the end code. Matches copy
// from a window primed with blanks, so a distance reaching before the
// first byte gives blanks. The two codes differ only in their LzhufCode:
//  * CrLZH: 315 symbols, lengths from 257, an end code at 256 (and a
//    checksum after it, the caller's); 4,096-byte window for 1.x, 2,048
//    for 2.x (CrlzhPositionCoding).
//  * -lh1-: 314 symbols, lengths from 256, no end code: the data ends when
//    the original size is reached, even inside a match, and no byte is
//    read for a symbol after that; the 4,096-byte window and 12-bit
//    distances of CrLZH 1.x.
//
// Guarantees: every byte handed to the sink is final; the source is asked
// for a byte only when the next bit is needed, so a Source whose nextByte
// never returns false works as well as one that ends; memory is the tree
// and the window, whatever the member's size. decode() hands its bytes on
// in batches, but every byte decoded reaches the sink before the source
// is asked for another byte and before decode() returns.
//
// decodeReference() walks the tree from the root one bit at a time, counts
// the symbol with the tree's scanning update and keeps the window as a
// ring, a byte at a time to the sink. decode() gives the same bytes and
// makes the same reads: while a BufferedSource holds enough bytes for the
// longest symbol, the tree decodes and counts each code from a word of the
// bits in hand (walkAndCount), a distance is taken from them in one step,
// and the bytes go into a buffer whose last window's worth of bytes the
// matches copy from; near the end of what the source holds it walks a bit
// at a time, as the reference does, and counts with the tree's searching
// update.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/crlzh_tree.h"

namespace zobrix::codec {

constexpr std::uint8_t kCrlzhBlank = 0x20;
constexpr int kCrlzhMinMatch = 3;
constexpr int kCrlzhPositionHighCodes = 64;  // the high part of a distance, 0 to 63

// How a code's symbols are numbered.
struct LzhufCode {
  int symbols;
  int firstLengthSymbol;  // the symbol of a match of kCrlzhMinMatch bytes; the longer ones follow
  bool endSymbol;         // the symbol before the lengths ends the data (CrLZH); else the original size does
  constexpr int longestMatch() const { return kCrlzhMinMatch + symbols - firstLengthSymbol - 1; }
};
inline constexpr LzhufCode kCrlzhCode{kCrlzhSymbols, kCrlzhFirstLengthSymbol, true};
inline constexpr LzhufCode kLh1Code{kLh1Symbols, kLh1FirstLengthSymbol, false};
static_assert(kCrlzhCode.longestMatch() == 60 && kLh1Code.longestMatch() == 60);
constexpr int kCrlzhMaxMatch = kCrlzhCode.longestMatch();

// How a match's distance is coded: a prefix code for its high six bits,
// read through an 8-bit look-up, then `lowBits` plain bits. The window is
// as large as the farthest distance.
struct CrlzhPositionCoding {
  int lowBits;
  constexpr unsigned windowSize() const { return unsigned{kCrlzhPositionHighCodes} << lowBits; }
};
constexpr CrlzhPositionCoding kCrlzh1Positions{6};  // also -lh1-'s
constexpr CrlzhPositionCoding kCrlzh2Positions{5};
constexpr unsigned kLzhufLargestWindow = kCrlzh1Positions.windowSize();

// The prefix code of a distance's high part, looked up by the next 8 bits:
// the high part they start with, and the length of its code. Short codes
// for near matches: 1 high part with a 3-bit code, 3 with 4 bits, 8 with 5,
// 12 with 6, 24 with 7 and 16 with 8, given out in order.
struct CrlzhPositionTable {
  std::array<std::uint8_t, 256> high{};
  std::array<std::uint8_t, 256> codeLength{};
};

constexpr CrlzhPositionTable makeCrlzhPositionTable() {
  struct Group {
    int highs;
    int codeLength;
  };
  constexpr Group kGroups[] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};
  CrlzhPositionTable table;
  int lookUp = 0;
  int high = 0;
  for (const Group& group : kGroups) {
    for (int n = 0; n < group.highs; ++n, ++high) {
      for (int entry = 0; entry < 1 << (8 - group.codeLength); ++entry, ++lookUp) {
        table.high[lookUp] = static_cast<std::uint8_t>(high);
        table.codeLength[lookUp] = static_cast<std::uint8_t>(group.codeLength);
      }
    }
  }
  return table;
}
inline constexpr CrlzhPositionTable kCrlzhPositionTable = makeCrlzhPositionTable();

// How a decode stopped.
enum class LzhufStop : std::uint8_t {
  endCode,    // the end code came (CrLZH)
  full,       // the original size was reached (-lh1-)
  endsEarly,  // the data ran out inside a symbol or a distance
};

template <LzhufCode Code>
class LzhufDecoder {
 public:
  using Tree = AdaptiveHuffmanTree<Code.symbols>;
  template <Source In>
  using Bits = BitReader<BitOrder::highFirst, In>;
  // No limit: a CrLZH decode ends at its end code.
  static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

  Tree tree;  // the adaptive code, reset at the start of each decode
  // The reference decode's window, a ring.
  std::array<std::uint8_t, kLzhufLargestWindow> window{};

  // decode()'s output: the window's worth of bytes before `at`, then bytes
  // not yet handed on, and room for a match to overrun by a few bytes.
  static constexpr std::size_t kBatchSize = 8192;
  static constexpr std::size_t kCopyStep = 8;
  static constexpr std::size_t kOverrun = Code.longestMatch() + kCopyStep;
  std::array<std::uint8_t, kLzhufLargestWindow + kBatchSize + kOverrun> output{};

  // Decodes symbols to the end code, or until `limit` bytes have come out
  // (for a code without one), handing the bytes to `sink`.
  template <Source In, Sink Out>
  LzhufStop decode(Bits<In>& bits, Out& sink, CrlzhPositionCoding coding, std::uint64_t limit) {
    const std::size_t windowSize = coding.windowSize();
    tree.keepsTopWalks = true;
    tree.reset();
    std::fill(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(windowSize), kCrlzhBlank);
    std::uint8_t* const start = output.data() + windowSize;
    std::uint8_t* at = start;    // where the next byte goes
    std::uint8_t* sent = start;  // the first byte not yet handed on
    std::uint64_t left = limit;  // bytes still to come out (Code without an end code)
    auto send = [&] {
      emitAll(sink, sent, static_cast<std::size_t>(at - sent));
      sent = at;
    };
    for (;;) {
      if constexpr (!Code.endSymbol) {
        if (left == 0) break;
      }
      if (at >= start + kBatchSize) {
        send();
        std::copy(at - windowSize, at, output.data());
        at = sent = start;
      }
      // Everything decoded reaches the sink before the source may be asked
      // for a byte: the fast walk and the distance after it ask for none.
      int symbol = 0;
      const bool inHand = bits.haveBuffered(kLongestSymbolBits);
      if (inHand) [[likely]] {
        const typename Tree::Decoded decoded = tree.walkAndCount(bits.peek(kWalkBits) << (32 - kWalkBits));
        bits.drop(decoded.length);
        symbol = decoded.symbol;
      } else {
        send();
        if (!walk(bits, symbol)) return LzhufStop::endsEarly;
        tree.updateBySearch(symbol);
      }
      if (symbol < kCrlzhEndSymbol) {
        *at++ = static_cast<std::uint8_t>(symbol);
        if constexpr (!Code.endSymbol) --left;
        continue;
      }
      if constexpr (Code.endSymbol) {
        if (symbol == kCrlzhEndSymbol) break;
      }
      unsigned distance = 0;
      if (inHand) {
        distance = peekDistance(bits, coding);
      } else if (!takeDistance(bits, coding, distance)) {
        return LzhufStop::endsEarly;
      }
      int length = symbol - Code.firstLengthSymbol + kCrlzhMinMatch;
      copyMatch(at, distance + 1, length);
      if constexpr (!Code.endSymbol) {
        // The original size may end inside the match: the bytes copied past
        // it lie beyond what is handed on.
        if (static_cast<std::uint64_t>(length) > left) length = static_cast<int>(left);
        left -= static_cast<std::uint64_t>(length);
      }
      at += length;
    }
    // The end code (CrLZH), or the original size (-lh1-).
    send();
    return Code.endSymbol ? LzhufStop::endCode : LzhufStop::full;
  }

  // The bit-by-bit walk, the tree's scanning update and a ring for the
  // window, a byte at a time to the sink: what decode() is tested against.
  template <Source In, Sink Out>
  LzhufStop decodeReference(Bits<In>& bits, Out& sink, CrlzhPositionCoding coding, std::uint64_t limit) {
    const unsigned mask = coding.windowSize() - 1;
    tree.keepsTopWalks = false;  // the reference walks a bit at a time
    tree.reset();
    window.fill(kCrlzhBlank);
    unsigned at = 0;  // where the next byte goes in the window
    std::uint64_t left = limit;
    auto put = [&](std::uint8_t byte) {
      window[at] = byte;
      at = (at + 1) & mask;
      sink.emitByte(byte);
      if constexpr (!Code.endSymbol) --left;
    };
    for (;;) {
      if constexpr (!Code.endSymbol) {
        if (left == 0) return LzhufStop::full;
      }
      int symbol = 0;
      if (!walk(bits, symbol)) return LzhufStop::endsEarly;
      tree.updateByScan(symbol);
      if (symbol < kCrlzhEndSymbol) {
        put(static_cast<std::uint8_t>(symbol));
        continue;
      }
      if constexpr (Code.endSymbol) {
        if (symbol == kCrlzhEndSymbol) return LzhufStop::endCode;
      }
      unsigned distance = 0;
      if (!takeDistance(bits, coding, distance)) return LzhufStop::endsEarly;
      const int length = symbol - Code.firstLengthSymbol + kCrlzhMinMatch;
      unsigned from = at - distance - 1;
      for (int n = 0; n < length; ++n) {
        if constexpr (!Code.endSymbol) {
          if (left == 0) return LzhufStop::full;
        }
        put(window[from++ & mask]);
      }
    }
  }

 private:
  // The bits decode() must hold to take a whole symbol without asking the
  // source. A code is at most kCrlzhLongestCode (21) bits, since the tree
  // is a Huffman tree whose root counts at most kCrlzhRebuildCount (see
  // crlzh_tree.h). A distance follows a length: the code of its high part,
  // 3 to 8 bits, found by an 8-bit look-up, then 6 low bits at most, so at
  // most 14. The 35 are within what the bit reader promises.
  static constexpr int kWalkBits = kCrlzhLongestCode;
  static constexpr int kDistanceBits = 8 + kCrlzh1Positions.lowBits;
  static constexpr int kLongestSymbolBits = kWalkBits + kDistanceBits;
  static_assert(kWalkBits <= 32, "walkAndCount takes the code from a 32-bit word");
  static_assert(kLongestSymbolBits <= kMaxBitsNeeded);

  // `length` bytes from `back` bytes before `at` (back >= 1). Where the two
  // ranges are kCopyStep or more apart, a step at a time, which may write
  // up to kCopyStep - 1 bytes past the match (into the overrun room).
  static void copyMatch(std::uint8_t* at, unsigned back, int length) {
    const std::uint8_t* from = at - back;
    if (back >= kCopyStep) {
      for (int n = 0; n < length; n += static_cast<int>(kCopyStep)) std::memcpy(at + n, from + n, kCopyStep);
    } else {
      for (int n = 0; n < length; ++n) at[n] = from[n];
    }
  }

  // From the root to a leaf, one bit at a time; false when the bits run out.
  template <Source In>
  bool walk(Bits<In>& bits, int& symbol) const {
    int node = tree.child[Tree::kRoot];
    while (!Tree::isLeaf(node)) {
      std::uint32_t bit = 0;
      if (!bits.take(1, bit)) return false;
      node = tree.child[node + bit];
    }
    symbol = node - Tree::kLeaf;
    return true;
  }

  // takeDistance in one step, from the bits in hand (kDistanceBits or more).
  template <Source In>
  static unsigned peekDistance(Bits<In>& bits, CrlzhPositionCoding coding) {
    const std::uint32_t word = bits.peek(kDistanceBits);
    const std::uint32_t lookUp = word >> (kDistanceBits - 8);
    const int taken = kCrlzhPositionTable.codeLength[lookUp] + coding.lowBits;
    const unsigned low = (word >> (kDistanceBits - taken)) & ((1u << coding.lowBits) - 1);
    bits.drop(taken);
    return unsigned{kCrlzhPositionTable.high[lookUp]} << coding.lowBits | low;
  }

  // A match's distance back (0 = the byte before): 8 bits look up the high
  // part and its code length, the bits after the code give the low part.
  template <Source In>
  static bool takeDistance(Bits<In>& bits, CrlzhPositionCoding coding, unsigned& distance) {
    std::uint32_t lookUp = 0;
    if (!bits.take(8, lookUp)) return false;
    const int codeLength = kCrlzhPositionTable.codeLength[lookUp];
    const int more = codeLength + coding.lowBits - 8;
    std::uint32_t extra = 0;
    if (more > 0 && !bits.take(more, extra)) return false;  // a 3-bit code in 2.x has no more
    const unsigned low = ((lookUp << more) | extra) & ((1u << coding.lowBits) - 1);
    distance = unsigned{kCrlzhPositionTable.high[lookUp]} << coding.lowBits | low;
    return true;
  }
};

}  // namespace zobrix::codec
