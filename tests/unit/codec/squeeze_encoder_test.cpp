// The squeezer's own rules, beyond its files decoding back: the header's
// fields, the tree it writes, the repeat layer against the tests'
// squeezer, and the code lengths: complete, at most 16 bits even for
// counts that would make a Huffman code far longer, and as short in total
// as the tests' plain Huffman code wherever no code is cut.
#include "codec/squeeze_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "codec/rle90_encoder.h"
#include "support/bytes.h"
#include "support/compressed_file.h"
#include "support/encoder_cases.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using codec::kMaxSqueezeCodeLength;
using codec::SqueezeCodeLengths;
using codec::SqueezeCounts;

std::uint16_t wordAt(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Kraft's sum of the lengths, in units of 2^-16: 65,536 for a complete code.
std::uint64_t kraftSum(const SqueezeCodeLengths& lengths) {
  std::uint64_t sum = 0;
  for (std::uint8_t length : lengths)
    if (length != 0) sum += std::uint64_t{1} << (kMaxSqueezeCodeLength - length);
  return sum;
}

std::uint64_t totalBits(const SqueezeCounts& counts, const SqueezeCodeLengths& lengths) {
  std::uint64_t bits = 0;
  for (std::size_t s = 0; s < counts.size(); ++s) bits += counts[s] * lengths[s];
  return bits;
}

TEST(SqueezeEncoder, HeaderHoldsTheSumTheNameAndATreeOfOneNodeFewerThanTheSymbols) {
  const Bytes data = concat({encoderText(5000, 1), Bytes(700, 0xFF), {0x90}});
  const Bytes file = codec::squeezeFile(data, "TEXT.DOC");
  EXPECT_EQ(file[0], 0x76);
  EXPECT_EQ(file[1], 0xFF);
  EXPECT_EQ(wordAt(file, 2), sqChecksum(data));
  EXPECT_EQ(bytesToString(Bytes(file.begin() + 4, file.begin() + 13)), std::string("TEXT.DOC\0", 9));
  const Bytes symbols = repeatEncode(data);
  const std::array<std::uint32_t, kSqSymbols> counts = sqFrequencies(symbols);
  const auto used = static_cast<std::uint16_t>(std::count_if(counts.begin(), counts.end(), [](std::uint32_t c) { return c != 0; }));
  EXPECT_EQ(wordAt(file, 13), used - 1);
}

TEST(SqueezeEncoder, AnEmptyFileIsOneNodeOfTwoEndCodesAndOneZeroBit) {
  const Bytes file = codec::squeezeFile({}, "E");
  EXPECT_TRUE(sameBytes(Bytes({0x76, 0xFF, 0x00, 0x00, 'E', 0x00, 0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFE, 0x00, 0x1A}), file));
}

// One byte 0x1A follows the byte with the end code, which no decoder reads.
TEST(SqueezeEncoder, TheEndCodeIsFollowedByOneEndOfTextByte) {
  for (std::size_t size : {0u, 5u, 100u, 5000u}) {
    const Bytes file = codec::squeezeFile(encoderText(size, 3), "T");
    EXPECT_EQ(decodeCompressedFile(file, codec::Walk::reference).consumed, file.size() - 1) << size;
    EXPECT_EQ(file.back(), 0x1A) << size;
  }
}

// The deepest leaf of the tree a squeezed file holds (its nodes start at
// byte `nodesAt`, node 0 the root).
int treeDepth(const Bytes& file, std::size_t nodesAt, int node = 0) {
  int deepest = 0;
  for (int bit = 0; bit < 2; ++bit) {
    const auto child = static_cast<std::int16_t>(wordAt(file, nodesAt + 4 * static_cast<std::size_t>(node) + 2 * bit));
    deepest = std::max(deepest, 1 + (child >= 0 ? treeDepth(file, nodesAt, child) : 0));
  }
  return deepest;
}

// Byte values counted like the Fibonacci numbers (1, 1, 2, 3, 5, ...),
// shuffled: a plain Huffman code for them is deeper than 16 bits.
TEST(SqueezeEncoder, DataWhoseHuffmanCodeIsTooDeepGetsCodesOf16BitsAtMost) {
  Bytes data;
  for (std::size_t value = 0, previous = 1, current = 1; value < 25; ++value) {
    data.insert(data.end(), current, static_cast<std::uint8_t>('A' + value));
    std::tie(previous, current) = std::pair(current, previous + current);
  }
  std::mt19937 gen(25);
  for (std::size_t i = data.size() - 1; i > 0; --i) std::swap(data[i], data[gen() % (i + 1)]);
  ASSERT_GT(buildSqTree(sqFrequencies(repeatEncode(data)), 64).depth(), kMaxSqueezeCodeLength);

  const Bytes file = codec::squeezeFile(data, "X");
  EXPECT_EQ(treeDepth(file, 2 + 2 + 2 + 2), kMaxSqueezeCodeLength);
  const DecodedFile decoded = decodeCompressedFile(file);
  EXPECT_EQ(decoded.ending, codec::Ending::ok);
  EXPECT_TRUE(sameBytes(data, decoded.bytes));
}

// The repeat layer makes the same symbols as the tests' squeezer, which
// was written from the format's description on its own.
TEST(SqueezeEncoder, RepeatLayerAgreesWithTheTestsSqueezer) {
  for (const EncoderInput& input : encoderEdgeInputs()) {
    Bytes symbols;
    codec::forEachRepeatSymbol(input.data, [&symbols](std::uint8_t symbol) { symbols.push_back(symbol); });
    EXPECT_TRUE(sameBytes(repeatEncode(input.data), symbols)) << input.name;
  }
}

TEST(SqueezeCodeLengths, CountsLikeFibonacciAreCutTo16BitsAndStayComplete) {
  constexpr std::size_t kCounted = 40;
  SqueezeCounts counts{};
  std::uint64_t previous = 1;
  std::uint64_t current = 1;
  for (std::size_t s = 0; s < kCounted; ++s) {
    counts[s] = current;
    const std::uint64_t next = previous + current;
    previous = current;
    current = next;
  }
  counts[codec::kSqueezeEndSymbol] = 1;
  const SqueezeCodeLengths lengths = codec::squeezeCodeLengths(counts);
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), kMaxSqueezeCodeLength);
  EXPECT_EQ(kraftSum(lengths), std::uint64_t{1} << kMaxSqueezeCodeLength);
  for (std::size_t a = 0; a < counts.size(); ++a) {
    for (std::size_t b = 0; b < counts.size(); ++b) {
      if (counts[b] != 0 && counts[a] > counts[b]) {
        EXPECT_LE(lengths[a], lengths[b]) << a << " against " << b;
      }
    }
  }
  for (std::size_t s = kCounted; s < codec::kSqueezeEndSymbol; ++s) EXPECT_EQ(lengths[s], 0) << s;
}

// Where the plain Huffman code needs no cut, its total length is the
// least there is: the tests' squeezer's tree must cost the same.
TEST(SqueezeCodeLengths, AsShortInTotalAsAPlainHuffmanCode) {
  for (const EncoderInput& input : encoderEdgeInputs()) {
    const std::array<std::uint32_t, kSqSymbols> frequencies = sqFrequencies(repeatEncode(input.data));
    SqueezeCounts counts{};
    std::copy(frequencies.begin(), frequencies.end(), counts.begin());
    const SqTree plain = buildSqTree(frequencies, 64);
    SqueezeCodeLengths plainLengths{};
    for (std::size_t s = 0; s < plainLengths.size(); ++s) plainLengths[s] = static_cast<std::uint8_t>(plain.codes[s].size());
    if (plain.depth() > kMaxSqueezeCodeLength) continue;
    const SqueezeCodeLengths lengths = codec::squeezeCodeLengths(counts);
    EXPECT_EQ(totalBits(counts, lengths), totalBits(counts, plainLengths)) << input.name;
    // The end code alone (an empty file) takes one bit, half the room.
    if (!input.data.empty()) {
      EXPECT_EQ(kraftSum(lengths), std::uint64_t{1} << kMaxSqueezeCodeLength) << input.name;
    }
  }
}

}  // namespace
}  // namespace zobrix::testing
