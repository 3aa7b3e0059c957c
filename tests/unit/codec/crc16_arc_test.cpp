// CRC-16/ARC: the standard check value (and that it is not the library's
// XMODEM CRC), the sliced tables against the bit-at-a-time definition,
// feeding in pieces, and the sink that keeps the CRC of what passes.
#include "codec/crc16_arc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "codec/crc16.h"
#include "support/arc_writer.h"
#include "support/bytes.h"

namespace zobrix::testing {
namespace {

using codec::crc16Arc;
using codec::crc16ArcReference;
using codec::crc16ArcUpdate;

TEST(Crc16Arc, CheckValueOfTheDigitsIsNotTheLibrarysCrc) {
  const Bytes digits = toBytes("123456789");
  // 0xBB3D is the published check value of CRC-16/ARC for these nine digits. The tables, the
  // bitwise reference and the test support's own arcCrc must each reach it, so the later
  // comparisons do not rest on one implementation.
  EXPECT_EQ(crc16Arc(digits), 0xBB3D);
  EXPECT_EQ(crc16ArcReference(0, digits), 0xBB3D);
  EXPECT_EQ(arcCrc(digits), 0xBB3D);
  EXPECT_NE(crc16Arc(digits), codec::crc16(digits));
  EXPECT_EQ(crc16Arc({}), 0) << "the empty file's CRC is 0";
}

TEST(Crc16Arc, TablesAgreeWithTheDefinitionAtEveryLengthAndStart) {
  const Bytes data = randomBytes(4099, 17);
  for (std::size_t length = 0; length <= 40; ++length)
    for (std::uint16_t start : {0x0000, 0x1D0F, 0xFFFF}) {
      // The offset grows with the length, so the piece also begins at differing alignments. The
      // furthest byte used is below 80, well inside the data.
      std::span<const std::uint8_t> piece(data.data() + length, length);
      EXPECT_EQ(crc16ArcUpdate(start, piece), crc16ArcReference(start, piece)) << "length " << length;
    }
  EXPECT_EQ(crc16Arc(data), crc16ArcReference(0, data));
}

TEST(Crc16Arc, FedInPiecesEqualsFedAtOnce) {
  const Bytes data = randomBytes(128 * 37 + 5, 19);
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 128u, 1000u}) {
    std::uint16_t crc = 0;
    // The size is no multiple of 128, so a shorter tail is left: 4741 bytes in pieces of 128 end
    // with one of 5, which std::min limits.
    for (std::size_t at = 0; at < data.size(); at += piece)
      crc = crc16ArcUpdate(crc, std::span(data).subspan(at, std::min(piece, data.size() - at)));
    EXPECT_EQ(crc, crc16Arc(data)) << "pieces of " << piece;
  }
}

// It has no emitBytes, so the sink's own emitBytes must work with an inner sink that takes single
// bytes.
struct Collected {
  Bytes out;
  void emitByte(std::uint8_t byte) { out.push_back(byte); }
};

TEST(Crc16Arc, SinkPassesEveryByteOnAndKeepsTheirCrcAndCount) {
  const Bytes data = randomBytes(1000, 23);
  Collected inner;
  codec::Crc16ArcSink<Collected> sink{inner};
  // Single bytes, a block of 500 and single bytes again, 1 + 500 + 499, so the CRC and count must
  // carry across both ways in.
  sink.emitByte(data[0]);
  sink.emitBytes(data.data() + 1, 500);
  for (std::size_t i = 501; i < data.size(); ++i) sink.emitByte(data[i]);
  EXPECT_TRUE(sameBytes(data, inner.out));
  EXPECT_EQ(sink.crc, crc16Arc(data));
  EXPECT_EQ(sink.count, data.size());
}

}  // namespace
}  // namespace zobrix::testing
