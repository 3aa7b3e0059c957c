// The SqueezeDecoder: a Huffman code over the 256 byte values and an
// end-of-data code, walked through the member's DecodeTree, over a repeat
// expansion in which 0x90 announces a count.
//
// Two walks give the same symbols. The reference walk takes one bit at a
// time from the member, fetching a byte only when it needs a bit. The fast
// walk looks the next kTableBits bits up in a table built from the tree.
// It takes bytes ahead only from what the reader already holds (never
// causing a read the reference walk would not make), and falls back to the
// bit walk, through getByte, once those run short, so that the member's
// data, its end and every read are exactly those of the reference walk.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace zobrix {

constexpr std::uint16_t kMaxNodes = 257;
constexpr std::int16_t kEndOfDataChild = -257;

struct DecodeNode {
  std::int16_t child[2];  // for bit 0 and bit 1
};

// What a code walk gives besides the bytes 0 to 255.
constexpr int kEndOfData = 256;
constexpr int kBadTree = 257;  // a child named a node the member did not fill

constexpr std::uint8_t kRepeatMark = 0x90;

struct SqueezeDecoder {
  static constexpr int kTableBits = 11;

  // One entry of the look-up table, for the next kTableBits bits.
  struct TableEntry {
    std::int16_t value = 0;   // a symbol (byte, kEndOfData, kBadTree), or the node reached
    std::uint8_t length = 0;  // bits the code took; 0: longer, go on from node `value`
  };

  std::array<DecodeNode, kMaxNodes> tree{};  // nodes 0 to nodeCount - 1 filled
  std::uint16_t nodeCount = 0;
  std::array<TableEntry, 1u << kTableBits> table{};  // built from the tree by start()

  // Readies the decoder for a member whose tree has been filled.
  void start() { buildTable(); }

  // Decodes the member to its end. The sink takes each byte (emitByte) and is
  // told of the end-of-data code (endOfData) or a broken tree (badTree);
  // neither of those returns, nor does the source once the data runs out.
  // The bit state and the repeated byte live only as long as one member:
  // they start empty and 0, so no member's output depends on the one before.
  template <class Source, class Sink>
  [[noreturn]] void run(Source& source, Sink& sink) {
    TableBits state;
    expand(source, sink, [this, &state](Source& from) { return decodeSymbol(from, state); });
  }
  template <class Source, class Sink>
  [[noreturn]] void runReference(Source& source, Sink& sink) {
    ReferenceBits state;
    expand(source, sink, [this, &state](Source& from) { return decodeSymbolReference(from, state); });
  }

 private:
  // The reference walk's bit state.
  struct ReferenceBits {
    std::uint8_t codeByte = 0;  // the code byte in use, shifted past the bits taken
    std::uint8_t bitsLeft = 0;  // bits of codeByte not yet taken
  };
  // The table walk's: bits taken from the member, not yet used, low bit first.
  struct TableBits {
    std::uint64_t bits = 0;
    int count = 0;
    void drop(int taken) {
      bits >>= taken;
      count -= taken;
    }
  };

  // The code walk one bit at a time: a byte, kEndOfData or kBadTree. Takes
  // no byte beyond the one holding the code's last bit.
  template <class Source>
  int decodeSymbolReference(Source& source, ReferenceBits& state) const {
    int node = 0;
    for (;;) {
      if (state.bitsLeft == 0) {
        state.codeByte = source.getByte();
        state.bitsLeft = 8;
      }
      int bit = state.codeByte & 1;
      state.codeByte >>= 1;
      --state.bitsLeft;
      int symbol = step(node, bit);
      if (symbol >= 0) return symbol;
    }
  }

  // The same walk through the table; codes longer than the table, and the
  // last bits of the member, take the bit walk below. Kept small, so that
  // it is inlined and the bit state stays in registers.
  template <class Source>
  [[gnu::always_inline]] int decodeSymbol(Source& source, TableBits& state) const {
    if (state.count < kTableBits) takeBuffered(source, state);
    int node = 0;
    if (state.count >= kTableBits) {
      const TableEntry& entry = table[state.bits & ((1u << kTableBits) - 1)];
      if (entry.length != 0) {
        state.drop(entry.length);
        return entry.value;
      }
      state.drop(kTableBits);
      node = entry.value;
    }
    BitWalk walked = walkBits(source, state.bits, state.count, node);
    state.bits = walked.bits;
    state.count = walked.count;
    return walked.symbol;
  }

  struct BitWalk {
    int symbol;
    std::uint64_t bits;
    int count;
  };

  // The rest of a code, bit by bit from `node`: first the bits in hand,
  // then a byte at a time from the source.
  template <class Source>
  [[gnu::noinline]] BitWalk walkBits(Source& source, std::uint64_t bits, int count, int node) const {
    for (;;) {
      if (count == 0) {
        bits = source.getByte();
        count = 8;
      }
      int bit = static_cast<int>(bits & 1);
      bits >>= 1;
      --count;
      int symbol = step(node, bit);
      if (symbol >= 0) return {symbol, bits, count};
    }
  }

  // One bit of the walk: the symbol it ends, or -1 with `node` moved on.
  int step(int& node, int bit) const {
    int child = tree[node].child[bit];
    // -257 is negative too; its low 8 bits would read as the byte 0.
    if (child == kEndOfDataChild) return kEndOfData;
    if (child < 0) return ~child & 0xFF;  // a leaf: the complement of the low 8 bits
    if (child >= nodeCount) return kBadTree;
    node = child;
    return -1;
  }

  // Tops the bits up from the bytes the source already holds, if it can
  // say which: as many whole bytes as fit in 64 bits. No byte is fetched
  // that would need a read.
  template <class Source>
  static void takeBuffered(Source& source, TableBits& state) {
    if constexpr (requires(std::size_t count) { source.buffered(count); }) {
      std::size_t available = 0;
      const std::uint8_t* bytes = source.buffered(available);
      std::size_t taking = std::min<std::size_t>(available, static_cast<std::size_t>(64 - state.count) / 8);
      for (std::size_t i = 0; i < taking; ++i) state.bits |= std::uint64_t{bytes[i]} << (state.count + 8 * i);
      state.count += static_cast<int>(8 * taking);
      source.skipBuffered(taking);
    }
  }

  // Every kTableBits-bit pattern, walked from the root: where its first
  // code ends, or the node it reaches when the code is longer. Bounded by
  // the depth, so a tree that loops to itself is harmless here.
  void buildTable() {
    if (nodeCount == 0) return;
    struct Pending {
      std::int16_t node;
      std::uint8_t depth;
      std::uint16_t code;
    };
    std::array<Pending, 1u << kTableBits> stack;
    std::size_t pending = 0;
    stack[pending++] = {0, 0, 0};
    while (pending > 0) {
      Pending at = stack[--pending];
      for (int bit = 0; bit < 2; ++bit) {
        int node = at.node;
        int symbol = step(node, bit);
        auto depth = static_cast<std::uint8_t>(at.depth + 1);
        auto code = static_cast<std::uint16_t>(at.code | bit << at.depth);
        if (symbol >= 0) {
          for (unsigned index = code; index < table.size(); index += 1u << depth)
            table[index] = {static_cast<std::int16_t>(symbol), depth};
        } else if (depth == kTableBits) {
          table[code] = {static_cast<std::int16_t>(node), 0};
        } else {
          stack[pending++] = {static_cast<std::int16_t>(node), depth, code};
        }
      }
    }
  }

  template <class Source, class Sink, class Decode>
  [[noreturn]] void expand(Source& source, Sink& sink, Decode decode) {
    auto next = [&] {
      int symbol = decode(source);
      if (symbol == kEndOfData) sink.endOfData();
      if (symbol == kBadTree) sink.badTree();
      return symbol;
    };
    if (nodeCount == 0) sink.endOfData();  // a tree of nothing but the end
    std::uint8_t lastByte = 0;  // the byte a repeat count repeats
    for (;;) {
      int symbol = next();
      if (symbol != kRepeatMark) {
        lastByte = static_cast<std::uint8_t>(symbol);
        sink.emitByte(lastByte);
        continue;
      }
      int count = next();
      if (count == 0) {
        sink.emitByte(kRepeatMark);  // a literal 0x90, never the repeated byte
        continue;
      }
      for (int copy = 1; copy < count; ++copy) sink.emitByte(lastByte);
    }
  }
};

}  // namespace zobrix
