// The tests' own squeezer: writes members in the squeezed (SQ) format, either
// from plain data (squeeze) or exactly as a test lays them out by hand
// (squeezedMember and the pieces below), so that hostile trees are easy too.
//
// Layout written: 0x76 0xFF, checksum, stored name, 0x00, node count, node
// table (4 bytes a node), code bits packed least significant bit first. All
// numbers low byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

inline constexpr uint8_t kSqMarkLow = 0x76;
inline constexpr uint8_t kSqMarkHigh = 0xFF;
inline constexpr uint8_t kSqRepeat = 0x90;         // announces a repeat count
inline constexpr int kSqEndOfData = 256;           // symbol number of the end-of-data code
inline constexpr int kSqSymbols = 257;             // 256 bytes and end of data
inline constexpr int16_t kSqEndOfDataChild = -257;
inline constexpr int kSqMaxCodeLength = 16;

// A node's children, first for a bit 0, second for a bit 1: a node number
// (>= 0), a leaf sqLeaf(byte), or kSqEndOfDataChild.
using SqNode = std::pair<int16_t, int16_t>;
using SqNodes = std::vector<SqNode>;

// The child value of a leaf for a byte: -1 for 0x00 ... -256 for 0xFF.
constexpr int16_t sqLeaf(uint8_t byte) { return static_cast<int16_t>(-(static_cast<int>(byte) + 1)); }

// 16-bit sum of the bytes, as the header's checksum field carries it.
uint16_t sqChecksum(const Bytes& data);

// The repeat layer: a run of 3 to 255 equal bytes c becomes c, 0x90, n
// (longer runs are split and each piece starts afresh with a literal); a
// literal 0x90 becomes 0x90, 0x00. Runs of 0x90 stay pairs, since a count
// never repeats a literal 0x90.
Bytes repeatEncode(const Bytes& data);

// Symbol counts of a repeat-encoded stream, end of data counted once.
std::array<uint32_t, kSqSymbols> sqFrequencies(const Bytes& repeatEncoded);

// A code tree for the symbols with a non-zero count; node 0 is the root.
struct SqTree {
  SqNodes nodes;
  // codes[symbol]: the bits from the root, '0' and '1'; empty when unused.
  std::array<std::string, kSqSymbols> codes;
  int depth() const;  // the longest code
};

// Huffman tree with codes of at most maxLength bits: counts are halved
// (keeping every used symbol at least 1) and the tree rebuilt until it fits.
// Deterministic: ties go to the lower symbol, then the older subtree. With
// only end of data, node 0 is (-257, -257).
SqTree buildSqTree(const std::array<uint32_t, kSqSymbols>& frequencies,
                   int maxLength = kSqMaxCodeLength);

// Bits given as '0' and '1' (spaces ignored), packed from the least
// significant end of each byte; the last byte is padded with zero bits.
// packBits("110") == {0x03}.
Bytes packBits(std::string_view bits);

// The node table, 4 bytes a node.
Bytes encodeNodes(const SqNodes& nodes);

// Mark, checksum, stored name, its zero byte and the node count as given
// (which need not match any table a test appends).
Bytes squeezedHeader(std::string_view storedName, uint16_t nodeCount, uint16_t checksum = 0);

// Header, table and coded data exactly as given; node count = nodes.size().
Bytes squeezedMember(std::string_view storedName, const SqNodes& nodes, const Bytes& codedData,
                     uint16_t checksum = 0);

// A squeezed member that decodes slowly enough to be caught at work: 'A',
// then `pairs` times the repeat mark and a count of 255, five code bits a
// pair, so that each byte of code gives some 400 bytes (255 x pairs + 1
// bytes in all, of which the checksum field knows nothing).
Bytes squeezedLongRepeats(std::string_view storedName, std::size_t pairs);

// A complete squeezed file of data: repeat layer, Huffman codes of at most
// 16 bits, ended by the end-of-data code. Deterministic.
Bytes squeeze(const Bytes& data, std::string_view storedName);

}  // namespace zobrix::testing
