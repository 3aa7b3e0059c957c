// The SqueezeDecoder driven directly: a source that hands out a fixed run of
// coded bytes and counts what it gave, a sink that records the bytes, and
// the ending the decoder gives.
#include "codec/squeeze_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codec/squeezed_header.h"
#include "support/collecting_sink.h"
#include "support/bytes.h"
#include "support/sample_text.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using codec::SqueezeDecoder;

enum class DecoderEnd { EndOfData, BadTree, DataRanOut };

DecoderEnd endOf(codec::Ending ending) {
  switch (ending) {
    case codec::Ending::ok:
      return DecoderEnd::EndOfData;
    case codec::Ending::corrupt:
      return DecoderEnd::BadTree;
    default:
      return DecoderEnd::DataRanOut;
  }
}

// Hands the coded data out in fills, as the MemberReader does: nextByte
// reads the next fill when the current one is spent, buffered never
// reads.
struct DecoderFillSource {
  Bytes data;
  std::vector<std::size_t> fills;
  std::size_t position = 0;
  std::size_t fillEnd = 0;
  std::size_t reads = 0;

  bool nextByte(std::uint8_t& byte) {
    if (position == fillEnd) {
      if (position >= data.size()) return false;
      fillEnd = std::min(data.size(), position + fills[std::min(reads, fills.size() - 1)]);
      ++reads;
    }
    byte = data[position++];
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const {
    count = fillEnd - position;
    return data.data() + position;
  }
  void skipBuffered(std::size_t count) { position += count; }
};

struct DecoderResult {
  DecoderEnd how;
  Bytes out;
  std::size_t reads;  // fills read
};

std::string endName(DecoderEnd how) {
  switch (how) {
    case DecoderEnd::EndOfData:
      return "end of data";
    case DecoderEnd::BadTree:
      return "bad tree";
    case DecoderEnd::DataRanOut:
      return "data ran out";
  }
  return "?";
}

void fillTree(SqueezeDecoder& decoder, const SqNodes& nodes) {
  decoder.tree.nodeCount = static_cast<std::uint16_t>(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    decoder.tree.nodes.at(i).child[0] = nodes[i].first;
    decoder.tree.nodes.at(i).child[1] = nodes[i].second;
  }
}

// One member through a decoder that may have decoded members before it,
// the coded data arriving in fills of the given sizes (the last size
// repeats). Fills of one byte leave the decoder nothing to look ahead at,
// so it walks bit by bit; larger fills let it use its table.
DecoderResult decodeWith(SqueezeDecoder& decoder, const SqNodes& nodes, const Bytes& coded,
                         const std::vector<std::size_t>& fills) {
  fillTree(decoder, nodes);
  decoder.start();
  DecoderFillSource source{coded, fills};
  CollectingSink sink;
  const DecoderEnd how = endOf(decoder.run(source, sink));
  return {how, sink.out, source.reads};
}

// Decodes byte by byte and in one fill; both walks must agree. Gives the
// byte-by-byte result, whose reads are the coded bytes taken.
DecoderResult decodeWith(SqueezeDecoder& decoder, const SqNodes& nodes, const Bytes& coded) {
  SqueezeDecoder tableDecoder = decoder;
  const DecoderResult bitwise = decodeWith(decoder, nodes, coded, {1});
  // Where the member ends before its data does, bytes after the end give the
  // table enough bits to be used even on the shortest codes.
  const Bytes ahead = bitwise.how == DecoderEnd::DataRanOut ? coded : concat({coded, Bytes(8, 0xA5)});
  const DecoderResult table = decodeWith(tableDecoder, nodes, ahead, {ahead.size()});
  EXPECT_EQ(table.how, bitwise.how) << "table walk: " << endName(table.how) << ", bit walk: " << endName(bitwise.how);
  EXPECT_TRUE(sameBytes(bitwise.out, table.out)) << "table walk against bit walk";
  return bitwise;
}

DecoderResult decode(const SqNodes& nodes, const Bytes& coded) {
  SqueezeDecoder decoder;
  return decodeWith(decoder, nodes, coded);
}

// The bits of the given symbols (bytes, or kSqEndOfData) under a tree.
Bytes codeOf(const SqTree& tree, const std::vector<int>& symbols) {
  std::string bits;
  for (int symbol : symbols) {
    const std::string& code = tree.codes.at(static_cast<std::size_t>(symbol));
    EXPECT_FALSE(code.empty()) << "symbol " << symbol << " has no code";
    bits += code;
  }
  return packBits(bits);
}

// A tree that gives every symbol of the list a code, end of data included.
SqTree treeFor(const std::vector<int>& symbols) {
  std::array<std::uint32_t, kSqSymbols> counts{};
  for (int symbol : symbols) ++counts.at(static_cast<std::size_t>(symbol));
  counts[kSqEndOfData] = 1;
  return buildSqTree(counts);
}

struct SqueezedParts {
  std::uint16_t checksum = 0;
  SqNodes nodes;
  Bytes coded;
};

// The header's checksum, the node table and the coded data of a squeezed
// file, as the header reader gives them.
SqueezedParts splitSqueezed(const Bytes& sq) {
  codec::MemorySource source{sq.data(), sq.data() + sq.size()};
  codec::SqueezedHeaderReader<codec::MemorySource> marks(source);
  EXPECT_EQ(marks.readMarks(), codec::SqueezedRead::ok);
  codec::SqueezedHeader header;
  codec::DecodeTree tree;
  EXPECT_EQ(codec::readSqueezedHeader(source, header, tree), codec::SqueezedRead::ok);
  SqueezedParts parts;
  parts.checksum = header.checksum;
  for (std::uint16_t i = 0; i < tree.nodeCount; ++i) parts.nodes.emplace_back(tree.nodes[i].child[0], tree.nodes[i].child[1]);
  parts.coded.assign(source.next, source.end);
  return parts;
}

TEST(SqueezeDecoder, OneNodeTreeDecodesTwoLettersAndStopsAtTheZeroBit) {
  const DecoderResult r = decode({{kSqEndOfDataChild, sqLeaf('A')}}, {0x03});
  EXPECT_EQ(r.how, DecoderEnd::EndOfData) << endName(r.how);
  EXPECT_TRUE(sameBytes(toBytes("AA"), r.out));
  EXPECT_EQ(r.reads, 1u);
}

TEST(SqueezeDecoder, LetterThenRepeatMarkWithCountFourGivesFourLetters) {
  // Bits of 0xD8 from the low end: 00 ("A"), 01 (0x90), 10 (the count 4), 11 (end).
  const DecoderResult r = decode({{1, 2}, {sqLeaf('A'), sqLeaf(0x90)}, {sqLeaf(4), kSqEndOfDataChild}}, {0xD8});
  EXPECT_EQ(r.how, DecoderEnd::EndOfData) << endName(r.how);
  EXPECT_TRUE(sameBytes(toBytes("AAAA"), r.out));
  EXPECT_EQ(r.reads, 1u);
}

TEST(SqueezeDecoder, TreeOfOnlyTheEndStopsAtTheFirstBit) {
  const DecoderResult r = decode({{kSqEndOfDataChild, kSqEndOfDataChild}}, {0x00, 0x55});
  EXPECT_EQ(r.how, DecoderEnd::EndOfData) << endName(r.how);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.reads, 1u);
}

TEST(SqueezeDecoder, NodeCountZeroEndsWithoutReadingAByte) {
  const DecoderResult r = decode({}, {0x01, 0x02});
  EXPECT_EQ(r.how, DecoderEnd::EndOfData) << endName(r.how);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.reads, 0u);
}

struct RepeatCase {
  const char* name;
  std::vector<int> symbols;  // decoded symbols, before the end-of-data code
  Bytes expected;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class SqueezeDecoderRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(SqueezeDecoderRepeat, ExpandsAsTheCountSays) {
  std::vector<int> symbols = GetParam().symbols;
  const SqTree tree = treeFor(symbols);
  symbols.push_back(kSqEndOfData);
  const DecoderResult r = decode(tree.nodes, codeOf(tree, symbols));
  EXPECT_EQ(r.how, DecoderEnd::EndOfData) << endName(r.how);
  EXPECT_TRUE(sameBytes(GetParam().expected, r.out));
}

const RepeatCase kRepeatCases[] = {
    {"CountZeroIsALiteral90", {'A', 0x90, 0}, {'A', 0x90}},
    {"CountOneAddsNothing", {'A', 0x90, 1}, toBytes("A")},
    {"CountTwoAddsOneCopy", {'A', 0x90, 2}, toBytes("AA")},
    {"Count255Adds254Copies", {'A', 0x90, 255}, Bytes(255, 'A')},
    {"CountOf0x90IsACountToo", {'A', 0x90, 0x90}, Bytes(0x90, 'A')},
    {"Literal90NeverBecomesTheRepeatedByte", {'A', 0x90, 0, 0x90, 3}, {'A', 0x90, 'A', 'A'}},
    {"RepeatLeavesTheRepeatedByteAlone", {'B', 0x90, 3, 0x90, 3}, toBytes("BBBBB")},
    {"CountBeforeAnyLiteralRepeatsZero", {0x90, 3, 'C'}, {0x00, 0x00, 'C'}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SqueezeDecoderRepeat, ::testing::ValuesIn(kRepeatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqueezeDecoder, RepeatedByteStartsAtZeroForEveryMember) {
  SqueezeDecoder decoder;
  const std::vector<int> first = {'Z', kSqEndOfData};
  const SqTree firstTree = treeFor({'Z'});
  ASSERT_TRUE(sameBytes(toBytes("Z"), decodeWith(decoder, firstTree.nodes, codeOf(firstTree, first)).out));

  const SqTree secondTree = treeFor({0x90, 3});
  const DecoderResult r = decodeWith(decoder, secondTree.nodes, codeOf(secondTree, {0x90, 3, kSqEndOfData}));
  EXPECT_EQ(r.how, DecoderEnd::EndOfData) << endName(r.how);
  EXPECT_TRUE(sameBytes(Bytes{0x00, 0x00}, r.out)) << "the byte left by the member before must not be repeated";
}

TEST(SqueezeDecoder, LeafIsTheComplementOfTheChildsLowByte) {
  struct Case {
    int16_t child;
    std::uint8_t byte;
  };
  const Case cases[] = {{-1, 0x00}, {-256, 0xFF}, {-258, 0x01}, {-300, 0x2B}, {-512, 0xFF}, {-32768, 0xFF}};
  for (const Case& c : cases) {
    // Bit 1 is the leaf, bit 0 the end: bits "1 0" = 0x01.
    const DecoderResult r = decode({{kSqEndOfDataChild, c.child}}, {0x01});
    EXPECT_EQ(r.how, DecoderEnd::EndOfData) << "child " << c.child << ": " << endName(r.how);
    EXPECT_TRUE(sameBytes(Bytes{c.byte}, r.out)) << "child " << c.child;
  }
}

TEST(SqueezeDecoder, CodesCrossByteBoundariesAndEndMidByte) {
  // x = 1, y = 01, z = 001, w = 0001, end = 0000.
  const SqNodes chain = {{1, sqLeaf('x')}, {2, sqLeaf('y')}, {3, sqLeaf('z')}, {kSqEndOfDataChild, sqLeaf('w')}};
  // 19 bits: the third "001" spans bits 6 to 8, "0001" bits 9 to 12, the end
  // takes bits 15 to 18 of the three bytes.
  const Bytes coded = concat({packBits("001 001 001 0001 01 0000"), {0xFF, 0xFF}});
  const DecoderResult r = decode(chain, coded);
  EXPECT_EQ(r.how, DecoderEnd::EndOfData) << endName(r.how);
  EXPECT_TRUE(sameBytes(toBytes("zzzwy"), r.out));
  EXPECT_EQ(r.reads, 3u);
}

TEST(SqueezeDecoder, ReadsNoByteBeyondTheOneHoldingTheLastBitOfTheEnd) {
  const SqNodes tree = {{kSqEndOfDataChild, sqLeaf('A')}};
  struct Case {
    std::string bits;
    std::size_t bytes;  // the bytes that hold those bits
  };
  // The end's bit at bit 7 of the first byte, at bit 0 of the second, at bit 7 of the second.
  const Case cases[] = {{"1111111 0", 1}, {"11111111 0", 2}, {"11111111 1111111 0", 2}};
  for (const Case& c : cases) {
    const Bytes coded = concat({packBits(c.bits), {0xFF, 0xFF, 0xFF}});
    const DecoderResult r = decode(tree, coded);
    EXPECT_EQ(r.how, DecoderEnd::EndOfData) << c.bits;
    EXPECT_EQ(r.reads, c.bytes) << c.bits;

    // The code's bytes in one fill, the rest in the next: the table walk
    // must not ask for the next fill either.
    SqueezeDecoder decoder;
    const DecoderResult filled = decodeWith(decoder, tree, coded, {c.bytes, 3});
    EXPECT_EQ(filled.how, DecoderEnd::EndOfData) << c.bits;
    EXPECT_EQ(filled.reads, 1u) << c.bits;
  }
}

TEST(SqueezeDecoder, DataThatRunsOutBeforeTheEndKeepsWhatWasDecoded) {
  const DecoderResult r = decode({{kSqEndOfDataChild, sqLeaf('A')}}, {0xFF});
  EXPECT_EQ(r.how, DecoderEnd::DataRanOut) << endName(r.how);
  EXPECT_TRUE(sameBytes(toBytes("AAAAAAAA"), r.out));
}

TEST(SqueezeDecoder, ChildAtOrBeyondTheNodeCountIsABadTree) {
  for (int16_t child : {int16_t{1}, int16_t{2}, int16_t{256}, int16_t{257}, int16_t{32767}}) {
    const DecoderResult r = decode({{child, kSqEndOfDataChild}}, {0x00});
    EXPECT_EQ(r.how, DecoderEnd::BadTree) << "child " << child << ": " << endName(r.how);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(SqueezeDecoder, NodesLeftFromAnEarlierMemberAreNotPartOfTheTree) {
  SqueezeDecoder decoder;
  const SqNodes big = {{1, 2}, {sqLeaf('a'), sqLeaf('b')}, {sqLeaf('c'), kSqEndOfDataChild}};
  ASSERT_EQ(decodeWith(decoder, big, packBits("00 11")).how, DecoderEnd::EndOfData);

  // Node 2 still sits in the table, but this member filled only node 0.
  const DecoderResult r = decodeWith(decoder, {{2, kSqEndOfDataChild}}, packBits("0 0"));
  EXPECT_EQ(r.how, DecoderEnd::BadTree) << endName(r.how);
  EXPECT_TRUE(r.out.empty());
}

TEST(SqueezeDecoder, FullTableOf257NodesReachesItsLastNode) {
  // Node i gives byte i for bit 1 and goes on to node i + 1 for bit 0; the
  // last node, 256, holds 'Z' and the end.
  SqNodes chain;
  for (int i = 0; i < 256; ++i) chain.push_back({static_cast<int16_t>(i + 1), sqLeaf(static_cast<std::uint8_t>(i))});
  chain.push_back({kSqEndOfDataChild, sqLeaf('Z')});
  const std::string toLast(256, '0');
  const DecoderResult r = decode(chain, packBits("1 01 " + toLast + "1 " + toLast + "0"));
  EXPECT_EQ(r.how, DecoderEnd::EndOfData) << endName(r.how);
  EXPECT_TRUE(sameBytes(Bytes{0x00, 0x01, 'Z'}, r.out));
}

TEST(SqueezeDecoder, TreeThatLoopsToItselfEndsWhenTheDataRunsOut) {
  const SqNodes loops[] = {{{0, 0}}, {{1, kSqEndOfDataChild}, {0, 0}}};
  for (const SqNodes& loop : loops) {
    const DecoderResult r = decode(loop, Bytes(100, 0x00));
    EXPECT_EQ(r.how, DecoderEnd::DataRanOut) << endName(r.how);
    EXPECT_EQ(r.reads, 100u);
    EXPECT_TRUE(r.out.empty());
  }
}

Bytes everyByteValue() {
  Bytes bytes;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  }
  return bytes;
}

struct RoundTripData {
  const char* name;
  Bytes data;
};

void PrintTo(const RoundTripData& c, std::ostream* os) { *os << c.name; }

class SqueezeDecoderRoundTrip : public ::testing::TestWithParam<RoundTripData> {};

TEST_P(SqueezeDecoderRoundTrip, DecodesTheSqueezedDataBackToTheOriginal) {
  const Bytes& data = GetParam().data;
  const SqueezedParts parts = splitSqueezed(squeeze(data, "ROUND.TXT"));
  const DecoderResult r = decode(parts.nodes, parts.coded);
  EXPECT_EQ(r.how, DecoderEnd::EndOfData) << endName(r.how);
  EXPECT_TRUE(sameBytes(data, r.out));
  EXPECT_EQ(r.reads, parts.coded.size()) << "the end-of-data code lies in the last coded byte";
}

const RoundTripData kRoundTrips[] = {
    {"Empty", {}},
    {"OneByte", {0x90}},
    {"Text", numberedLines(400, "A line of text, number ")},
    {"Binary", randomBytes(20000, 77)},
    {"Runs",
     concat({Bytes(1000, 'x'), Bytes(3, 'y'), Bytes(256, 0x00), Bytes(300, 0x90), Bytes(2, 'z'), Bytes(255, '\n')})},
    {"EveryByteValue", everyByteValue()},
};

INSTANTIATE_TEST_SUITE_P(Cases, SqueezeDecoderRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqueezeDecoder, VerifiedRunJudgesTheChecksumAgainstTheDecodedBytes) {
  const Bytes data = concat({numberedLines(200, "checked line "), Bytes(300, 0xFF)});
  const SqueezedParts parts = splitSqueezed(squeeze(data, "SUM.TXT"));
  const std::uint16_t sum = parts.checksum;
  ASSERT_EQ(sum, sqChecksum(data));
  struct Case {
    const char* what;
    Bytes coded;
    std::uint16_t checksum;
    codec::Ending verified;
  };
  const Case cases[] = {
      {"the sum agrees", parts.coded, sum, codec::Ending::ok},
      {"the sum differs", parts.coded, static_cast<std::uint16_t>(sum + 1), codec::Ending::checksumBad},
      {"the data ends first", Bytes(parts.coded.begin(), parts.coded.end() - 1), sum, codec::Ending::endsEarly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SqueezeDecoder decoder;
    fillTree(decoder, parts.nodes);
    decoder.start();
    DecoderFillSource verifiedSource{c.coded, {c.coded.size()}};
    CollectingSink verified;
    EXPECT_EQ(codec::endingName(c.verified), codec::endingName(decoder.runVerified(verifiedSource, verified, c.checksum)));
    // The walk does not look at the checksum.
    DecoderFillSource plainSource{c.coded, {c.coded.size()}};
    CollectingSink plain;
    const codec::Ending unverified = c.verified == codec::Ending::endsEarly ? codec::Ending::endsEarly : codec::Ending::ok;
    EXPECT_EQ(codec::endingName(unverified), codec::endingName(decoder.run(plainSource, plain)));
    EXPECT_TRUE(sameBytes(plain.out, verified.out));
  }
}


// The table walk against the bit-by-bit reference walk, on varied trees and
// data, the coded data arriving in fills of varied sizes: the same bytes,
// the same ending and the same reads. A sink that takes runs gets the
// table walk's bytes in batches, but all of them before each read: at
// every fill, it holds what the reference walk had given.
struct WalkOutcome {
  DecoderEnd how;
  Bytes out;
  std::size_t reads;
  std::vector<std::size_t> heldAtFill;  // bytes the sink held as each fill was read
};

enum class Road { reference, table, tableToRuns };

// CollectingSink that takes runs as well.
struct DecoderRunSink {
  Bytes out;
  void emitByte(std::uint8_t byte) { out.push_back(byte); }
  void emitBytes(const std::uint8_t* bytes, std::size_t count) { out.insert(out.end(), bytes, bytes + count); }
};

// DecoderFillSource that notes how much the sink held at each fill.
template <class Sink>
struct NotingFillSource : DecoderFillSource {
  const Sink* sink = nullptr;
  std::vector<std::size_t> heldAtFill;

  bool nextByte(std::uint8_t& byte) {
    if (position == fillEnd) heldAtFill.push_back(sink->out.size());
    return DecoderFillSource::nextByte(byte);
  }
};

template <class Sink>
WalkOutcome walkTo(const SqNodes& nodes, const Bytes& coded, std::size_t fillSize, Road road) {
  SqueezeDecoder decoder;
  fillTree(decoder, nodes);
  decoder.start();
  Sink sink;
  NotingFillSource<Sink> source{{coded, {fillSize}}, &sink, {}};
  const DecoderEnd how = endOf(road == Road::reference ? decoder.runReference(source, sink) : decoder.run(source, sink));
  return {how, sink.out, source.reads, source.heldAtFill};
}

WalkOutcome walk(const SqNodes& nodes, const Bytes& coded, std::size_t fillSize, Road road) {
  return road == Road::tableToRuns ? walkTo<DecoderRunSink>(nodes, coded, fillSize, road)
                                   : walkTo<CollectingSink>(nodes, coded, fillSize, road);
}

void expectSameWalks(const SqNodes& nodes, const Bytes& coded) {
  for (std::size_t fillSize : {1u, 2u, 7u, 128u, 13824u}) {
    WalkOutcome reference = walk(nodes, coded, fillSize, Road::reference);
    for (Road road : {Road::table, Road::tableToRuns}) {
      WalkOutcome table = walk(nodes, coded, fillSize, road);
      const char* label = road == Road::table ? "table walk" : "table walk to runs";
      EXPECT_EQ(endName(reference.how), endName(table.how)) << label << ", fills of " << fillSize;
      EXPECT_EQ(reference.reads, table.reads) << label << ", fills of " << fillSize;
      EXPECT_EQ(reference.heldAtFill, table.heldAtFill) << label << ", fills of " << fillSize;
      EXPECT_TRUE(sameBytes(reference.out, table.out)) << label << ", fills of " << fillSize;
    }
  }
}

Bytes skewedBytes(std::mt19937& random, std::size_t size, int spread) {
  std::geometric_distribution<int> skewed(1.0 / spread);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(skewed(random) & 0xFF);
  return bytes;
}

TEST(SqueezeFastWalk, MatchesTheReferenceOnSqueezedData) {
  std::mt19937 random(7);
  std::vector<Bytes> inputs = {
      {},
      toBytes("A"),
      numberedLines(3000, "text with repeats      and runs "),
      skewedBytes(random, 50000, 2),
      skewedBytes(random, 50000, 40),
      Bytes(70000, 0x90),
      variedProse(60000, 3),
      machineCode(60000),
  };
  Bytes all;
  for (int round = 0; round < 40; ++round)
    for (int value = 0; value < 256; ++value) all.push_back(static_cast<std::uint8_t>(value));
  inputs.push_back(all);  // a full tree of 257 symbols
  for (const Bytes& input : inputs) {
    const SqueezedParts parts = splitSqueezed(squeeze(input, "X"));
    const Bytes& coded = parts.coded;
    expectSameWalks(parts.nodes, coded);
    // Cut short, so that the data runs out in the middle of a code.
    for (std::size_t cut : {std::size_t{1}, coded.size() / 3, coded.size() / 2}) {
      if (cut < coded.size()) expectSameWalks(parts.nodes, Bytes(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
  }
}

TEST(SqueezeFastWalk, MatchesTheReferenceOnDeepUnbalancedTrees) {
  // A chain: node i gives a leaf for bit 0 and node i + 1 for bit 1, so the
  // codes run from 1 to 256 bits, far beyond the table.
  SqNodes chain;
  for (int i = 0; i < 256; ++i) chain.emplace_back(sqLeaf(static_cast<std::uint8_t>(i)), static_cast<std::int16_t>(i + 1));
  chain.emplace_back(kSqEndOfDataChild, sqLeaf(0xFF));
  std::mt19937 random(11);
  std::string bits;
  for (int symbol = 0; symbol < 3000; ++symbol) {
    int depth = std::uniform_int_distribution<int>(0, 256)(random);
    bits += std::string(static_cast<std::size_t>(depth), '1') + (depth < 256 ? "0" : "");
  }
  bits += std::string(256, '1') + "0";  // ends: node 256's bit 0
  expectSameWalks(chain, packBits(bits));
}

TEST(SqueezeFastWalk, MatchesTheReferenceOnBrokenTrees) {
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    std::size_t count = std::uniform_int_distribution<std::size_t>(1, 257)(random);
    std::uniform_int_distribution<int> child(-300, static_cast<int>(count) + 3);
    SqNodes nodes;
    for (std::size_t i = 0; i < count; ++i) {
      // Mostly forward links, some loops back, some leaves and strays.
      nodes.emplace_back(static_cast<std::int16_t>(child(random)), static_cast<std::int16_t>(child(random)));
    }
    if (round % 7 == 0) nodes[0] = {0, 0};  // a root that loops to itself
    Bytes coded = skewedBytes(random, 300, 200);
    expectSameWalks(nodes, coded);
  }
}

TEST(SqueezeFastWalk, LeavesOfTheWholeSixteenBitRangeDecodeAlike) {
  SqNodes nodes = {{1, 2}, {-32768, -258}, {kSqEndOfDataChild, -1}};
  expectSameWalks(nodes, packBits("00 01 11 00 10"));
}

}  // namespace
}  // namespace zobrix::testing
