// The header of a squeezed member: the marks 0x76 0xFF, the 16-bit sum of
// the decoded bytes, the stored name up to its zero byte, the node count
// and the tree of that many nodes, each two signed children. Every number
// is 16 bits, low byte first. The coded data follows.
//
// SqueezedHeaderReader reads one field per call, so that a caller can act
// between fields: the walk shows the stored name as it is read, and
// creates its output file before it reads the node count.
// readSqueezedHeader reads everything after the marks at once.
//
// Only the first kStoredNameKept bytes of the stored name are kept, as
// stored, bit 7 and all; the rest are still read, up to the zero byte, so
// a huge name costs no memory. A node count above kMaxNodes is refused
// before any node is read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/codec.h"
#include "codec/magic.h"
#include "codec/squeeze_decoder.h"

namespace zobrix::codec {

constexpr std::size_t kStoredNameKept = kNameBytesKept;

struct SqueezedHeader {
  std::uint16_t checksum = 0;                          // sum of the decoded bytes, modulo 65,536
  std::array<std::uint8_t, kStoredNameKept> kept{};    // the stored name's first bytes, as stored
  std::size_t keptLength = 0;                          // how many of `kept` are filled
  std::size_t nameLength = 0;                          // bytes of the whole name, its zero byte not counted
  std::uint16_t nodeCount = 0;

  std::span<const std::uint8_t> nameBytes() const { return {kept.data(), keptLength}; }
};

enum class SqueezedRead : std::uint8_t {
  ok,            // the field has been read
  notSqueezed,   // readMarks: the member does not begin with 0x76 0xFF
  treeTooLarge,  // readNodeCount: more nodes than a DecodeTree holds
  endsEarly,     // the source ran out inside the field
};

template <Source In>
class SqueezedHeaderReader {
 public:
  explicit SqueezedHeaderReader(In& source) : source_(source) {}

  SqueezedRead readMarks() {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    if (!source_.nextByte(first) || !source_.nextByte(second)) return SqueezedRead::endsEarly;
    return identify(first, second) == Family::squeezed ? SqueezedRead::ok : SqueezedRead::notSqueezed;
  }
  SqueezedRead readChecksum() { return readWord(header_.checksum); }
  // onNameByte(byte) sees each byte of the name before its zero byte, as
  // stored, right after it is read.
  template <class OnNameByte>
  SqueezedRead readStoredName(OnNameByte&& onNameByte) {
    for (;;) {
      std::uint8_t byte = 0;
      if (!source_.nextByte(byte)) return SqueezedRead::endsEarly;
      if (byte == 0) return SqueezedRead::ok;
      if (header_.keptLength < header_.kept.size()) header_.kept[header_.keptLength++] = byte;
      ++header_.nameLength;
      onNameByte(byte);
    }
  }
  SqueezedRead readStoredName() {
    return readStoredName([](std::uint8_t) {});
  }
  SqueezedRead readNodeCount() {
    SqueezedRead read = readWord(header_.nodeCount);
    if (read == SqueezedRead::ok && header_.nodeCount > kMaxNodes) return SqueezedRead::treeTooLarge;
    return read;
  }
  // The nodes the count gave, node 0 first; the tree's count is set first.
  SqueezedRead readTree(DecodeTree& tree) {
    tree.nodeCount = header_.nodeCount;
    for (std::uint16_t node = 0; node < header_.nodeCount; ++node) {
      for (std::int16_t& child : tree.nodes[node].child) {
        std::uint16_t word = 0;
        if (readWord(word) != SqueezedRead::ok) return SqueezedRead::endsEarly;
        child = static_cast<std::int16_t>(word);
      }
    }
    return SqueezedRead::ok;
  }

  const SqueezedHeader& header() const { return header_; }

 private:
  SqueezedRead readWord(std::uint16_t& word) {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (!source_.nextByte(low) || !source_.nextByte(high)) return SqueezedRead::endsEarly;
    word = static_cast<std::uint16_t>(low | high << 8);
    return SqueezedRead::ok;
  }

  In& source_;
  SqueezedHeader header_;
};

// Everything after the marks, which the caller has read to tell the
// member's family: ok, treeTooLarge or endsEarly.
template <Source In>
SqueezedRead readSqueezedHeader(In& source, SqueezedHeader& header, DecodeTree& tree) {
  SqueezedHeaderReader<In> reader(source);
  SqueezedRead read = reader.readChecksum();
  if (read == SqueezedRead::ok) read = reader.readStoredName();
  if (read == SqueezedRead::ok) read = reader.readNodeCount();
  if (read == SqueezedRead::ok) read = reader.readTree(tree);
  header = reader.header();
  return read;
}

}  // namespace zobrix::codec
