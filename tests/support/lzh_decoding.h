// LZH member data decoded for tests through the codec's dispatch: by the
// fast walk, the source showing its bytes in pieces of a given size, or by
// the reference walk, with the CRC of the bytes and a log of every read;
// and both walks held to each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/lzh_methods.h"
#include "support/bytes.h"
#include "support/read_log_source.h"

namespace zobrix::testing {

struct LzhDecoded {
  codec::LzhDecodeResult result;
  Bytes out;
  std::uint16_t crc;  // CRC-16/ARC of out
  std::vector<ReadLogSource::Read> reads;
  std::size_t consumed;  // bytes taken from the source
};

LzhDecoded decodeLzh(codec::LzhMethod method, const Bytes& data, std::uint64_t originalSize, codec::Walk walk,
                     std::size_t piece = SIZE_MAX);

// Both walks; the fast one with the source shown whole, in small pieces,
// and not at all. They must give the same bytes and ending. The reference
// asks for every byte it takes; the fast walk asks for those the source
// does not show (it may take shown bytes ahead into its bits), each when
// the reference does, with as many bytes handed on by then; with nothing
// shown, it asks for and takes exactly the reference's bytes.
// Failures are the test's; the reference's decode is returned.
LzhDecoded decodeLzhBothWays(codec::LzhMethod method, const Bytes& data, std::uint64_t originalSize);

}  // namespace zobrix::testing
