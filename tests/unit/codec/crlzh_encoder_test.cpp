// The CrLZH encoder's own rules, beyond its files decoding back: its hash
// chains and counting along the path against the reference (every place
// of the window tried, the scanning update), and the window's reach: all
// 2,048 bytes back, and the blanks it starts with.
#include "codec/crlzh_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/compressed_file.h"
#include "support/crlzh_encoder.h"
#include "support/encoder_cases.h"

namespace zobrix::testing {
namespace {

constexpr std::size_t kHeaderOfX = 2 + 2 + 4;  // marks, "X" and its zero byte, info bytes

// The coded bytes and the checksum after the header.
std::size_t codedLength(const Bytes& file) { return file.size() - kHeaderOfX; }

Bytes encodedAndChecked(const Bytes& data) {
  const Bytes file = codec::crlzhFile(data, "X");
  const DecodedFile decoded = decodeCompressedFile(file);
  EXPECT_EQ(decoded.ending, codec::Ending::ok);
  EXPECT_TRUE(sameBytes(data, decoded.bytes));
  return file;
}

// The reference tries each of the 2,048 places for every byte, so the
// inputs stay small.
TEST(CrlzhEncoder, ExhaustiveChainsGiveTheReferenceBytes) {
  constexpr std::size_t kLargest = 20000;
  std::vector<EncoderInput> inputs = {{"Text", encoderText(kLargest, 21)}, {"Binary", randomBytes(kLargest, 22)}};
  for (const EncoderInput& input : encoderEdgeInputs())
    if (input.data.size() <= kLargest) inputs.push_back(input);
  for (const EncoderInput& input : inputs)
    EXPECT_TRUE(sameBytes(codec::crlzhFileReference(input.data, "X"),
                          codec::crlzhFile(input.data, "X", codec::MatchSearch::exhaustive)))
        << input.name;
}

// A block of random bytes met again exactly 2,048 bytes on is a match; one
// byte further it is out of reach and costs its bytes again.
TEST(CrlzhEncoder, MatchesReachTheWholeWindowAndNoFurther) {
  const Bytes block = randomBytes(60, 31);
  const Bytes within = concat({block, randomBytes(2048 - 60, 32), block});
  const Bytes beyond = concat({block, randomBytes(2049 - 60, 32), block});
  EXPECT_GT(codedLength(encodedAndChecked(beyond)), codedLength(encodedAndChecked(within)) + 40);
}

// 60 blanks are one match into the blanks the window starts with, from the
// byte just before (the copy overlaps itself): coded as the tests' encoder
// codes that one match, then the end code and the checksum.
TEST(CrlzhEncoder, TheWindowsBlanksServeTheFirstMatch) {
  const Bytes file = encodedAndChecked(Bytes(60, ' '));
  EXPECT_TRUE(sameBytes(crlzhEncodeTokens({{0, 60, 1}}, CrlzhVersion::two), Bytes(file.begin() + kHeaderOfX, file.end())));
}

}  // namespace
}  // namespace zobrix::testing
