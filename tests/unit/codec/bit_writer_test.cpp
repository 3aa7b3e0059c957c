// The BitWriter against the tests' own bit packers (packBits for the low
// bit first, packCodes for the high bit first), over codes of every width
// from 0 to 32, and the padding of the last byte.
#include "codec/bit_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/cruncher.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using codec::BitOrder;
using codec::BitWriter;

// Codes of random widths (0 to 32) and values, the same on every machine.
std::vector<std::pair<std::uint32_t, int>> randomCodes(std::size_t count, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::pair<std::uint32_t, int>> codes;
  for (std::size_t i = 0; i < count; ++i) {
    const int width = static_cast<int>(gen() % 33);
    const std::uint32_t value = width == 0 ? 0 : static_cast<std::uint32_t>(gen()) >> (32 - width);
    codes.emplace_back(value, width);
  }
  return codes;
}

TEST(BitWriter, HighFirstAgreesWithTheCrunchersPacker) {
  for (std::size_t count : {0u, 1u, 3u, 17u, 1000u}) {
    const auto codes = randomCodes(count, static_cast<std::uint32_t>(count));
    Bytes out = {0xAB};  // what stands before is kept
    BitWriter<BitOrder::highFirst> bits(out);
    for (const auto& [value, width] : codes) bits.put(value, width);
    bits.finish();
    EXPECT_TRUE(sameBytes(concat({{0xAB}, packCodes(codes)}), out)) << count << " codes";
  }
}

TEST(BitWriter, LowFirstAgreesWithTheSqueezersPacker) {
  for (std::size_t count : {0u, 1u, 3u, 17u, 1000u}) {
    const auto codes = randomCodes(count, static_cast<std::uint32_t>(count) + 100);
    std::string bitText;
    for (const auto& [value, width] : codes)
      for (int bit = 0; bit < width; ++bit) bitText += ((value >> bit) & 1) != 0 ? '1' : '0';
    Bytes out;
    BitWriter<BitOrder::lowFirst> bits(out);
    for (const auto& [value, width] : codes) bits.put(value, width);
    bits.finish();
    EXPECT_TRUE(sameBytes(packBits(bitText), out)) << count << " codes";
  }
}

TEST(BitWriter, BitsAboveTheWidthAreIgnoredAndTheLastBytePaddedWithZeros) {
  Bytes high;
  BitWriter<BitOrder::highFirst> highBits(high);
  highBits.put(0xFFFFFFFF, 3);
  highBits.finish();
  EXPECT_EQ(high, Bytes{0xE0});
  Bytes low;
  BitWriter<BitOrder::lowFirst> lowBits(low);
  lowBits.put(0xFFFFFFFF, 3);
  lowBits.finish();
  EXPECT_EQ(low, Bytes{0x07});
}

}  // namespace
}  // namespace zobrix::testing
