// The SqueezeDecoder: a Huffman code over the 256 byte values and an
// end-of-data code, walked bit by bit through the member's DecodeTree,
// over a repeat expansion in which 0x90 announces a count.
#pragma once

#include <array>
#include <cstdint>

namespace zobrix {

constexpr std::uint16_t kMaxNodes = 257;
constexpr std::int16_t kEndOfDataChild = -257;

struct DecodeNode {
  std::int16_t child[2];  // for bit 0 and bit 1
};

// What decodeSymbol gives besides the bytes 0 to 255.
constexpr int kEndOfData = 256;
constexpr int kBadTree = 257;  // a child named a node the member did not fill

constexpr std::uint8_t kRepeatMark = 0x90;

struct SqueezeDecoder {
  std::array<DecodeNode, kMaxNodes> tree{};  // nodes 0 to nodeCount - 1 filled
  std::uint16_t nodeCount = 0;
  std::uint8_t codeByte = 0;  // the code byte in use, shifted past the bits taken
  std::uint8_t bitsLeft = 0;  // bits of codeByte not yet taken
  std::uint8_t lastByte = 0;  // the byte a repeat count repeats

  // Empties the bit state before a member's first symbol. The repeated byte
  // starts at 0 too, so that no member's output depends on the one before.
  void start() {
    bitsLeft = 0;
    lastByte = 0;
  }

  // One code walk from the root: a byte, kEndOfData or kBadTree. Takes no
  // byte from the source beyond the one holding the code's last bit.
  template <class Source>
  int decodeSymbol(Source& source) {
    if (nodeCount == 0) return kEndOfData;  // a tree of nothing but the end
    int node = 0;
    for (;;) {
      if (bitsLeft == 0) {
        codeByte = source.getByte();
        bitsLeft = 8;
      }
      int bit = codeByte & 1;
      codeByte >>= 1;
      --bitsLeft;
      int child = tree[node].child[bit];
      // -257 is negative too; its low 8 bits would read as the byte 0.
      if (child == kEndOfDataChild) return kEndOfData;
      if (child < 0) return ~child & 0xFF;
      if (child >= nodeCount) return kBadTree;
      node = child;
    }
  }

  // Decodes the member to its end. The sink takes each byte (emit) and is
  // told of the end-of-data code (endOfData) or a broken tree (badTree);
  // neither of those returns, nor does the source once the data runs out.
  template <class Source, class Sink>
  [[noreturn]] void run(Source& source, Sink& sink) {
    for (;;) {
      int symbol = next(source, sink);
      if (symbol != kRepeatMark) {
        lastByte = static_cast<std::uint8_t>(symbol);
        sink.emit(lastByte);
        continue;
      }
      int count = next(source, sink);
      if (count == 0) {
        sink.emit(kRepeatMark);  // a literal 0x90, never the repeated byte
        continue;
      }
      for (int copy = 1; copy < count; ++copy) sink.emit(lastByte);
    }
  }

 private:
  template <class Source, class Sink>
  int next(Source& source, Sink& sink) {
    int symbol = decodeSymbol(source);
    if (symbol == kEndOfData) sink.endOfData();
    if (symbol == kBadTree) sink.badTree();
    return symbol;
  }
};

}  // namespace zobrix
