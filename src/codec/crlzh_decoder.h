// The CrlzhDecoder: CrLZH 1.x and 2.x data, the bits that follow a CrLZH
// header's four info bytes. Symbols come through the adaptive Huffman code
// of CrlzhTree, high bit first: a byte, the end code, or a match length
// followed by its distance. Matches copy from a window primed with blanks
// (4,096 bytes for 1.x, 2,048 for 2.x), so a distance reaching before the
// first byte gives blanks. There is no repeat layer.
//
// Guarantees: every byte handed to the sink is final; the source is asked
// for a byte only when the next bit is needed, and never after the end
// code's checksum (nor after the end code when there is none), so a Source
// whose nextByte never returns false works as well as one that ends;
// memory is the tree and the window, whatever the member's size. run()
// hands its bytes on in batches, but every byte decoded reaches the sink
// before the source is asked for another byte and before run() returns.
//
// runReference() walks the tree from the root one bit at a time, counts
// the symbol with the tree's scanning update and keeps the window as a
// ring, a byte at a time to the sink. run() gives the same bytes and makes
// the same reads: while a BufferedSource holds enough bytes for the
// longest symbol, the tree decodes and counts each code from a word of the
// bits in hand (CrlzhTree::walkAndCount), a distance is taken from them in
// one step, and the bytes go into a buffer whose last window's worth of
// bytes the matches copy from; near the end of what the source holds it
// walks a bit at a time, as the reference does, and counts with the
// tree's searching update.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/crlzh_tree.h"
#include "codec/trailing_checksum.h"

namespace zobrix::codec {

constexpr std::uint8_t kCrlzhBlank = 0x20;
constexpr int kCrlzhMinMatch = 3;
constexpr int kCrlzhMaxMatch = kCrlzhMinMatch + (kCrlzhSymbols - kCrlzhFirstLengthSymbol) - 1;  // 60
constexpr int kCrlzhPositionHighCodes = 64;  // the high part of a distance, 0 to 63

// How a version codes a match's distance: a prefix code for its high six
// bits, read through an 8-bit look-up, then `lowBits` plain bits. The
// window is as large as the farthest distance.
struct CrlzhPositionCoding {
  int lowBits;
  constexpr unsigned windowSize() const { return unsigned{kCrlzhPositionHighCodes} << lowBits; }
};
constexpr CrlzhPositionCoding kCrlzh1Positions{6};
constexpr CrlzhPositionCoding kCrlzh2Positions{5};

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

constexpr bool isCrlzh(Method method) { return method == Method::crlzh1 || method == Method::crlzh2; }

struct CrlzhDecoder {
  CrlzhTree tree;
  // The reference decode's window, a ring.
  std::array<std::uint8_t, kCrlzh1Positions.windowSize()> window{};

  // run()'s output: the window's worth of bytes before `at`, then bytes
  // not yet handed on, and room for a match to overrun by a few bytes.
  static constexpr std::size_t kBatchSize = 8192;
  static constexpr std::size_t kCopyStep = 8;
  static constexpr std::size_t kOverrun = kCrlzhMaxMatch + kCopyStep;
  std::array<std::uint8_t, kCrlzh1Positions.windowSize() + kBatchSize + kOverrun> output{};

  // Decodes one member's data to its end code and, when the header says
  // one follows, its checksum. A method other than crlzh1 or crlzh2 is
  // corrupt. The data ending early gives endsEarly; every bit string
  // decodes, so nothing else is corrupt.
  template <Source In, Sink Out>
  Ending run(Method method, bool checksumPresent, In& source, Out& sink) {
    if (!isCrlzh(method)) return Ending::corrupt;
    const CrlzhPositionCoding coding = method == Method::crlzh1 ? kCrlzh1Positions : kCrlzh2Positions;
    const std::size_t windowSize = coding.windowSize();
    tree.keepsTopWalks = true;
    tree.reset();
    std::fill(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(windowSize), kCrlzhBlank);
    Bits<In> bits(source);
    SummingSink<Out> out{sink};
    std::uint8_t* const start = output.data() + windowSize;
    std::uint8_t* at = start;    // where the next byte goes
    std::uint8_t* sent = start;  // the first byte not yet handed on
    auto send = [&] {
      out.emitBytes(sent, static_cast<std::size_t>(at - sent));
      sent = at;
    };
    for (;;) {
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
        const CrlzhTree::Decoded decoded = tree.walkAndCount(bits.peek(kWalkBits) << (32 - kWalkBits));
        bits.drop(decoded.length);
        symbol = decoded.symbol;
      } else {
        send();
        if (!walk(bits, symbol)) return Ending::endsEarly;
        tree.updateBySearch(symbol);
      }
      if (symbol < kCrlzhEndSymbol) {
        *at++ = static_cast<std::uint8_t>(symbol);
        continue;
      }
      if (symbol == kCrlzhEndSymbol) break;
      unsigned distance = 0;
      if (inHand) {
        distance = peekDistance(bits, coding);
      } else if (!takeDistance(bits, coding, distance)) {
        return Ending::endsEarly;
      }
      const int length = symbol - kCrlzhFirstLengthSymbol + kCrlzhMinMatch;
      copyMatch(at, distance + 1, length);
      at += length;
    }
    send();
    if (!checksumPresent) return Ending::ok;
    return takeChecksum(bits, out);
  }

  // The bit-by-bit walk, the tree's scanning update and a ring for the
  // window, a byte at a time to the sink: what run() is tested against.
  template <Source In, Sink Out>
  Ending runReference(Method method, bool checksumPresent, In& source, Out& sink) {
    if (!isCrlzh(method)) return Ending::corrupt;
    const CrlzhPositionCoding coding = method == Method::crlzh1 ? kCrlzh1Positions : kCrlzh2Positions;
    const unsigned mask = coding.windowSize() - 1;
    tree.keepsTopWalks = false;  // the reference walks a bit at a time
    tree.reset();
    window.fill(kCrlzhBlank);
    Bits<In> bits(source);
    SummingSink<Out> out{sink};
    unsigned at = 0;  // where the next byte goes in the window
    for (;;) {
      int symbol = 0;
      if (!walk(bits, symbol)) return Ending::endsEarly;
      tree.updateByScan(symbol);
      if (symbol < kCrlzhEndSymbol) {
        window[at] = static_cast<std::uint8_t>(symbol);
        at = (at + 1) & mask;
        out.emitByte(static_cast<std::uint8_t>(symbol));
        continue;
      }
      if (symbol == kCrlzhEndSymbol) break;
      unsigned distance = 0;
      if (!takeDistance(bits, coding, distance)) return Ending::endsEarly;
      const int length = symbol - kCrlzhFirstLengthSymbol + kCrlzhMinMatch;
      unsigned from = at - distance - 1;
      for (int n = 0; n < length; ++n) {
        const std::uint8_t byte = window[from++ & mask];
        window[at] = byte;
        at = (at + 1) & mask;
        out.emitByte(byte);
      }
    }
    if (!checksumPresent) return Ending::ok;
    return takeChecksum(bits, out);
  }

 private:
  template <Source In>
  using Bits = BitReader<BitOrder::highFirst, In>;

  // The bits run() must hold to take a whole symbol without asking the
  // source. A code is at most kCrlzhLongestCode (21) bits, since the tree
  // is a Huffman tree whose root counts at most kCrlzhRebuildCount (see
  // crlzh_tree.h). A distance follows a length: the code of its high part,
  // 3 to 8 bits, found by an 8-bit look-up, then 6 low bits in 1.x (5 in
  // 2.x), so at most 14. The 35 are within what the bit reader promises.
  static constexpr int kWalkBits = kCrlzhLongestCode;
  static constexpr int kDistanceBits = 8 + kCrlzh1Positions.lowBits;
  static constexpr int kLongestSymbolBits = kWalkBits + kDistanceBits;
  static_assert(kWalkBits <= 32, "walkAndCount takes the code from a 32-bit word");
  static_assert(kLongestSymbolBits <= kMaxBitsNeeded);

  // The plain sum, or the known encoder's variant.
  template <Source In, class Summed>
  static Ending takeChecksum(Bits<In>& bits, const Summed& out) {
    return takeTrailingChecksum(bits, out, true);
  }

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
    int node = tree.child[kCrlzhRoot];
    while (!CrlzhTree::isLeaf(node)) {
      std::uint32_t bit = 0;
      if (!bits.take(1, bit)) return false;
      node = tree.child[node + bit];
    }
    symbol = node - CrlzhTree::kLeaf;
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
