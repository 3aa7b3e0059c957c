// The CrLZH encoder: a whole file in the CrLZH 2.x format (0x76 0xFD),
// which CrlzhDecoder and the 2.x CrLZH decoders read. The name field as the
// caller gives it, the info bytes 20 20 00 05 that CrLZH 2.0 writes
// (encoder 2.0, format 2.x, a checksum follows, spare 5), then the coded
// data: literals, match lengths 3 to 60 each followed by its 11-bit
// distance (a prefix code for its high six bits, then five plain bits),
// and the end code, all through the adaptive Huffman code of CrlzhTree,
// high bit first; then the plain 16-bit sum of the original bytes on the
// byte after the end code's last bit (never the variant that counts the
// first byte twice).
//
// Matches come from a window of 2,048 bytes that starts full of blanks, as
// the decoder's does, so a file that opens with blanks can copy them from
// before its first byte. At each place the longest match wins, the nearest
// among equals (its distance codes shorter); a match is put off by a byte
// when the next place has a longer one (lazy matching), which is what
// makes the code shorter than a plain greedy search.
//
// crlzhFile finds candidates through hash chains of the places that begin
// with the same three bytes, at most kMatchCandidates of them per place
// (or all of them, exhaustive), and counts each symbol along the places its
// code passed (CrlzhTree::update with the path). crlzhFileReference tries
// every place of the window and counts with the tree's scanning update;
// it gives the same bytes as the exhaustive search (the tests hold them to
// it). Deterministic; memory is the output, a copy of the input behind the
// window's blanks, and chains of fixed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "codec/header_writer.h"

namespace zobrix::codec {

constexpr LzInfo kCrlzhInfo{0x20, 0x20, 0x00, 0x05};

enum class MatchSearch : std::uint8_t {
  bounded,     // at most kMatchCandidates earlier places tried per place
  exhaustive,  // every earlier place in the window that begins with the same three bytes
};
constexpr std::size_t kMatchCandidates = 256;

// The name is written as given, up to a zero byte it may hold.
std::vector<std::uint8_t> crlzhFile(std::span<const std::uint8_t> data, std::string_view storedName,
                                    MatchSearch search = MatchSearch::bounded);
std::vector<std::uint8_t> crlzhFileReference(std::span<const std::uint8_t> data, std::string_view storedName);

}  // namespace zobrix::codec
