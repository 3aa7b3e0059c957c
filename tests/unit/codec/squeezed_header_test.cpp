// The squeezed header reader: the fields of a squeezer's file and of every
// real squeezed file, a field at a time with the name seen as it is read;
// the 257-node limit decided before a node is read; a huge name read
// through but only its start kept; a cut header ends early without a read
// past its end. The real files also decode to their manifest's bytes with
// their checksum verified.
#include "codec/squeezed_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/squeeze_decoder.h"
#include "support/bytes.h"
#include "support/codec_fixtures.h"
#include "support/sha256.h"
#include "support/squeezer.h"
#include "support/strict_source.h"

namespace zobrix::testing {
namespace {

using codec::SqueezedRead;

// The sink handed to runVerified: it keeps the decoded bytes in order, so that their count and
// hash can be compared with the manifest afterwards.
struct Collected {
  Bytes out;
  void emitByte(std::uint8_t byte) { out.push_back(byte); }
};

TEST(SqueezedHeader, ReadsTheFieldsOneAtATimeAndSeesEachNameByteAsItIsRead) {
  const Bytes name = {'N', 0xC1, 'M', '.', 'T', 'X', 'T'};  // bit 7 kept as stored
  // Child 0 of the root is node 1 and its child 1 ends the data; node 1 holds two leaves. That
  // puts a node index, an end mark and byte leaves into one tree, so each kind of child must come
  // through the reader unchanged.
  const SqNodes nodes = {{1, kSqEndOfDataChild}, {sqLeaf('a'), sqLeaf(0x90)}};
  const Bytes file = squeezedMember(std::string(name.begin(), name.end()), nodes, {0x5A}, 0xBEEF);
  StrictBufferedSource source(file);
  codec::SqueezedHeaderReader<StrictBufferedSource> reader(source);

  // The calls follow the order of the fields in the file, since each one reads on from where the
  // last left the source.
  EXPECT_EQ(reader.readMarks(), SqueezedRead::ok);
  EXPECT_EQ(reader.readChecksum(), SqueezedRead::ok);
  EXPECT_EQ(reader.header().checksum, 0xBEEF);
  std::vector<std::size_t> seenAt;
  EXPECT_EQ(reader.readStoredName([&](std::uint8_t) { seenAt.push_back(source.position); }), SqueezedRead::ok);
  // Marks and checksum take bytes 0 to 3, so the first name byte is at 4 and the position is 5
  // once it is read. Seven entries for seven name bytes also show that the closing zero is not
  // passed to the callback.
  EXPECT_EQ(seenAt, (std::vector<std::size_t>{5, 6, 7, 8, 9, 10, 11})) << "each byte right after its read";
  EXPECT_TRUE(sameBytes(name, Bytes(reader.header().nameBytes().begin(), reader.header().nameBytes().end())));
  EXPECT_EQ(reader.header().nameLength, name.size());
  EXPECT_EQ(source.position, 12u) << "the zero byte is read";
  EXPECT_EQ(reader.readNodeCount(), SqueezedRead::ok);
  EXPECT_EQ(reader.header().nodeCount, 2);

  codec::DecodeTree tree;
  EXPECT_EQ(reader.readTree(tree), SqueezedRead::ok);
  EXPECT_EQ(tree.nodeCount, 2);
  EXPECT_EQ(tree.nodes[0].child[0], 1);
  EXPECT_EQ(tree.nodes[0].child[1], kSqEndOfDataChild);
  EXPECT_EQ(tree.nodes[1].child[0], sqLeaf('a'));
  EXPECT_EQ(tree.nodes[1].child[1], sqLeaf(0x90));
  // The node count ends at byte 14 and two nodes of 4 bytes end at 22, which leaves only the coded
  // byte 0x5A of the 23.
  EXPECT_EQ(source.position, file.size() - 1) << "the coded data is next";
}

TEST(SqueezedHeader, MarksOtherThan76FFAreNoSqueezedMember) {
  struct Case {
    Bytes start;
    SqueezedRead read;
  };
  // The pair must match in order and in both bytes. A lone 0x76 ends early rather than being
  // refused, because what is there still fits.
  const Case cases[] = {
      {{0x76, 0xFF}, SqueezedRead::ok},         {{0xFF, 0x76}, SqueezedRead::notSqueezed},
      {{0x76, 0xFE}, SqueezedRead::notSqueezed}, {{0x76, 0xFD}, SqueezedRead::notSqueezed},
      {{0x76}, SqueezedRead::endsEarly},         {{}, SqueezedRead::endsEarly},
  };
  for (const Case& c : cases) {
    StrictByteSource source(c.start);
    codec::SqueezedHeaderReader<StrictByteSource> reader(source);
    EXPECT_EQ(reader.readMarks(), c.read) << escaped(c.start);
  }
}

TEST(SqueezedHeader, A257NodeTreeIsReadAndA258NodeOneRefusedBeforeItsNodes) {
  for (std::uint16_t count : {std::uint16_t{257}, std::uint16_t{258}, std::uint16_t{0xFFFF}}) {
    SCOPED_TRACE(count);
    // Room for exactly 257 nodes of 4 bytes: the largest allowed tree uses up the input to its
    // last byte, which the position check below relies on.
    const Bytes file = concat({squeezedHeader("BIG", count), Bytes(std::size_t{4} * 257, 0x00)});
    // readSqueezedHeader starts at the checksum, so the two mark bytes are left off.
    const Bytes rest(file.begin() + 2, file.end());
    StrictByteSource source(rest);
    codec::SqueezedHeader header;
    codec::DecodeTree tree;
    const bool fits = count <= codec::kMaxNodes;
    EXPECT_EQ(codec::readSqueezedHeader(source, header, tree), fits ? SqueezedRead::ok : SqueezedRead::treeTooLarge);
    EXPECT_EQ(header.nodeCount, count);
    // A refused header stops after 8 bytes: checksum 2, "BIG" with its zero 4, node count 2.
    EXPECT_EQ(source.position, fits ? rest.size() : 2u + 4u + 2u) << "no node read after a refused count";
  }
}

TEST(SqueezedHeader, AHugeNameIsReadThroughAndOnlyItsStartKept) {
  const std::string name(10000, 'n');
  const Bytes file = squeezedMember(name, {{kSqEndOfDataChild, kSqEndOfDataChild}}, {0x00});
  const Bytes rest(file.begin() + 2, file.end());
  StrictByteSource source(rest);
  codec::SqueezedHeader header;
  codec::DecodeTree tree;
  // Stopping at the kept part would take two 'n' bytes for the node count, 0x6E6E or 28,270, and
  // give treeTooLarge instead of ok.
  EXPECT_EQ(codec::readSqueezedHeader(source, header, tree), SqueezedRead::ok);
  EXPECT_EQ(header.nameLength, name.size());
  EXPECT_EQ(header.keptLength, codec::kStoredNameKept);
  EXPECT_EQ(header.nodeCount, 1);
  EXPECT_EQ(source.position, rest.size() - 1);
}

TEST(SqueezedHeader, AHeaderCutAnywhereEndsEarlyWithoutAReadPastItsEnd) {
  const Bytes file = squeeze(toBytes("cut me short, cut me short"), "CUT.TXT");
  codec::SqueezedHeader whole;
  codec::DecodeTree tree;
  const Bytes all(file.begin() + 2, file.end());
  StrictByteSource full(all);
  ASSERT_EQ(codec::readSqueezedHeader(full, whole, tree), SqueezedRead::ok);
  const std::size_t headerSize = full.position;
  // Each length short of the whole header is tried, from no bytes at all, so cuts fall inside the
  // checksum, the name, the node count and the nodes. A name cut before its zero must not pass for
  // a finished one.
  for (std::size_t cut = 0; cut < headerSize; ++cut) {
    const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cut));
    StrictByteSource source(part);  // fails the test on a read after the end
    codec::SqueezedHeader header;
    EXPECT_EQ(codec::readSqueezedHeader(source, header, tree), SqueezedRead::endsEarly) << "cut at " << cut;
  }
}

TEST(SqueezedHeader, EveryRealSqueezedFileGivesItsNameAndDecodesWithItsChecksumVerified) {
  const std::vector<DecodedFixture> fixtures = decodedFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  int checked = 0;
  for (const DecodedFixture& fixture : fixtures) {
    if (fixture.method != "squeezed") continue;
    const Bytes input = fixtureInput(fixture);
    StrictBufferedSource source(input);
    // This reader only moves the source past the marks; readSqueezedHeader then goes on from the
    // same source and fills a header of its own.
    codec::SqueezedHeaderReader<StrictBufferedSource> marks(source);
    ASSERT_EQ(marks.readMarks(), SqueezedRead::ok) << fixture.origin;
    codec::SqueezedHeader header;
    codec::SqueezeDecoder decoder;
    // The nodes go straight into the decoder's own tree, so this comes before start() and the
    // decoding.
    ASSERT_EQ(codec::readSqueezedHeader(source, header, decoder.tree), SqueezedRead::ok) << fixture.origin;
    EXPECT_EQ(std::string(header.nameBytes().begin(), header.nameBytes().end()), fixture.name) << fixture.origin;
    decoder.start();
    Collected sink;
    // The manifest's checksum field holds the name of the expected ending, not a number, so the
    // ending is compared by name.
    EXPECT_EQ(codec::endingName(decoder.runVerified(source, sink, header.checksum)), fixture.checksum)
        << fixture.origin;
    EXPECT_EQ(sink.out.size(), fixture.bytes) << fixture.origin;
    EXPECT_EQ(sha256Hex(sink.out), fixture.sha256) << fixture.origin;
    ++checked;
  }
  // Fixtures without a single squeezed one among them would otherwise pass with nothing checked.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace zobrix::testing
