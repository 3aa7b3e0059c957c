// Reading ARC images in tests: the members of an archive found by walking
// its headers (a test's own walk, not the program's reader), and a
// member's data decoded every way the codec can (fast and reference walk,
// each from a source that hands out one byte at a time and from one that
// shows what it holds), with the ways checked against each other: same
// bytes, same ending, no read after the end, and, from the byte-at-a-time
// source, the same bytes taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/arc_decoders.h"
#include "codec/arc_header.h"
#include "support/bytes.h"

namespace zobrix::testing {

struct ArcWalkedMember {
  codec::ArcHeader header;
  std::size_t offset = 0;  // of its header in the image
  Bytes data;              // its compressed data (cut at the end of the image)
};

// Every member from `start` up to the end marker (or the first header
// that does not parse, or a 2-byte kind other than the end).
std::vector<ArcWalkedMember> walkArcMembers(const Bytes& image, std::size_t start = 0);

struct ArcDecoded {
  codec::ArcDecodeResult result = codec::ArcDecodeResult::corrupt;
  Bytes out;
  std::uint16_t crc = 0;      // through the codec's Crc16ArcSink
  std::size_t consumed = 0;   // bytes taken from the byte-at-a-time source
};

// The data decoded four ways, checked against each other; the fast walk's
// result from the buffered source.
ArcDecoded decodeArcEveryWay(codec::ArcMethod method, const Bytes& data, std::uint64_t originalSize);

// The fast walk alone, from a byte-at-a-time or a buffered source.
ArcDecoded decodeArcOnce(codec::ArcMethod method, const Bytes& data, std::uint64_t originalSize, bool buffered);

std::string arcResultName(codec::ArcDecodeResult result);

}  // namespace zobrix::testing
