// Every product encoder's files decode through the codec layer's own
// header readers and decoders, fast and reference walks alike, to the
// original bytes under the name given, with the checksum judged ok, the
// whole file read (but the byte after a squeezed file's code) and nothing
// asked for after it; and the same input always gives the same file.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/bytes.h"
#include "support/compressed_file.h"
#include "support/encoder_cases.h"

namespace zobrix::testing {

namespace {

class EncoderRoundTrip : public ::testing::TestWithParam<std::tuple<ProductEncoder, EncoderInput>> {};

TEST_P(EncoderRoundTrip, DecodesToTheOriginalBytes) {
  const auto& [encoder, input] = GetParam();
  const Bytes file = encoder.encode(input.data, "NAME.EXT");
  for (codec::Walk walk : {codec::Walk::fast, codec::Walk::reference}) {
    SCOPED_TRACE(walk == codec::Walk::fast ? "fast walk" : "reference walk");
    const DecodedFile decoded = decodeCompressedFile(file, walk);
    ASSERT_TRUE(decoded.recognised);
    EXPECT_EQ(decoded.method, encoder.method);
    EXPECT_EQ(decoded.name, "NAME.EXT");
    EXPECT_EQ(decoded.ending, codec::Ending::ok);
    EXPECT_TRUE(sameBytes(input.data, decoded.bytes));
    // All of it but the byte a squeezed file ends with for unar, which a
    // fast walk may take early from what the source holds.
    const std::size_t unread = file.size() - decoded.consumed;
    if (encoder.method != codec::Method::squeezed) {
      EXPECT_EQ(unread, 0u);
    } else if (walk == codec::Walk::reference) {
      EXPECT_EQ(unread, 1u);
    } else {
      EXPECT_LE(unread, 1u);
    }
    EXPECT_FALSE(decoded.readPastEnd);
  }
  EXPECT_EQ(encoder.encode(input.data, "NAME.EXT"), file);
}

INSTANTIATE_TEST_SUITE_P(Edges, EncoderRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(productEncoders()),
                                            ::testing::ValuesIn(encoderEdgeInputs())),
                         encoderCaseName);
INSTANTIATE_TEST_SUITE_P(Big, EncoderRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(productEncoders()),
                                            ::testing::ValuesIn(encoderBigInputs())),
                         encoderCaseName);

// Crunched and CrLZH files open with their marks, the name field and the
// info bytes that CRUNCH 2.4 and CrLZH 2.0 write.
TEST(EncoderHeaders, CrunchedAndCrlzhFilesCarryTheInfoBytesOfTheirRealEncoders) {
  const Bytes crunched = productEncoders()[1].encode(toBytes("x"), "TEXT.DOC");
  const Bytes crlzh = productEncoders()[2].encode(toBytes("x"), "TEXT.DOC");
  EXPECT_TRUE(sameBytes(concat({{0x76, 0xFE}, toBytes("TEXT.DOC"), {0x00, 0x24, 0x20, 0x00, 0x05}}),
                        Bytes(crunched.begin(), crunched.begin() + 15)));
  EXPECT_TRUE(sameBytes(concat({{0x76, 0xFD}, toBytes("TEXT.DOC"), {0x00, 0x20, 0x20, 0x00, 0x05}}),
                        Bytes(crlzh.begin(), crlzh.begin() + 15)));
}

// The name is written as given, bit 7 and all, up to a zero byte it holds.
TEST(EncoderNames, StoredAsGivenUpToAZeroByte) {
  const Bytes data = encoderText(300, 9);
  for (const ProductEncoder& encoder : productEncoders()) {
    SCOPED_TRACE(encoder.name);
    EXPECT_EQ(decodeCompressedFile(encoder.encode(data, "ATT\xD2.TX\xD4")).name, "ATT\xD2.TX\xD4");
    const DecodedFile cut = decodeCompressedFile(encoder.encode(data, std::string_view("CUT.TXT\0MORE", 12)));
    EXPECT_EQ(cut.name, "CUT.TXT");
    EXPECT_EQ(cut.ending, codec::Ending::ok);
    EXPECT_TRUE(sameBytes(data, cut.bytes));
  }
}

}  // namespace
}  // namespace zobrix::testing
