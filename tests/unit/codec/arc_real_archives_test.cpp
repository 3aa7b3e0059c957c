// The real ARC archives of the shared fixtures: each is recognised at its
// first byte, its headers walk to the end marker, and every member of the
// manifest decodes (every way) to its length, SHA-256 and CRC; a member
// that is itself a CrLZH file decodes once more to its inner name, comment,
// checksum, length and SHA-256. A real method-8 member cut at every byte
// ends early.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "codec/arc_decoders.h"
#include "codec/arc_recognition.h"
#include "codec/crlzh_decoder.h"
#include "codec/lz_header.h"
#include "codec/magic.h"
#include "support/arc_fixtures.h"
#include "support/arc_reading.h"
#include "support/bytes.h"
#include "support/sha256.h"

namespace zobrix::testing {
namespace {

// Four lower-case digits padded with zeros, the form the manifest's text is compared in: 0x0A4B
// gives "0a4b". A 16-bit value never needs more, so the digits and the NUL fit the buffer.
std::string hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// Builds text such as "1988-05-20 10:59:48", which must match the manifest's date character for
// character, padding included.
std::string dateText(const codec::DosDateTime& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day, when.hour,
                when.minute, when.second);
  return text;
}

// The output end for CrlzhDecoder::run, which hands over its bytes through emitByte.
struct Collected {
  Bytes out;
  void emitByte(std::uint8_t byte) { out.push_back(byte); }
};

// The pointer leads into the caller's vector, so that vector must outlive it and stay unchanged.
// The first member of that name wins, and null means there is none; callers assert on it before
// use.
const ArcWalkedMember* findMember(const std::vector<ArcWalkedMember>& members, const std::string& name) {
  for (const ArcWalkedMember& member : members)
    if (std::string(member.header.name.view()) == name) return &member;
  return nullptr;
}

// These archives have no leading bytes, so a start other than 0 is a failure. Both checks are
// EXPECTs, so the walk still runs after a failed one and the caller gets whatever it lists.
std::vector<ArcWalkedMember> membersOf(const Bytes& image) {
  const codec::ArcRecognition recognized = codec::recognizeArc(image, image.size());
  EXPECT_EQ(static_cast<int>(recognized.verdict), static_cast<int>(codec::ArcVerdict::archive));
  EXPECT_EQ(recognized.start, 0u);
  return walkArcMembers(image, recognized.start);
}

TEST(ArcRealArchives, EveryMemberDecodesToItsManifestBytesAndCrc) {
  const std::vector<ArcFixture> fixtures = arcFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  // Counts the members that hold a CrLZH file. The check after the loop needs at least one, or the
  // whole second half of the loop body could be passed over without a failure.
  int inner = 0;
  for (const ArcFixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.archive + " " + fixture.member);
    const Bytes image = readFile(fixture.path);
    const std::vector<ArcWalkedMember> members = membersOf(image);
    const ArcWalkedMember* member = findMember(members, fixture.member);
    ASSERT_NE(member, nullptr);
    const codec::ArcHeader& header = member->header;
    EXPECT_EQ(header.methodByte, fixture.method);
    EXPECT_EQ(header.compressedSize, fixture.compressed);
    EXPECT_EQ(header.originalSize, fixture.original);
    EXPECT_EQ(dateText(header.dateTime()), fixture.date);
    EXPECT_EQ(hex4(header.crc), fixture.crc);
    const ArcDecoded decoded = decodeArcEveryWay(header.method, member->data, header.originalSize);
    EXPECT_EQ(arcResultName(decoded.result), "ok");
    EXPECT_EQ(decoded.out.size(), fixture.original);
    EXPECT_EQ(sha256Hex(decoded.out), fixture.sha256);
    // The manifest records its own CRC outcome for the member. It has to be "ok" before the
    // header's CRC can serve as the expected value on the next line.
    ASSERT_EQ(fixture.crcResult, "ok");
    EXPECT_EQ(decoded.crc, header.crc);
    if (fixture.innerMethod.empty()) continue;
    ++inner;
    // The next line reads out[0] and out[1], so a shorter result must stop the test here.
    ASSERT_GE(decoded.out.size(), 2u);
    const codec::Family family = codec::identify(decoded.out[0], decoded.out[1]);
    ASSERT_EQ(family, codec::Family::crlzh);
    // The source begins after the two bytes identify has used. The header reader and the decoder
    // share it, so the header must be read first for the run to begin at the packed data.
    codec::MemorySource source{decoded.out.data() + 2, decoded.out.data() + decoded.out.size()};
    codec::LzHeader lz;
    ASSERT_EQ(codec::readLzHeader(family, source, lz), codec::HeaderRead::complete);
    EXPECT_EQ(codec::methodName(lz.method()), fixture.innerMethod);
    EXPECT_EQ(lz.nameField().name, fixture.innerName);
    EXPECT_EQ(lz.nameField().comment, fixture.innerComment);
    auto crlzh = std::make_unique<codec::CrlzhDecoder>();
    Collected expanded;
    const codec::Ending ending = crlzh->run(lz.method(), lz.checksumPresent(), source, expanded);
    EXPECT_EQ(codec::endingName(ending), fixture.innerChecksum);
    EXPECT_EQ(expanded.out.size(), fixture.innerLength);
    EXPECT_EQ(sha256Hex(expanded.out), fixture.innerSha256);
  }
  EXPECT_GT(inner, 0);
}

TEST(ArcRealArchives, TheWalkEndsAtTheEndMarkerWithEveryMemberListed) {
  const std::vector<ArcFixture> fixtures = arcFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  std::string archive;
  for (const ArcFixture& fixture : fixtures) {
    // The manifest has a row for each member, so consecutive rows of one archive are walked once.
    // Rows out of order would only repeat a walk, since the count below goes through all the rows.
    if (fixture.archive == archive) continue;
    archive = fixture.archive;
    SCOPED_TRACE(archive);
    const Bytes image = readFile(fixture.path);
    const std::vector<ArcWalkedMember> members = membersOf(image);
    std::size_t listed = 0;
    for (const ArcFixture& row : fixtures) listed += row.archive == archive ? 1 : 0;
    EXPECT_EQ(members.size(), listed);
    ASSERT_FALSE(members.empty());
    // The place where a further header would stand: a last member at offset 0 with a 29-byte
    // header and 9 data bytes gives 38. The vector was checked for being empty first, because
    // back() needs an element, and the next check keeps both marker bytes inside the image.
    const std::size_t endAt = members.back().offset + members.back().header.size + members.back().header.compressedSize;
    ASSERT_LE(endAt + 2, image.size());
    EXPECT_EQ(image[endAt], 0x1A);
    EXPECT_EQ(image[endAt + 1], 0x00);
  }
}

// CPKERM.DOC's clears are followed by padding codes; UNCR.CPM has a clear
// with none. Cut anywhere, each ends early with a start of its bytes.
TEST(ArcRealArchives, RealCrunchedMembersCutAtEveryByteEndEarly) {
  const std::vector<ArcFixture> fixtures = arcFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  for (const ArcFixture& fixture : fixtures) {
    if (fixture.member != "CPKERM.DOC" && fixture.member != "UNCR.CPM" && fixture.member != "PBBSDB.HYR") continue;
    SCOPED_TRACE(fixture.member);
    const Bytes image = readFile(fixture.path);
    const std::vector<ArcWalkedMember> members = membersOf(image);
    const ArcWalkedMember* member = findMember(members, fixture.member);
    ASSERT_NE(member, nullptr);
    const ArcDecoded whole = decodeArcOnce(member->header.method, member->data, member->header.originalSize, true);
    // Each length up to 3072 is tried, then every 97th, so long members do not take too many
    // decodes. The step is odd, so cut goes on alternating between odd and even (3072, 3169, 3266)
    // and both values of the last argument below stay in use.
    for (std::size_t cut = 1; cut < member->data.size(); cut += cut < 3072 ? 1 : 97) {
      const Bytes part(member->data.begin(), member->data.begin() + static_cast<std::ptrdiff_t>(cut));
      const ArcDecoded decoded = decodeArcOnce(member->header.method, part, member->header.originalSize, cut % 2 == 1);
      ASSERT_EQ(arcResultName(decoded.result), "ends-early") << "cut at " << cut;
      // Only as many bytes as the cut member gave are compared, so a short or even empty output
      // passes as long as it is a start of the whole.
      ASSERT_TRUE(std::equal(decoded.out.begin(), decoded.out.end(), whole.out.begin())) << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace zobrix::testing
