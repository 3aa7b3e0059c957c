// The crunched/CrLZH header reader: every real header gives its manifest's
// method, name and comment; the generation comes from the significant
// revision; a cut header ends early without a read past its end; a huge
// name field is read through but only its start kept; the step API says
// what each byte was.
#include "codec/lz_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/magic.h"
#include "support/bytes.h"
#include "support/codec_fixtures.h"
#include "support/strict_source.h"

namespace zobrix::testing {
namespace {

using codec::Family;
using codec::HeaderRead;
using codec::LzHeader;
using codec::Method;

// Builds a header as the reader takes it, without the two mark bytes: the name field, its ending
// zero byte, then the four info bytes, which are reference revision 0x20, the significant
// revision, the error detection type and spare 0x05. A field of 3 bytes so gives 8 bytes in all.
Bytes header(std::string_view field, std::uint8_t significant, std::uint8_t errorDetection = 0) {
  return concat({toBytes(field), {0x00, 0x20, significant, errorDetection, 0x05}});
}

// Both bytes and their order count: a pair that is no mark, such as 0xFE 0x76, comes back as
// stored and not as an error.
TEST(Identify, TheTwoMarks) {
  EXPECT_EQ(codec::identify(0x76, 0xFF), Family::squeezed);
  EXPECT_EQ(codec::identify(0x76, 0xFE), Family::crunched);
  EXPECT_EQ(codec::identify(0x76, 0xFD), Family::crlzh);
  EXPECT_EQ(codec::identify(0x76, 0xFC), Family::stored);
  EXPECT_EQ(codec::identify(0x77, 0xFE), Family::stored);
  EXPECT_EQ(codec::identify(0xFE, 0x76), Family::stored);
}

TEST(LzHeader, EveryRealHeaderGivesItsManifestNameCommentAndMethod) {
  const std::vector<DecodedFixture> fixtures = decodedFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  int checked = 0;
  for (const DecodedFixture& fixture : fixtures) {
    // rfind from position 0 can match only at the start, so this keeps the methods that begin with
    // either word, whatever generation follows.
    if (fixture.method.rfind("crunched", 0) != 0 && fixture.method.rfind("crlzh", 0) != 0) continue;
    const Bytes input = fixtureInput(fixture);
    ASSERT_GE(input.size(), 2u) << fixture.origin;
    const Family family = codec::identify(input[0], input[1]);
    // The third letter tells the two apart: 'u' in "crunched", 'l' in "crlzh".
    ASSERT_EQ(family, fixture.method[2] == 'u' ? Family::crunched : Family::crlzh) << fixture.origin;
    // The marks are already used up by identify, and the reader expects to start at the name
    // field.
    const Bytes rest(input.begin() + 2, input.end());
    StrictByteSource source(rest);
    LzHeader read;
    ASSERT_EQ(codec::readLzHeader(family, source, read), HeaderRead::complete) << fixture.origin;
    EXPECT_EQ(codec::methodName(read.method()), fixture.method) << fixture.origin;
    EXPECT_TRUE(read.checksumPresent()) << fixture.origin;
    const codec::NameField field = read.nameField();
    EXPECT_EQ(field.name, fixture.name) << fixture.origin;
    EXPECT_EQ(field.comment, fixture.comment) << fixture.origin;
    // Position counts from after the marks: the field, its zero byte and the info bytes. Anything
    // more would have been taken from the compressed code that follows.
    EXPECT_EQ(source.position, read.fieldLength + 1 + codec::kInfoBytes) << fixture.origin;
    ++checked;
  }
  // Keeps the test from passing when the filter above has let too few fixtures through.
  EXPECT_GT(checked, 40);
}

// A method of stored here stands for a significant revision that belongs to no known generation.
struct RevisionCase {
  Family family;
  std::uint8_t significant;
  Method method;
};

class LzHeaderRevisions : public ::testing::TestWithParam<RevisionCase> {};

TEST_P(LzHeaderRevisions, SignificantRevisionNamesTheGeneration) {
  const RevisionCase& c = GetParam();
  const Bytes bytes = header("A.B", c.significant);
  StrictByteSource source(bytes);
  LzHeader read;
  // An unknown revision still reads as complete; only method() shows that it is not supported.
  ASSERT_EQ(codec::readLzHeader(c.family, source, read), HeaderRead::complete);
  EXPECT_EQ(read.method(), c.method) << std::hex << int{c.significant};
  EXPECT_EQ(read.significantRevision, c.significant);
  EXPECT_EQ(read.referenceRevision, 0x20);
  EXPECT_EQ(read.spare, 0x05);
}

// The high digit decides: 0x10 to 0x1F is the first generation and 0x20 to 0x2F the second. The
// crunched rows sit on both ends of each range and just outside them, at 0x0F and 0x30.
INSTANTIATE_TEST_SUITE_P(Revisions, LzHeaderRevisions,
                         ::testing::Values(RevisionCase{Family::crunched, 0x10, Method::crunched1},
                                           RevisionCase{Family::crunched, 0x1F, Method::crunched1},
                                           RevisionCase{Family::crunched, 0x20, Method::crunched2},
                                           RevisionCase{Family::crunched, 0x2F, Method::crunched2},
                                           RevisionCase{Family::crunched, 0x0F, Method::stored},
                                           RevisionCase{Family::crunched, 0x30, Method::stored},
                                           RevisionCase{Family::crunched, 0x00, Method::stored},
                                           RevisionCase{Family::crlzh, 0x11, Method::crlzh1},
                                           RevisionCase{Family::crlzh, 0x20, Method::crlzh2},
                                           RevisionCase{Family::crlzh, 0x2A, Method::crlzh2},
                                           RevisionCase{Family::crlzh, 0xF0, Method::stored}));

TEST(LzHeader, ErrorDetectionOtherThanZeroMeansNoChecksum) {
  for (std::uint8_t type : {0x00, 0x01, 0xFF}) {
    const Bytes bytes = header("A.B", 0x20, type);
    StrictByteSource source(bytes);
    LzHeader read;
    ASSERT_EQ(codec::readLzHeader(Family::crunched, source, read), HeaderRead::complete);
    EXPECT_EQ(read.checksumPresent(), type == 0);
  }
}

// The field has 30 bytes and the header 35, so the cuts run from nothing at all, through 30 (no
// zero byte) and 31 (no info bytes), to 34, where only the spare byte is missing.
TEST(LzHeader, CutAnywhereItEndsEarlyWithoutAReadPastTheEnd) {
  const Bytes whole = header("COMMON.LIB[ V2.4 INCLUDE FILE]", 0x20);
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    StrictByteSource source(part);
    LzHeader read;
    EXPECT_EQ(codec::readLzHeader(Family::crunched, source, read), HeaderRead::endsEarly) << "cut at " << cut;
    EXPECT_EQ(source.position, cut);
  }
}

TEST(LzHeader, AHugeNameFieldIsReadThroughButOnlyItsStartKept) {
  const std::string field = "BIG.TXT[" + std::string(100000, 'x') + "]";
  // The bytes after the header are there so that reading too far would move the position instead
  // of meeting the end.
  const Bytes bytes = concat({header(field, 0x21), toBytes("data")});
  StrictBufferedSource source(bytes);
  LzHeader read;
  ASSERT_EQ(codec::readLzHeader(Family::crunched, source, read), HeaderRead::complete);
  // fieldLength counts every byte read, 100,009 here, while keptLength stops at the limit. Code
  // that walks the kept bytes must go by keptLength.
  EXPECT_EQ(read.fieldLength, field.size());
  EXPECT_EQ(read.keptLength, codec::kNameFieldKept);
  EXPECT_EQ(read.method(), Method::crunched2);
  // The name ends at the bracket, near the start, so losing the rest of the comment does not
  // change it.
  EXPECT_EQ(read.nameField().name, "BIG.TXT");
  EXPECT_EQ(source.position, field.size() + 1 + codec::kInfoBytes);
}

TEST(LzHeader, EachNameByteIsSeenAsReadAndTheStepsSayWhatEachByteWas) {
  const Bytes bytes = header("N\xC1.M", 0x20);
  StrictByteSource source(bytes);
  LzHeader read;
  Bytes seen;
  std::vector<std::size_t> positions;
  // The callback gets the name bytes raw, with bit 7 still set, and neither the zero byte nor the
  // info bytes. Noting the source's position inside it shows that no later byte was read first.
  codec::readLzHeader(Family::crunched, source, read, [&](std::uint8_t byte) {
    seen.push_back(byte);
    positions.push_back(source.position);
  });
  EXPECT_EQ(seen, toBytes("N\xC1.M"));
  EXPECT_EQ(positions, (std::vector<std::size_t>{1, 2, 3, 4}));  // each as soon as it is read

  using Step = codec::LzHeaderParser::Step;
  codec::LzHeaderParser parser(Family::crlzh);
  std::vector<Step> steps;
  // The parser needs no source: the caller hands it one byte at a time and learns from the step
  // when to stop.
  for (std::uint8_t byte : bytes) steps.push_back(parser.feed(byte));
  // Nine bytes give nine steps: four for the name, one for the zero byte, three info bytes, and
  // complete on the fourth info byte, with no further byte needed.
  EXPECT_EQ(steps, (std::vector<Step>{Step::nameByte, Step::nameByte, Step::nameByte, Step::nameByte, Step::nameEnd,
                                      Step::infoByte, Step::infoByte, Step::infoByte, Step::complete}));
  EXPECT_TRUE(parser.complete());
  EXPECT_EQ(parser.header().family, Family::crlzh);
  // Bit 7 is dropped only when the name is taken from the field: 0xC1 becomes 0x41, 'A'.
  EXPECT_EQ(parser.header().nameField().name, "NA.M");
}

}  // namespace
}  // namespace zobrix::testing
