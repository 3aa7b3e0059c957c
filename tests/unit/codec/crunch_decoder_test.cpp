// The CrunchDecoder: every real crunched file and member decodes to its
// manifest's bytes and checksum result; data from the tests' cruncher comes
// back in every state of the code table; damaged data (cut short, a bit
// flipped, codes the table does not hold, a wrong checksum, nothing at all)
// gives its ending, never a crash, a hang or a read past its end; and the
// fast path gives what the reference path gives, byte for byte and read
// for read, its 5,003-slot table built late the same as one kept all along.
#include "codec/crunch_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench_text.h"
#include "codec/lz_header.h"
#include "codec/magic.h"
#include "codec/walk.h"
#include "support/collecting_sink.h"
#include "support/bytes.h"
#include "support/codec_fixtures.h"
#include "support/cruncher.h"
#include "support/read_log_source.h"
#include "support/sample_text.h"
#include "support/sha256.h"
#include "support/strict_source.h"

namespace zobrix::codec {
// Names the ending in failure messages.
inline void PrintTo(Ending ending, std::ostream* os) { *os << endingName(ending); }
// Names the walk in failure messages by the decoder's entry point.
inline std::ostream& operator<<(std::ostream& os, Walk walk) {
  return os << (walk == Walk::fast ? "run" : "runReference");
}

// The decoder's 5,003-slot table, which the tests compare between the paths.
struct CrunchDecoderInspector {
  using Slots = std::array<std::uint16_t, kCrunchHashSlots>;
  static bool hashFull(const CrunchDecoder& decoder) { return decoder.hashFull_; }
  static const Slots& hashSlots(const CrunchDecoder& decoder) { return decoder.hash_.slots; }
};
}  // namespace zobrix::codec

namespace zobrix::testing {
namespace {

using codec::Ending;
using codec::Method;

using codec::Walk;

template <class In, class Out>
Ending runWalk(codec::CrunchDecoder& decoder, Walk walk, Method method, bool checksum, In& source, Out& sink) {
  return walk == Walk::fast ? decoder.run(method, checksum, source, sink)
                            : decoder.runReference(method, checksum, source, sink);
}

struct Decoded {
  codec::HeaderRead headerRead = codec::HeaderRead::endsEarly;
  codec::LzHeader header;
  Ending ending = Ending::corrupt;
  Bytes out;
  std::size_t consumed = 0;  // bytes the source handed out, marks included
};

// Marks, header and data, from a source of the given kind.
template <class SourceKind>
Decoded decodeFile(const Bytes& file, Walk walk = Walk::fast) {
  Decoded result;
  if (file.size() < 2 || codec::identify(file[0], file[1]) != codec::Family::crunched) {
    ADD_FAILURE() << "not a crunched file";
    return result;
  }
  const Bytes rest(file.begin() + 2, file.end());
  SourceKind source(rest);
  result.headerRead = codec::readLzHeader(codec::Family::crunched, source, result.header);
  if (result.headerRead == codec::HeaderRead::complete) {
    auto decoder = std::make_unique<codec::CrunchDecoder>();
    CollectingSink sink;
    result.ending = runWalk(*decoder, walk, result.header.method(), result.header.checksumPresent(), source, sink);
    result.out = std::move(sink.out);
  } else {
    result.ending = Ending::endsEarly;
  }
  result.consumed = source.position + 2;
  return result;
}

Decoded decodeBytewise(const Bytes& file, Walk walk = Walk::fast) { return decodeFile<StrictByteSource>(file, walk); }
Decoded decodeBuffered(const Bytes& file, Walk walk = Walk::fast) {
  return decodeFile<StrictBufferedSource>(file, walk);
}

std::vector<DecodedFixture> crunchedFixtures() {
  std::vector<DecodedFixture> crunched;
  for (DecodedFixture& fixture : decodedFixtures())
    if (fixture.method.rfind("crunched", 0) == 0) crunched.push_back(fixture);
  return crunched;
}

// ---- real files ----

TEST(CrunchDecoderReal, EveryCrunchedFileAndMemberGivesItsManifestBytesAndChecksum) {
  const std::vector<DecodedFixture> fixtures = crunchedFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  for (const DecodedFixture& fixture : fixtures) {
    const Bytes input = fixtureInput(fixture);
    for (const Decoded& decoded : {decodeBytewise(input), decodeBuffered(input), decodeBytewise(input, Walk::reference),
                                   decodeBuffered(input, Walk::reference)}) {
      EXPECT_EQ(codec::methodName(decoded.header.method()), fixture.method) << fixture.origin;
      EXPECT_EQ(decoded.header.nameField().name, fixture.name) << fixture.origin;
      EXPECT_EQ(decoded.header.nameField().comment, fixture.comment) << fixture.origin;
      ASSERT_EQ(fixture.checksum, "ok") << fixture.origin;
      EXPECT_EQ(decoded.ending, Ending::ok) << fixture.origin;
      EXPECT_EQ(decoded.out.size(), fixture.bytes) << fixture.origin;
      EXPECT_EQ(sha256Hex(decoded.out), fixture.sha256) << fixture.origin;
    }
  }
}

// Cut anywhere before the checksum's last byte, a real file ends early,
// having given a start of its bytes; cut after it, it is whole.
TEST(CrunchDecoderReal, CutAtEveryByteEndsEarlyWithAStartOfTheBytes) {
  const std::vector<DecodedFixture> fixtures = crunchedFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  for (const DecodedFixture& fixture : fixtures) {
    const Bytes input = fixtureInput(fixture);
    const Decoded whole = decodeBytewise(input);
    ASSERT_EQ(whole.ending, Ending::ok) << fixture.origin;
    for (std::size_t cut = 0; cut <= input.size(); cut += cut < 2048 ? 1 : 37) {
      const Bytes part(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(cut));
      if (cut < 2) continue;  // no marks: not the decoder's business
      const Decoded decoded = decodeBuffered(part);
      const Ending expected = cut < whole.consumed ? Ending::endsEarly : Ending::ok;
      ASSERT_EQ(decoded.ending, expected) << fixture.origin << " cut at " << cut;
      ASSERT_LE(decoded.out.size(), whole.out.size()) << fixture.origin << " cut at " << cut;
      ASSERT_TRUE(std::equal(decoded.out.begin(), decoded.out.end(), whole.out.begin()))
          << fixture.origin << " cut at " << cut;
    }
  }
}

// A flipped bit in the codes is caught, by the table or by the checksum,
// with no read past the end. The checksum is a plain sum, so a flip may
// slip through now and then ("vi" and "op" add up alike), but seldom.
TEST(CrunchDecoderReal, AFlippedBitInTheCodesIsAlmostAlwaysCaught) {
  const std::vector<DecodedFixture> fixtures = crunchedFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  std::size_t flips = 0;
  std::size_t missed = 0;
  for (const DecodedFixture& fixture : fixtures) {
    const Bytes input = fixtureInput(fixture);
    const Decoded whole = decodeBytewise(input);
    const std::size_t codesStart = 2 + whole.header.fieldLength + 1 + codec::kInfoBytes;
    const std::size_t codesEnd = whole.consumed - 3;  // before the end code's byte and the checksum
    for (std::size_t at = codesStart; at < codesEnd; at += 1 + (codesEnd - codesStart) / 150) {
      Bytes damaged = input;
      damaged[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
      const Decoded decoded = decodeBuffered(damaged);
      ++flips;
      if (decoded.ending == Ending::ok && decoded.out != whole.out) ++missed;
    }
  }
  EXPECT_GT(flips, 1000u);
  EXPECT_LE(missed * 100, flips) << missed << " of " << flips << " flips taken for good data";
}

TEST(CrunchDecoderReal, AWrongChecksumIsReportedAfterTheWholeData) {
  const std::vector<DecodedFixture> fixtures = crunchedFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  for (const DecodedFixture& fixture : fixtures) {
    Bytes input = fixtureInput(fixture);
    const Decoded whole = decodeBytewise(input);
    for (std::size_t back : {1u, 2u}) {
      Bytes damaged = input;
      damaged[whole.consumed - back] ^= 0x01;
      const Decoded decoded = decodeBytewise(damaged);
      EXPECT_EQ(decoded.ending, Ending::checksumBad) << fixture.origin;
      EXPECT_EQ(decoded.out, whole.out) << fixture.origin;
    }
  }
}

// ---- round trips through the tests' cruncher ----

Bytes wordsText(std::size_t n, std::uint32_t seed) {
  static const WordTextShape kShape{{"crunch", "the", "LZW", "table", "of", "a", "CP/M", "code", "is", "full", "1986",
                                     "\tTAB", "ENTRY", "reuse", "and", "DONE."},
                                    70};
  return wordText(kShape, n, seed);
}

Bytes runsAndMarks() {
  Bytes data;
  for (int round = 0; round < 40; ++round)
    data = concat({data, Bytes(3 + round * 37 % 600, static_cast<std::uint8_t>(round * 7)), {0x90, 0x90, 0x00},
                   Bytes(static_cast<std::size_t>(round % 4), 0x90), toBytes("x")});
  return data;
}

Bytes everyByteValue() {
  Bytes data;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) data.push_back(static_cast<std::uint8_t>(b));
  return data;
}

Bytes repeatingPattern(std::size_t n) {
  Bytes data;
  for (std::size_t i = 0; i < n; ++i) data.push_back(static_cast<std::uint8_t>("ab"[i % 2]));
  return data;
}

struct RoundTrip {
  std::string name;
  Bytes data;
  CrunchOptions options;
  // What the case is about: the encoder must have reached it.
  bool fillsTable = false;
  bool reusesEntries = false;
  bool resets = false;
  bool notYetDefined = false;
};

std::ostream& operator<<(std::ostream& os, const RoundTrip& c) { return os << c.name; }

std::vector<RoundTrip> roundTrips() {
  const CrunchOptions first = firstGenerationOptions();
  return {
      {"Empty", {}, {}},
      {"OneByte", {'Z'}, {}},
      {"Two0x90", {0x90, 0x90}, {}},
      {"EveryByteValue", everyByteValue(), {}},
      {"RunsAndRepeatMarks", runsAndMarks(), {}},
      {"LongStringsOfAPattern", repeatingPattern(600000), {}, false, false, false, true},
      {"TextFillsTheTableAndReuses", wordsText(400000, 3), {}, true, true},
      {"RandomFillsTheTableAndReuses", randomBytes(60000, 5), {}, true, true},
      {"ResetWhenFull", wordsText(200000, 4), resetWhenFullOptions(), true, false, true},
      {"ResetEvery300Codes", wordsText(50000, 6), resetEveryOptions(300), false, false, true},
      {"FillerCodes", wordsText(50000, 7), fillerEveryOptions(7), true, true},
      {"OnlyDefinedCodes", wordsText(50000, 8), definedOnlyOptions(), true, true},
      {"NoChecksum", wordsText(20000, 9), noChecksumOptions()},
      {"TwoMegabytes", wordsText(2000000, 10), {}, true, true},
      {"FirstGenerationEmpty", {}, first},
      {"FirstGenerationEveryByteValue", everyByteValue(), first},
      {"FirstGenerationRunsAndRepeatMarks", runsAndMarks(), first},
      {"FirstGenerationLongStringsOfAPattern", repeatingPattern(600000), first, false, false, false, true},
      {"FirstGenerationTextFillsTheTable", wordsText(300000, 11), first, true},
      {"FirstGenerationRandomFillsTheTable", randomBytes(40000, 12), first, true},
      {"FirstGenerationOnlyDefinedCodes", wordsText(100000, 13), oldDefinedOnlyOptions(), true},
  };
}

class CrunchRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CrunchRoundTrip, DecodesToTheOriginalReadingNoByteBeyondTheData) {
  const RoundTrip& c = GetParam();
  const Bytes& data = c.data;
  CrunchStats stats;
  const Bytes file = crunch(data, c.options, &stats);
  const Bytes padded = concat({file, Bytes(128, 0x1A)});
  for (Walk walk : {Walk::fast, Walk::reference}) {
    for (const Decoded& decoded : {decodeBytewise(padded, walk), decodeBuffered(file, walk)}) {
      EXPECT_EQ(decoded.ending, Ending::ok) << walk;
      EXPECT_EQ(decoded.header.method(), c.options.firstGeneration ? Method::crunched1 : Method::crunched2);
      EXPECT_TRUE(sameBytes(data, decoded.out)) << walk;
    }
    EXPECT_EQ(decodeBytewise(padded, walk).consumed, file.size()) << walk << " read on past the checksum";
  }
  EXPECT_TRUE(!c.fillsTable || stats.fills > 0) << "the table never filled";
  EXPECT_TRUE(!c.reusesEntries || stats.reuses > 0) << "no entry was reused";
  EXPECT_TRUE(!c.resets || stats.resets > 0) << "no reset";
  if (c.notYetDefined) {
    EXPECT_GT(stats.notYetDefined, 0u);
    EXPECT_GT(stats.longest, 500u);
  }
  if (c.fillsTable && !c.options.firstGeneration) {
    for (int width = 9; width <= 12; ++width) EXPECT_GT(stats.widths[width], 0u) << width << " bits";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrunchRoundTrip, ::testing::ValuesIn(roundTrips()),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// ---- streams laid out by hand ----

using Codes = std::vector<std::pair<std::uint32_t, int>>;

Bytes secondGenerationFile(const Codes& codes, const Bytes& checksum) {
  return concat({crunchHeader("HAND.TXT", 0x20), packCodes(codes), checksum});
}

struct HandCase {
  std::string name;
  Bytes file;
  Ending ending;
  Bytes out;
};

std::ostream& operator<<(std::ostream& os, const HandCase& c) { return os << c.name; }

std::vector<HandCase> handCases() {
  const Bytes sumAB = crunchChecksum(toBytes("AB"));
  const Bytes sumAAA = crunchChecksum(toBytes("AAA"));
  return {
      {"OnlyTheEndCode", secondGenerationFile({{kCrEnd, 9}}, {0, 0}), Ending::ok, {}},
      {"NothingAfterTheHeader", crunchHeader("HAND.TXT", 0x20), Ending::endsEarly, {}},
      {"NoChecksumAfterTheEndCode", secondGenerationFile({{'A', 9}, {kCrEnd, 9}}, {}), Ending::endsEarly, toBytes("A")},
      {"HalfAChecksum", secondGenerationFile({{'A', 9}, {kCrEnd, 9}}, {0x41}), Ending::endsEarly, toBytes("A")},
      {"NoEndCode", secondGenerationFile({{'A', 9}, {'B', 9}}, {}), Ending::endsEarly, toBytes("AB")},
      {"WrongChecksum", secondGenerationFile({{'A', 9}, {'B', 9}, {kCrEnd, 9}}, {0x84, 0x00}), Ending::checksumBad, toBytes("AB")},
      {"FillersAreIgnored", secondGenerationFile({{'A', 9}, {0x102, 9}, {0x103, 9}, {'B', 9}, {kCrEnd, 9}}, sumAB), Ending::ok,
       toBytes("AB")},
      // 'A', then 260 before it is defined: 'A' + 'A'.
      {"NotYetDefined", secondGenerationFile({{'A', 9}, {260, 9}, {kCrEnd, 9}}, sumAAA), Ending::ok, toBytes("AAA")},
      {"NotYetDefinedFirst", secondGenerationFile({{260, 9}, {kCrEnd, 9}}, {0, 0}), Ending::corrupt, {}},
      {"BeyondTheNextEntry", secondGenerationFile({{'A', 9}, {261, 9}, {kCrEnd, 9}}, {0, 0}), Ending::corrupt, toBytes("A")},
      {"LargestCodeAtTheStart", secondGenerationFile({{511, 9}}, {}), Ending::corrupt, {}},
      // The first code after a reset adds nothing, so 260 is still undefined after it.
      {"ResetForgetsTheTable",
       secondGenerationFile({{'A', 9}, {'B', 9}, {260, 9}, {kCrReset, 9}, {'C', 9}, {261, 9}}, {}), Ending::corrupt,
       toBytes("ABABC")},
      {"ResetThenDecodes", secondGenerationFile({{'A', 9}, {kCrReset, 9}, {'A', 9}, {'B', 9}, {kCrEnd, 9}}, crunchChecksum(toBytes("AAB"))),
       Ending::ok, toBytes("AAB")},
  };
}

class CrunchHandMade : public ::testing::TestWithParam<HandCase> {};

TEST_P(CrunchHandMade, GivesItsEndingAndBytes) {
  const HandCase& c = GetParam();
  for (Walk walk : {Walk::fast, Walk::reference}) {
    for (const Decoded& decoded : {decodeBytewise(c.file, walk), decodeBuffered(c.file, walk)}) {
      EXPECT_EQ(decoded.ending, c.ending) << walk;
      EXPECT_TRUE(sameBytes(c.out, decoded.out)) << walk;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrunchHandMade, ::testing::ValuesIn(handCases()),
                         [](const ::testing::TestParamInfo<HandCase>& info) { return info.param.name; });

// The decoder hands strings to its sink in batches, but never holds one
// back while it asks the source for a byte: a source that ends the member
// by throwing (as the interactive walk's does) finds every byte of every
// code before it already given out, just as the reference path, which
// hands on each byte as it spells it, has given them by the same read.
struct ThrowingAtEnd {};

struct ThrowingLogSource : ReadLogSource {
  using ReadLogSource::ReadLogSource;
  bool nextByte(std::uint8_t& byte) {
    if (position == data.size()) throw ThrowingAtEnd{};
    return ReadLogSource::nextByte(byte);
  }
};

struct CutShort {
  Bytes out;
  std::vector<ReadLogSource::Read> reads;
};

CutShort decodeUntilThrown(const Bytes& rest, std::size_t piece, Walk walk) {
  CollectingSink sink;
  ThrowingLogSource source(rest, piece, [&sink] { return sink.out.size(); });
  auto decoder = std::make_unique<codec::CrunchDecoder>();
  codec::LzHeader header;
  EXPECT_EQ(codec::readLzHeader(codec::Family::crunched, source, header), codec::HeaderRead::complete);
  EXPECT_THROW(runWalk(*decoder, walk, header.method(), true, source, sink), ThrowingAtEnd);
  return {std::move(sink.out), std::move(source.reads)};
}

TEST(CrunchDecoder, NoDecodedByteIsHeldBackWhenTheSourceIsAskedForOne) {
  const Bytes data = wordsText(200000, 21);
  for (bool first : {false, true}) {
    const Bytes file = crunch(data, first ? firstGenerationOptions() : CrunchOptions{});
    const Bytes rest(file.begin() + 2, file.end() - 3);  // the checksum and the end code's byte cut off
    for (std::size_t piece : {std::size_t{1}, std::size_t{37}}) {
      SCOPED_TRACE(::testing::Message() << (first ? "first" : "second") << " generation, pieces of " << piece);
      const CutShort fast = decodeUntilThrown(rest, piece, Walk::fast);
      const CutShort reference = decodeUntilThrown(rest, piece, Walk::reference);
      EXPECT_GT(fast.reads.size(), rest.size() / piece / 2);
      EXPECT_EQ(fast.reads, reference.reads);
      EXPECT_EQ(fast.out, reference.out);
      // Every code but the last one or two was whole: their bytes are all out.
      EXPECT_GT(fast.out.size() + 2 * 4096, data.size());
      EXPECT_TRUE(std::equal(fast.out.begin(), fast.out.end(), data.begin()));
    }
  }
}

TEST(CrunchDecoder, WithoutAChecksumTheEndCodeEndsItAndNothingMoreIsRead) {
  Bytes file = concat({crunchHeader("HAND.TXT", 0x20, 1), packCodes({{'A', 9}, {kCrEnd, 9}})});
  const Decoded decoded = decodeBytewise(concat({file, toBytes("more")}));
  EXPECT_EQ(decoded.ending, Ending::ok);
  EXPECT_EQ(decoded.out, toBytes("A"));
  EXPECT_EQ(decoded.consumed, file.size());
}

TEST(CrunchDecoder, OnlyTheCrunchedMethodsAreDecoded) {
  const Bytes codes = packCodes({{kCrEnd, 9}});
  for (Method method : {Method::stored, Method::squeezed, Method::crlzh1, Method::crlzh2}) {
    StrictByteSource source(codes);
    CollectingSink sink;
    auto decoder = std::make_unique<codec::CrunchDecoder>();
    EXPECT_EQ(decoder->run(method, true, source, sink), Ending::corrupt) << codec::methodName(method);
    EXPECT_EQ(source.position, 0u);
  }
}

// The first generation by hand: 12-bit codes, 0 ends. The single bytes' slots, placed here
// from the format's rules, apart from the decoder: the mid-square hash,
// 0x800 for byte 0, slot 0 taken from the start, and on a collision the
// end of the slot's chain + 101, then the next free slot.
std::vector<std::uint16_t> firstGenerationByteSlots() {
  std::vector<bool> taken(4096, false);
  std::vector<std::uint16_t> next(4096, 0);
  std::vector<std::uint16_t> slots;
  taken[0] = true;
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    const std::uint32_t mid = ((0x3FFF + byte) | 0x800) & 0x1FFF;
    std::uint32_t slot = byte == 0 ? 0x800 : (mid * mid >> 6) & 0xFFF;
    if (taken[slot]) {
      std::uint32_t end = slot;
      while (next[end] != 0) end = next[end];
      slot = (end + 101) % 4096;
      while (taken[slot]) slot = (slot + 1) % 4096;
      next[end] = static_cast<std::uint16_t>(slot);
    }
    taken[slot] = true;
    slots.push_back(static_cast<std::uint16_t>(slot));
  }
  return slots;
}

Bytes firstGenerationFile(const Codes& codes) { return concat({crunchHeader("FIRST.TXT", 0x10, 1), packCodes(codes)}); }

TEST(CrunchDecoderFirstGeneration, SingleBytesSitWhereTheMidSquareHashPutsThem) {
  const std::vector<std::uint16_t> slots = firstGenerationByteSlots();
  EXPECT_EQ(slots[0x00], 0x800);
  EXPECT_EQ(slots[0x01], 101);  // it hashes to 0, which counts as taken
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    // 0x90 alone announces a count: follow it with 0 to make it a literal.
    const Bytes file = byte == 0x90 ? firstGenerationFile({{slots[byte], 12}, {slots[0], 12}, {0, 12}})
                                    : firstGenerationFile({{slots[byte], 12}, {0, 12}});
    for (Walk walk : {Walk::fast, Walk::reference}) {
      const Decoded decoded = decodeBytewise(file, walk);
      EXPECT_EQ(decoded.ending, Ending::ok) << byte << " " << walk;
      EXPECT_EQ(decoded.out, Bytes{static_cast<std::uint8_t>(byte)}) << byte << " " << walk;
    }
  }
}

TEST(CrunchDecoderFirstGeneration, EndAndBrokenCodes) {
  const std::vector<std::uint16_t> slots = firstGenerationByteSlots();
  std::uint16_t unused = 1;
  while (std::find(slots.begin(), slots.end(), unused) != slots.end()) ++unused;
  const std::uint16_t a = slots['A'];
  struct Case {
    Codes codes;
    Ending ending;
    Bytes out;
  };
  const Case cases[] = {
      {{{0, 12}}, Ending::ok, {}},
      {{}, Ending::endsEarly, {}},
      {{{a, 12}}, Ending::endsEarly, toBytes("A")},
      {{{unused, 12}, {0, 12}}, Ending::corrupt, {}},             // nothing there, and no string before it
      {{{a, 12}, {unused, 12}, {0, 12}}, Ending::corrupt, toBytes("A")},  // not where "AA" would go
  };
  for (const Case& c : cases) {
    for (Walk walk : {Walk::fast, Walk::reference}) {
      const Decoded decoded = decodeBytewise(firstGenerationFile(c.codes), walk);
      EXPECT_EQ(decoded.ending, c.ending) << escaped(c.out) << " " << walk;
      EXPECT_EQ(decoded.out, c.out) << walk;
    }
  }
}

// ---- the fast path held to the reference path ----

// A crunched file split at the end of its header.
struct Member {
  Method method = Method::stored;
  bool checksum = true;
  Bytes codes;  // what follows the header
};

Member splitMember(const Bytes& file) {
  codec::MemorySource source{file.data() + 2, file.data() + file.size()};
  codec::LzHeader header;
  EXPECT_EQ(codec::readLzHeader(codec::Family::crunched, source, header), codec::HeaderRead::complete);
  return {header.method(), header.checksumPresent(), Bytes(source.next, source.end)};
}

// One decode: what it gave, how it ended, and every read with what the
// sink had by then.
struct Traced {
  Ending ending = Ending::corrupt;
  Bytes out;
  std::vector<ReadLogSource::Read> reads;
  std::size_t consumed = 0;
};

Traced traceDecode(const Member& member, const Bytes& codes, Walk walk, std::size_t piece) {
  CollectingSink sink;
  ReadLogSource source(codes, piece, [&sink] { return sink.out.size(); });
  auto decoder = std::make_unique<codec::CrunchDecoder>();
  Traced traced;
  traced.ending = runWalk(*decoder, walk, member.method, member.checksum, source, sink);
  traced.out = std::move(sink.out);
  traced.reads = std::move(source.reads);
  traced.consumed = source.position;
  return traced;
}

// The codes whole, and damaged: cut short (inside the codes, inside the
// checksum), a bit flipped here and there, and a stretch of ones (codes
// beyond the table, resets, the end code at every width).
std::vector<Bytes> wholeAndDamaged(const Bytes& codes) {
  std::vector<Bytes> variants = {codes};
  const std::size_t n = codes.size();
  for (std::size_t cut : {n / 3, 2 * n / 3, n - std::min<std::size_t>(n, 1), n - std::min<std::size_t>(n, 3)})
    variants.emplace_back(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(cut));
  if (n < 8) return variants;
  for (std::size_t at : {n / 7, n / 2, 5 * n / 7, n - 4}) {
    Bytes flipped = codes;
    flipped[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
    variants.push_back(std::move(flipped));
  }
  Bytes ones = codes;
  std::fill(ones.begin() + static_cast<std::ptrdiff_t>(n / 2), ones.begin() + static_cast<std::ptrdiff_t>(n / 2 + 4),
            std::uint8_t{0xFF});
  variants.push_back(std::move(ones));
  return variants;
}

// What each path's source shows ahead: nothing (every byte through
// nextByte), pieces as a library reader's, everything at once.
constexpr std::size_t kPieceSizes[] = {1, 37, SIZE_MAX};

void expectPathsAgree(const Member& member) {
  for (const Bytes& codes : wholeAndDamaged(member.codes)) {
    for (std::size_t piece : kPieceSizes) {
      SCOPED_TRACE(::testing::Message() << codes.size() << " of " << member.codes.size() << " bytes, pieces of "
                                        << piece);
      const Traced fast = traceDecode(member, codes, Walk::fast, piece);
      const Traced reference = traceDecode(member, codes, Walk::reference, piece);
      ASSERT_EQ(fast.ending, reference.ending);
      ASSERT_TRUE(sameBytes(reference.out, fast.out));
      ASSERT_EQ(fast.consumed, reference.consumed);
      ASSERT_EQ(fast.reads, reference.reads);
    }
  }
}

const Bytes& varied() {
  static const Bytes bytes = bench::variedText(60000, 7);
  return bytes;
}
const Bytes& program() {
  static const Bytes bytes = bench::programBinary(60000);
  return bytes;
}

struct PathData {
  const char* name;
  const Bytes& (*bytes)();
};

const PathData kPathData[] = {
    {"Text", []() -> const Bytes& { static const Bytes b = wordsText(60000, 31); return b; }},
    {"Binary", []() -> const Bytes& { static const Bytes b = randomBytes(30000, 32); return b; }},
    {"VariedText", varied},
    {"Program", program},
    {"RunsAndRepeatMarks", []() -> const Bytes& { static const Bytes b = runsAndMarks(); return b; }},
    {"LongStrings", []() -> const Bytes& { static const Bytes b = repeatingPattern(100000); return b; }},
};

struct PathOptions {
  const char* name;
  CrunchOptions options;
};

const PathOptions kPathOptions[] = {
    {"Default", {}},
    {"FirstGeneration", firstGenerationOptions()},
    {"DefinedOnly", definedOnlyOptions()},
    {"FirstGenerationDefinedOnly", oldDefinedOnlyOptions()},
    {"NoChecksum", noChecksumOptions()},
    {"ResetWhenFull", resetWhenFullOptions()},
    {"ResetEvery300", resetEveryOptions(300)},
    {"ResetEvery3000", resetEveryOptions(3000)},
    {"FillerEvery7", fillerEveryOptions(7)},
};

struct PathCase {
  const PathData* data;
  const PathOptions* options;
};

std::ostream& operator<<(std::ostream& os, const PathCase& c) { return os << c.data->name << c.options->name; }

std::vector<PathCase> pathCases() {
  std::vector<PathCase> cases;
  for (const PathData& data : kPathData)
    for (const PathOptions& options : kPathOptions) cases.push_back({&data, &options});
  return cases;
}

class CrunchPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(CrunchPaths, FastGivesTheReferenceBytesEndingAndReads) {
  const PathCase& c = GetParam();
  const Bytes& data = c.data->bytes();
  const Member member = splitMember(crunch(data, c.options->options));
  const Traced whole = traceDecode(member, member.codes, Walk::reference, 1);
  ASSERT_EQ(whole.ending, Ending::ok);
  ASSERT_TRUE(sameBytes(data, whole.out));
  expectPathsAgree(member);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrunchPaths, ::testing::ValuesIn(pathCases()),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                           return std::string(info.param.data->name) + info.param.options->name;
                         });

TEST(CrunchPathsReal, EveryCrunchedFileAndMemberWholeAndDamaged) {
  const std::vector<DecodedFixture> fixtures = crunchedFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  for (const DecodedFixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.origin);
    expectPathsAgree(splitMember(fixtureInput(fixture)));
  }
}

// ---- the 5,003-slot table, built when the table fills ----

using Slots = codec::CrunchDecoderInspector::Slots;

struct AtFill {
  std::size_t position;  // the read after the code that filled the table
  Slots slots;
  bool operator==(const AtFill&) const = default;
};

// A byte at a time; at every read it copies the decoder's 5,003 slots if
// the table has filled since the read before. Codes of 9 bits and more
// take a read each, so no fill goes by between two reads unseen.
struct FillWatchingSource {
  const Bytes& data;
  const codec::CrunchDecoder& decoder;
  std::vector<AtFill> fills;
  std::size_t position = 0;
  bool wasFull = false;

  bool nextByte(std::uint8_t& byte) {
    const bool full = codec::CrunchDecoderInspector::hashFull(decoder);
    if (full && !wasFull) fills.push_back({position, codec::CrunchDecoderInspector::hashSlots(decoder)});
    wasFull = full;
    if (position == data.size()) return false;
    byte = data[position++];
    return true;
  }
};

std::vector<AtFill> slotsAtEachFill(const Member& member, Walk walk) {
  auto decoder = std::make_unique<codec::CrunchDecoder>();
  FillWatchingSource source{member.codes, *decoder, {}};
  CollectingSink sink;
  EXPECT_EQ(runWalk(*decoder, walk, member.method, member.checksum, source, sink), Ending::ok);
  return std::move(source.fills);
}

// run() enters nothing in the 5,003-slot table until the table fills, then
// all of it at once; runReference() enters every entry as it is made. At
// each fill the two tables are the same, and hold every entry once.
TEST(CrunchReuseTable, BuiltAtTheFillItIsTheOneKeptAllAlong) {
  struct Case {
    const char* name;
    Bytes data;
    CrunchOptions options;
  };
  const Case cases[] = {
      {"text", wordsText(100000, 41), {}},
      {"binary", randomBytes(40000, 42), {}},
      {"varied text", varied(), {}},
      {"program", program(), {}},
      {"defined only", wordsText(60000, 43), definedOnlyOptions()},
      {"filler", wordsText(60000, 44), fillerEveryOptions(7)},
      {"reset when full", wordsText(200000, 45), resetWhenFullOptions()},
      {"reset after the fill", wordsText(200000, 46), resetEveryOptions(5000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrunchStats stats;
    const Member member = splitMember(crunch(c.data, c.options, &stats));
    const std::vector<AtFill> fast = slotsAtEachFill(member, Walk::fast);
    const std::vector<AtFill> reference = slotsAtEachFill(member, Walk::reference);
    EXPECT_GT(stats.fills, 0u);
    EXPECT_EQ(reference.size(), stats.fills);
    EXPECT_TRUE(fast == reference);
    for (const AtFill& fill : reference) {
      std::vector<int> seen(codec::kCrunchEntries, 0);
      for (std::uint16_t entry : fill.slots)
        if (entry != 0xFFFF) ++seen.at(entry);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(codec::kCrunchEntries))
          << "at byte " << fill.position;
    }
  }
}

}  // namespace
}  // namespace zobrix::testing
