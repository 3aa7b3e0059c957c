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
// memory is the tree and the window, whatever the member's size.
//
// A symbol is found by walking the tree from the root one bit at a time.
// run() counts it with the tree's searching update, runReference() with
// the scanning one; both give the same bytes and make the same reads.
#pragma once

#include <array>
#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/crlzh_tree.h"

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
  std::array<std::uint8_t, kCrlzh1Positions.windowSize()> window{};

  // Decodes one member's data to its end code and, when the header says
  // one follows, its checksum. A method other than crlzh1 or crlzh2 is
  // corrupt. The data ending early gives endsEarly; every bit string
  // decodes, so nothing else is corrupt.
  template <Source In, Sink Out>
  Ending run(Method method, bool checksumPresent, In& source, Out& sink) {
    return decode<false>(method, checksumPresent, source, sink);
  }
  template <Source In, Sink Out>
  Ending runReference(Method method, bool checksumPresent, In& source, Out& sink) {
    return decode<true>(method, checksumPresent, source, sink);
  }

 private:
  template <Source In>
  using Bits = BitReader<BitOrder::highFirst, In>;

  template <bool Reference, Source In, Sink Out>
  Ending decode(Method method, bool checksumPresent, In& source, Out& sink) {
    if (!isCrlzh(method)) return Ending::corrupt;
    const CrlzhPositionCoding coding = method == Method::crlzh1 ? kCrlzh1Positions : kCrlzh2Positions;
    const unsigned mask = coding.windowSize() - 1;
    tree.reset();
    window.fill(kCrlzhBlank);
    Bits<In> bits(source);
    SummingSink<Out> out{sink};
    unsigned at = 0;  // where the next byte goes in the window
    for (;;) {
      int symbol = 0;
      if (!walk(bits, symbol)) return Ending::endsEarly;
      if constexpr (Reference) {
        tree.updateReference(symbol);
      } else {
        tree.update(symbol);
      }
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
    // The checksum starts on the byte after the one holding the end code's last bit.
    bits.alignToByte();
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (!bits.takeByte(low) || !bits.takeByte(high)) return Ending::endsEarly;
    return judgeChecksum(static_cast<std::uint16_t>(low | high << 8), out, true);
  }

  // From the root to a leaf, one bit at a time; false when the bits run out.
  // (Taking the bits in hand as one word was tried: no faster, since each
  // step waits on the load of the node before.)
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
