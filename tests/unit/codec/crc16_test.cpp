// CRC-16/XMODEM: the standard check value, the sliced tables against the
// bit-at-a-time definition, feeding in pieces, and the CRCs that real
// libraries store for their directories and members.
#include "codec/crc16.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

using codec::crc16;
using codec::crc16Reference;
using codec::crc16Update;

TEST(Crc16, CheckValueOfTheDigits) {
  const Bytes digits = toBytes("123456789");
  EXPECT_EQ(crc16(digits), 0x31C3);
  EXPECT_EQ(crc16Reference(0, digits), 0x31C3);
  EXPECT_EQ(crc16({}), 0);
}

TEST(Crc16, TablesAgreeWithTheDefinitionAtEveryLengthAndStart) {
  const Bytes data = randomBytes(4099, 7);
  for (std::size_t length = 0; length <= 40; ++length)
    for (std::uint16_t start : {0x0000, 0x1D0F, 0xFFFF}) {
      std::span<const std::uint8_t> piece(data.data() + length, length);
      EXPECT_EQ(crc16Update(start, piece), crc16Reference(start, piece)) << "length " << length;
    }
  EXPECT_EQ(crc16(data), crc16Reference(0, data));
}

TEST(Crc16, FedInPiecesEqualsFedAtOnce) {
  const Bytes data = randomBytes(128 * 37 + 5, 11);
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 128u, 1000u}) {
    std::uint16_t crc = 0;
    for (std::size_t at = 0; at < data.size(); at += piece)
      crc = crc16Update(crc, std::span(data).subspan(at, std::min(piece, data.size() - at)));
    EXPECT_EQ(crc, crc16(data)) << "pieces of " << piece;
  }
}

// Every real library's directory (its CRC field taken as zero) and every
// member with a recorded CRC (all its records, padding included) verify.
TEST(Crc16, RealLibrariesVerify) {
  const std::string dir = sharedFixture("real");
  if (dir.empty()) GTEST_SKIP() << "no shared fixtures";
  int checked = 0;
  for (const char* name : {"CRLZH20.LBR", "DOCFILES.LBR", "LT31.LBR", "Z3TCAP.LBR"}) {
    const Bytes library = readFile(dir + "/" + name);
    const auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(library[at] | library[at + 1] << 8); };
    const std::size_t directoryBytes = word(14) * std::size_t{128};
    Bytes directory(library.begin(), library.begin() + static_cast<std::ptrdiff_t>(directoryBytes));
    const std::uint16_t directoryCrc = word(16);
    directory[16] = directory[17] = 0;
    if (directoryCrc != 0) {
      EXPECT_EQ(crc16(directory), directoryCrc) << name << " directory";
      ++checked;
    }
    for (std::size_t at = 32; at < directoryBytes; at += 32) {
      if (library[at] != 0x00 || word(at + 16) == 0) continue;
      std::span<const std::uint8_t> records(library.data() + word(at + 12) * std::size_t{128},
                                            word(at + 14) * std::size_t{128});
      EXPECT_EQ(crc16(records), word(at + 16)) << name << " slot " << at / 32;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace zobrix::testing
