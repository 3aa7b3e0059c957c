// The squeezer: a whole file in the squeezed format that SqueezeDecoder
// (and the CP/M unsqueezers) read. The header (0x76 0xFF, the 16-bit sum of
// the original bytes, the stored name and its zero byte, the node count and
// the nodes), then a Huffman code over the repeat layer's symbols
// (rle90_encoder.h) and the end-of-data code, low bit first, the last byte
// padded with zero bits.
//
// The code is a Huffman code for the symbols' counts (the end code counted
// once), with no code longer than kMaxSqueezeCodeLength bits, as real
// squeezers keep theirs: where the Huffman code would be longer, its
// deepest leaves are moved up, keeping the code complete (rare: it takes
// counts that grow like the Fibonacci numbers). The shortest codes go to
// the most frequent symbols. Its tree has one node fewer than the symbols
// used, so at most 256;
// an empty file, whose only symbol is the end code, gets one node whose two
// children are both the end code, and the single bit 0. After the byte
// with the end code's last bit comes one byte 0x1A, as after a squeezed
// file from CP/M (the padding of its last record): unar's reader may take
// one byte beyond the end code, and fails without it; every decoder stops
// before it.
//
// Deterministic: the same bytes and name always give the same file. Two
// passes over the data and no other copy of it; the output is sized
// exactly before it is written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zobrix::codec {

constexpr int kSqueezeSymbols = 257;  // the 256 bytes and the end code
constexpr int kSqueezeEndSymbol = 256;
constexpr int kMaxSqueezeCodeLength = 16;

using SqueezeCounts = std::array<std::uint64_t, kSqueezeSymbols>;
using SqueezeCodeLengths = std::array<std::uint8_t, kSqueezeSymbols>;

// The name is written as given, up to a zero byte it may hold.
std::vector<std::uint8_t> squeezeFile(std::span<const std::uint8_t> data, std::string_view storedName);

// The length of each symbol's code (0 for a symbol counted 0 times): the
// squeezer's code for these counts.
SqueezeCodeLengths squeezeCodeLengths(const SqueezeCounts& counts);

}  // namespace zobrix::codec
