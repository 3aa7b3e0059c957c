// The SqueezeDecoder: a Huffman code over the 256 byte values and an
// end-of-data code, walked through the member's DecodeTree, over the repeat
// layer of rle90.h. Code bits come low bit first.
//
// Two walks (walk.h) give the same symbols. The reference walk takes one
// bit at a time, asking the source for a byte only when it needs a bit.
// The fast walk, the table walk, looks the next kTableBits bits up in a
// table built from the tree.
// It takes bytes ahead only from what the source already holds (never
// causing a read the reference walk would not make), and falls back to the
// bit walk, a byte at a time, once those run short, so that the member's
// data, its end and every read are exactly those of the reference walk.
// For a sink that takes runs of bytes, a look-up gives all the bytes (up
// to three) whose codes the bits hold, and the bytes are gathered and
// handed on in batches, all of them before the source may be asked for a
// byte and before the run ends, so the sink has at every read what the
// reference walk would have given it.
//
// A run ends at the end-of-data code (ok; or checksumBad when asked to
// verify and the decoded bytes do not sum to the header's checksum), at a
// child naming a node the member did not fill (corrupt), or when the source
// runs out first (endsEarly). No byte is read beyond the one holding the
// last bit of the end-of-data code. The bit state and the repeated byte
// live for one run only: they start empty and 0, so no member's output
// depends on the one before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/rle90.h"
#include "codec/walk.h"

namespace zobrix::codec {

// The most nodes a tree may have: one for each of the 257 symbols. A
// header that counts more is refused before its tree is read.
constexpr std::uint16_t kMaxNodes = 257;
constexpr std::int16_t kEndOfDataChild = -257;

struct DecodeNode {
  std::int16_t child[2];  // for bit 0 and bit 1
};

struct DecodeTree {
  std::array<DecodeNode, kMaxNodes> nodes{};  // 0 to nodeCount - 1 filled by the member
  std::uint16_t nodeCount = 0;
};

class SqueezeDecoder {
 public:
  // A table step looks kTableBits ahead at once; longer codes go on a bit
  // at a time.
  static constexpr int kTableBits = 12;
  static_assert(kTableBits <= kMaxBitsNeeded);

  DecodeTree tree;  // filled before start()

  // Readies the decoder for a member whose tree has been filled.
  void start() { buildTable(); }

  // Decodes the member to its end, handing each byte to the sink. The end
  // code gives ok: the checksum is not looked at.
  template <Source In, Sink Out>
  Ending run(In& source, Out& sink) {
    BitReader<BitOrder::lowFirst, In> bits(source);
    return expand<Walk::fast>(bits, sink);
  }
  // The same, the decoded bytes summed and judged against the header's
  // checksum at the end code.
  template <Source In, Sink Out>
  Ending runVerified(In& source, Out& sink, std::uint16_t checksum) {
    SummingSink<Out> summing{sink};
    Ending ending = run(source, summing);
    return ending == Ending::ok ? judgeChecksum(checksum, summing, false) : ending;
  }
  // run through the reference walk.
  template <Source In, Sink Out>
  Ending runReference(In& source, Out& sink) {
    OneByteAtATime<In> unbuffered{source};
    BitReader<BitOrder::lowFirst, OneByteAtATime<In>> bits(unbuffered);
    return expand<Walk::reference>(bits, sink);
  }

 private:
  // What a code walk gives besides the bytes 0 to 255.
  static constexpr int kLastByte = 0xFF;
  static constexpr int kEndOfData = 256;
  static constexpr int kBadTree = 257;     // a child named a node the member did not fill
  static constexpr int kSourceEnded = 258;  // the data ran out inside a code

  // One entry of the look-up table, for the next kTableBits bits.
  struct TableEntry {
    std::int16_t value = 0;   // a symbol (byte, kEndOfData, kBadTree), or the node reached
    std::uint8_t length = 0;  // bits the code took; 0: longer, go on from node `value`
  };
  // The same bits as bytes: those whose whole codes they begin with, up to
  // kRunBytes of them (none where the first code is no byte's, or longer).
  // Four bytes in all, so that a look-up is one load. The length sits in
  // the low bits of the first, where a shift by it can take it as it is.
  static constexpr int kRunBytes = 3;
  static constexpr int kRunCountShift = 6;
  static_assert(kTableBits < 1 << kRunCountShift && kRunBytes < 1 << (8 - kRunCountShift));
  struct RunEntry {
    std::uint8_t packed = 0;  // how many bytes << kRunCountShift | the bits their codes take
    std::array<std::uint8_t, kRunBytes> byte{};
    int count() const { return packed >> kRunCountShift; }
    int length() const { return packed & ((1 << kRunCountShift) - 1); }
  };
  static_assert(sizeof(RunEntry) == kRunBytes + 1);

  template <class Bits>
  struct BitWalk {
    int symbol;
    Bits bits;
  };

  template <Walk How, class Bits, Sink Out>
  Ending expand(Bits& bits, Out& sink) {
    if (tree.nodeCount == 0) return Ending::ok;  // a tree of nothing but the end
    Rle90<Out> repeats(sink);
    if constexpr (How == Walk::fast && BatchSink<Out>) {
      return expandInBatches(bits, repeats);
    } else {
      for (;;) {
        int symbol = How == Walk::fast ? decodeSymbol(bits) : decodeSymbolReference(bits);
        if (symbol > kLastByte) return endingAt(symbol);
        repeats.emitByte(static_cast<std::uint8_t>(symbol));
      }
    }
  }

  // The table walk for a sink that takes runs: the symbols are gathered
  // and handed to the repeat layer when the batch is full, before the bit
  // walk (the only step that may ask the source for a byte) and at the end.
  template <class Bits, class Repeats>
  Ending expandInBatches(Bits& bits, Repeats& repeats) {
    std::size_t held = 0;
    for (;;) {
      if (held > batch_.size() - sizeof(RunEntry)) [[unlikely]] {
        repeats.emitBytes(batch_.data(), held);
        held = 0;
      }
      const TableEntry* entry = nullptr;
      if (bits.haveBuffered(kTableBits)) [[likely]] {
        const unsigned index = bits.peek(kTableBits);
        const RunEntry run = runs_[index];
        // All the entry's bytes are copied, those that do not count
        // landing where the next ones go.
        if (run.count() != 0) [[likely]] {
          std::memcpy(batch_.data() + held, run.byte.data(), run.byte.size());
          held += static_cast<std::size_t>(run.count());
          bits.drop(run.length());
          continue;
        }
        entry = &table_[index];
      }
      int symbol = 0;
      if (entry != nullptr && entry->length != 0) {
        bits.drop(entry->length);
        symbol = entry->value;
      } else {
        repeats.emitBytes(batch_.data(), held);
        held = 0;
        int node = 0;
        if (entry != nullptr) {
          bits.drop(kTableBits);
          node = entry->value;
        }
        BitWalk<Bits> walked = walkBits(bits, node);
        bits = walked.bits;
        symbol = walked.symbol;
      }
      if (symbol > kLastByte) [[unlikely]] {
        repeats.emitBytes(batch_.data(), held);
        return endingAt(symbol);
      }
      batch_[held++] = static_cast<std::uint8_t>(symbol);
    }
  }
  static Ending endingAt(int symbol) {
    if (symbol == kEndOfData) return Ending::ok;
    return symbol == kBadTree ? Ending::corrupt : Ending::endsEarly;
  }

  // The code walk one bit at a time, from the root.
  template <class Bits>
  int decodeSymbolReference(Bits& bits) const {
    return walkFrom(bits, 0);
  }

  // The code walk through the table; codes longer than the table, and the
  // last bits of the member, take the bit walk below. Kept small, so that
  // it is inlined and the bit state stays in registers.
  template <class Bits>
  [[gnu::always_inline]] int decodeSymbol(Bits& bits) const {
    int node = 0;
    if (bits.haveBuffered(kTableBits)) {
      const TableEntry& entry = table_[bits.peek(kTableBits)];
      if (entry.length != 0) [[likely]] {
        bits.drop(entry.length);
        return entry.value;
      }
      bits.drop(kTableBits);
      node = entry.value;
    }
    BitWalk<Bits> walked = walkBits(bits, node);
    bits = walked.bits;
    return walked.symbol;
  }

  // The rest of a code, bit by bit from `node`.
  template <class Bits>
  int walkFrom(Bits& bits, int node) const {
    for (;;) {
      std::uint32_t bit = 0;
      if (!bits.take(1, bit)) return kSourceEnded;
      int symbol = step(node, static_cast<int>(bit));
      if (symbol >= 0) return symbol;
    }
  }
  // walkFrom out of line, for the table walk's long codes: the bit state
  // goes in and out by value, so that the table walk's copy never leaves
  // its registers.
  template <class Bits>
  [[gnu::noinline]] BitWalk<Bits> walkBits(Bits bits, int node) const {
    int symbol = walkFrom(bits, node);
    return {symbol, bits};
  }

  // One bit of the walk: the symbol it ends, or -1 with `node` moved on.
  int step(int& node, int bit) const {
    int child = tree.nodes[node].child[bit];
    // -257 is negative too; its low 8 bits would read as the byte 0.
    if (child == kEndOfDataChild) return kEndOfData;
    if (child < 0) return ~child & 0xFF;  // a leaf: the complement of the low 8 bits
    if (child >= tree.nodeCount) return kBadTree;
    node = child;
    return -1;
  }

  // Every kTableBits-bit pattern, walked from the root: where its first
  // code ends, or the node it reaches when the code is longer. Bounded by
  // the depth, so a tree that loops to itself is harmless here.
  void buildTable() {
    if (tree.nodeCount == 0) return;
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
          for (unsigned index = code; index < table_.size(); index += 1u << depth)
            table_[index] = {static_cast<std::int16_t>(symbol), depth};
        } else if (depth == kTableBits) {
          table_[code] = {static_cast<std::int16_t>(node), 0};
        } else {
          stack[pending++] = {static_cast<std::int16_t>(node), depth, code};
        }
      }
    }
    buildRuns();
  }

  // The bytes each table entry's bits begin with, from the entries for
  // the bits after each code.
  void buildRuns() {
    for (unsigned index = 0; index < runs_.size(); ++index) {
      RunEntry run;
      int count = 0;
      int used = 0;
      while (count < kRunBytes) {
        const TableEntry& next = table_[index >> used];
        if (next.length == 0 || next.value > kLastByte || used + next.length > kTableBits) break;
        run.byte[count++] = static_cast<std::uint8_t>(next.value);
        used += next.length;
      }
      run.packed = static_cast<std::uint8_t>(count << kRunCountShift | used);
      runs_[index] = run;
    }
  }

  std::array<TableEntry, 1u << kTableBits> table_{};  // built from the tree by start()
  std::array<RunEntry, 1u << kTableBits> runs_{};     // built from table_
  static constexpr std::size_t kBatchSize = 4096;
  std::array<std::uint8_t, kBatchSize> batch_{};  // symbols decoded, not yet handed to the repeat layer
};

}  // namespace zobrix::codec
