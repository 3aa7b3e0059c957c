// The CrlzhDecoder driven directly: real CrLZH files and library members
// against their manifests, our encoder's output in round trips, the tree's
// ways of counting against each other, and damaged data.
#include "codec/crlzh_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codec/lz_header.h"
#include "codec/walk.h"
#include "support/collecting_sink.h"
#include "support/read_log_source.h"
#include "support/bytes.h"
#include "support/crlzh_encoder.h"
#include "support/codec_fixtures.h"
#include "support/sample_text.h"
#include "support/sha256.h"
#include "support/strict_source.h"

namespace zobrix::testing {
namespace {

using codec::CrlzhDecoder;
using codec::Ending;
using codec::Method;

struct Decoded {
  Ending ending;
  Bytes out;
  std::size_t consumed;  // bytes taken from the source
};

using codec::Walk;

template <class In>
Decoded decodeWith(const Bytes& data, Method method, bool checksum, Walk walk) {
  CrlzhDecoder decoder;
  In source(data);
  CollectingSink sink;
  Ending ending = walk == Walk::fast ? decoder.run(method, checksum, source, sink)
                                     : decoder.runReference(method, checksum, source, sink);
  return {ending, sink.out, source.position};
}

Decoded decode(const Bytes& data, Method method = Method::crlzh2, bool checksum = true,
               Walk walk = Walk::fast) {
  return decodeWith<StrictBufferedSource>(data, method, checksum, walk);
}

Ending endingNamed(const std::string& checksum) {
  return checksum == "ok, first byte counted twice" ? Ending::okChecksumVariant : Ending::ok;
}

// One real CrLZH file or member, split at the end of its header, and what
// its data must decode to.
struct RealCase {
  DecodedFixture fixture;
  codec::LzHeader header;
  Bytes data;  // what follows the header, a member's padding included
  Ending ending;
};

std::vector<RealCase> realCases() {
  std::vector<RealCase> cases;
  for (const DecodedFixture& fixture : decodedFixtures()) {
    if (fixture.method.rfind("crlzh", 0) != 0) continue;
    const Bytes file = fixtureInput(fixture);
    codec::MemorySource source{file.data(), file.data() + file.size()};
    std::uint8_t marks[2] = {};
    if (!source.nextByte(marks[0]) || !source.nextByte(marks[1])) continue;
    RealCase real{fixture, {}, {}, endingNamed(fixture.checksum)};
    if (codec::readLzHeader(codec::identify(marks[0], marks[1]), source, real.header) !=
        codec::HeaderRead::complete)
      continue;
    real.data.assign(source.next, source.end);
    cases.push_back(std::move(real));
  }
  return cases;
}

const std::vector<RealCase>& cachedRealCases() {
  static const std::vector<RealCase> cases = realCases();
  return cases;
}

TEST(CrlzhRealFiles, DecodeToTheirManifests) {
  const auto& cases = cachedRealCases();
  if (cases.empty()) GTEST_SKIP() << "the shared fixtures are not here";
  for (const RealCase& real : cases) {
    SCOPED_TRACE(real.fixture.origin);
    EXPECT_EQ(codec::methodName(real.header.method()), real.fixture.method);
    EXPECT_TRUE(real.header.checksumPresent());
    EXPECT_EQ(real.header.nameField().name, real.fixture.name);
    for (Walk walk : {Walk::fast, Walk::reference}) {
      Decoded decoded = decode(real.data, real.header.method(), true, walk);
      EXPECT_EQ(decoded.ending, real.ending);
      EXPECT_EQ(decoded.out.size(), real.fixture.bytes);
      EXPECT_EQ(sha256Hex(decoded.out), real.fixture.sha256);
    }
  }
}

// The bytes a decode of the whole data takes when each is fetched only as
// needed: the end of the checksum, or of the end code's byte without one.
std::size_t bytesNeeded(const Bytes& data, Method method, bool checksum) {
  return decodeWith<StrictByteSource>(data, method, checksum, Walk::fast).consumed;
}

TEST(CrlzhRealFiles, TruncatedEndEarlyWithWhatCameBefore) {
  const auto& cases = cachedRealCases();
  if (cases.empty()) GTEST_SKIP() << "the shared fixtures are not here";
  for (const RealCase& real : cases) {
    SCOPED_TRACE(real.fixture.origin);
    const Bytes& data = real.data;
    const Method method = real.header.method();
    const Decoded whole = decode(data, method);
    const std::size_t needed = bytesNeeded(data, method, true);
    ASSERT_LE(needed, data.size());
    // Every cut in the first and last bytes (and so all of a small file),
    // a stride in between.
    const std::size_t stride = std::max<std::size_t>(1, needed / 48);
    auto nextCut = [&](std::size_t cut) { return cut < 128 || cut + 64 >= needed ? cut + 1 : cut + stride; };
    for (std::size_t cut = 0; cut <= needed; cut = nextCut(cut)) {
      const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
      const Decoded decoded = decode(part, method);
      if (cut < needed) {
        ASSERT_EQ(decoded.ending, Ending::endsEarly) << "cut at " << cut << " of " << needed;
        ASSERT_LE(decoded.out.size(), whole.out.size());
        ASSERT_TRUE(std::equal(decoded.out.begin(), decoded.out.end(), whole.out.begin())) << "cut at " << cut;
      } else {
        EXPECT_EQ(decoded.ending, real.ending);
        EXPECT_EQ(decoded.out, whole.out);
      }
    }
  }
}

// A flipped bit gives an ending like any other data, the same by both
// walks. Most are caught; a 16-bit sum cannot catch them all: a flip in a
// distance's plain bits may copy other bytes of the same sum, as a shifted
// run of a repeating pattern does.
TEST(CrlzhRealFiles, FlippedBitsAreMostlyCaught) {
  const auto& cases = cachedRealCases();
  if (cases.empty()) GTEST_SKIP() << "the shared fixtures are not here";
  std::mt19937 random(11);
  int flips = 0;
  int caught = 0;
  for (const RealCase& real : cases) {
    SCOPED_TRACE(real.fixture.origin);
    const Bytes& data = real.data;
    const Method method = real.header.method();
    const std::size_t needed = bytesNeeded(data, method, true);
    for (int flip = 0; flip < 12; ++flip) {
      Bytes damaged = data;
      const std::size_t at = random() % needed;
      damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      const Decoded decoded = decode(damaged, method);
      const Decoded reference = decode(damaged, method, true, Walk::reference);
      EXPECT_EQ(reference.ending, decoded.ending) << "flip in byte " << at;
      EXPECT_EQ(reference.out, decoded.out) << "flip in byte " << at;
      ++flips;
      if (!codec::endedCleanly(decoded.ending) || sha256Hex(decoded.out) == real.fixture.sha256) ++caught;
    }
  }
  EXPECT_GE(caught * 100, flips * 98) << caught << " of " << flips << " flips caught or harmless";
}

TEST(CrlzhRealFiles, ABadChecksumIsReported) {
  const auto& cases = cachedRealCases();
  if (cases.empty()) GTEST_SKIP() << "the shared fixtures are not here";
  for (const RealCase& real : cases) {
    SCOPED_TRACE(real.fixture.origin);
    Bytes data = real.data;
    const Method method = real.header.method();
    const std::size_t needed = bytesNeeded(data, method, true);
    data[needed - 2] ^= 0x01;
    const Decoded decoded = decode(data, method);
    EXPECT_EQ(decoded.ending, Ending::checksumBad);
    EXPECT_EQ(decoded.out.size(), real.fixture.bytes);
  }
}

// A source like the interactive walk's: it never says the data has ended,
// so a decoder that asked beyond the member would get a byte it must not
// see. It fails the test instead.
struct EndlessSource {
  const Bytes& data;
  std::size_t limit;  // bytes the decoder may take
  std::size_t position = 0;

  bool nextByte(std::uint8_t& byte) {
    EXPECT_LT(position, limit) << "asked for a byte beyond the member's data";
    byte = position < data.size() ? data[position] : 0x1A;
    ++position;
    return true;
  }
};

TEST(CrlzhRealFiles, ASourceThatNeverEndsIsAskedOnlyForTheDataAndChecksum) {
  const auto& cases = cachedRealCases();
  if (cases.empty()) GTEST_SKIP() << "the shared fixtures are not here";
  for (const RealCase& real : cases) {
    SCOPED_TRACE(real.fixture.origin);
    const Bytes& data = real.data;
    const Method method = real.header.method();
    const std::size_t needed = bytesNeeded(data, method, true);
    EXPECT_GE(needed + 128, data.size()) << "the data ends more than a record before the member";
    CrlzhDecoder decoder;
    EndlessSource source{data, needed};
    CollectingSink sink;
    EXPECT_EQ(decoder.run(method, true, source, sink), real.ending);
    EXPECT_EQ(source.position, needed);
    EXPECT_EQ(sha256Hex(sink.out), real.fixture.sha256);
  }
}

// Two trees alike in every node: counts, what each place holds, parents.
void expectSameTree(const codec::CrlzhTree& tree, const codec::CrlzhTree& other, int after) {
  ASSERT_TRUE(std::equal(tree.count.begin(), tree.count.begin() + codec::kCrlzhNodes, other.count.begin()))
      << "after symbol " << after;
  ASSERT_EQ(tree.child, other.child) << "after symbol " << after;
  ASSERT_TRUE(std::equal(tree.up.begin(), tree.up.begin() + codec::kCrlzhNodes + codec::kCrlzhSymbols, other.up.begin()))
      << "after symbol " << after;
}

// The top walks are those of the tree as it stands: for every value of the
// first kTopBits bits, the places a walk from the root passes and what it
// reaches.
void expectTopWalksAsTheTreeStands(const codec::CrlzhTree& tree, int after) {
  constexpr int kTopBits = codec::CrlzhTree::kTopBits;
  for (unsigned bits = 0; bits < 1u << kTopBits; ++bits) {
    const codec::CrlzhTree::TopWalk& top = tree.topWalk(bits);
    int node = tree.child[codec::kCrlzhRoot];
    int length = 0;
    while (length < kTopBits) {
      const int place = node + static_cast<int>(bits >> (kTopBits - 1 - length) & 1);
      ASSERT_EQ(top.place[length], place) << "walk " << bits << ", step " << length << ", after symbol " << after;
      ++length;
      node = tree.child[place];
      if (codec::CrlzhTree::isLeaf(node)) break;
    }
    ASSERT_EQ(top.length, length) << "walk " << bits << ", after symbol " << after;
    ASSERT_EQ(top.reached, node) << "walk " << bits << ", after symbol " << after;
  }
}

// The places from the root's child down to the symbol's leaf.
codec::CrlzhPath pathTo(const codec::CrlzhTree& tree, int symbol) {
  codec::CrlzhPath path;
  path.symbol = symbol;
  for (int place = tree.leafOf(symbol); place != codec::kCrlzhRoot; place = tree.up[place]) {
    path.place[path.length++] = static_cast<std::uint16_t>(place);
  }
  std::reverse(path.place.begin(), path.place.begin() + path.length);
  return path;
}

// The scan, the search, the climb along the path and the count along a
// walk from the root move every node to the same place, through rebuilds,
// whatever the symbols; the walk finds each symbol by its code alone
// (whatever bits follow), and the top walks it starts from stay those of
// the tree as it stands.
TEST(CrlzhTree, TheScanTheSearchThePathAndTheWalkGiveTheSameTree) {
  struct Stream {
    const char* label;
    std::function<int(std::mt19937&)> next;
  };
  const std::vector<Stream> streams = {
      {"uniform", [](std::mt19937& random) { return static_cast<int>(random() % codec::kCrlzhSymbols); }},
      {"skewed", [](std::mt19937& random) {
         std::geometric_distribution<int> pick(0.05);
         return pick(random) % codec::kCrlzhSymbols;
       }},
      {"one symbol", [](std::mt19937&) { return 'e'; }},
      {"two alternating", [](std::mt19937& random) { return random() % 2 ? 0 : codec::kCrlzhSymbols - 1; }},
  };
  for (const Stream& stream : streams) {
    SCOPED_TRACE(stream.label);
    codec::CrlzhTree scanned;
    codec::CrlzhTree searched;
    codec::CrlzhTree climbed;
    codec::CrlzhTree walked;
    scanned.reset();
    searched.reset();
    climbed.reset();
    walked.reset();
    std::mt19937 random(5);
    for (int n = 0; n < 3 * codec::kCrlzhRebuildCount; ++n) {
      const int symbol = stream.next(random);
      const CrlzhCode code = crlzhCode(walked, symbol);
      const std::uint32_t word = code.bits << (32 - code.length) | static_cast<std::uint32_t>(random()) >> code.length;
      const codec::CrlzhTree::Decoded decoded = walked.walkAndCount(word);
      ASSERT_EQ(decoded.symbol, symbol) << "symbol " << n;
      ASSERT_EQ(decoded.length, code.length) << "symbol " << n;
      scanned.updateByScan(symbol);
      searched.updateBySearch(symbol);
      climbed.updateAlongPath(pathTo(climbed, symbol));
      if (n % 997 != 0) continue;
      expectSameTree(searched, scanned, n);
      expectSameTree(climbed, scanned, n);
      expectSameTree(walked, scanned, n);
      expectTopWalksAsTheTreeStands(walked, n);
    }
  }
}

// What the tree must stay: counts in order, each inner node the sum of its
// children, parents and leaves found where they are.
TEST(CrlzhTree, StaysAnOrderedHuffmanTreeThroughRebuilds) {
  codec::CrlzhTree tree;
  tree.reset();
  std::mt19937 random(3);
  std::geometric_distribution<int> pick(0.02);
  bool rebuilt = false;
  for (int n = 0; n < 2 * codec::kCrlzhRebuildCount; ++n) {
    const int before = tree.count[codec::kCrlzhRoot];
    tree.updateBySearch(pick(random) % codec::kCrlzhSymbols);
    rebuilt = rebuilt || tree.count[codec::kCrlzhRoot] < before;
    if (n % 4093 != 0) continue;
    for (int node = 0; node < codec::kCrlzhNodes; ++node) {
      ASSERT_LE(tree.count[node], tree.count[node + 1]) << node;  // the last: below the stop above the root
      const int held = tree.child[node];
      if (codec::CrlzhTree::isLeaf(held)) {
        ASSERT_EQ(tree.leafOf(held - codec::CrlzhTree::kLeaf), node);
      } else {
        ASSERT_EQ(held % 2, 0);
        ASSERT_EQ(tree.count[node], tree.count[held] + tree.count[held + 1]) << node;
        ASSERT_EQ(tree.up[held], node);
        ASSERT_EQ(tree.up[held + 1], node);
      }
    }
  }
  EXPECT_TRUE(rebuilt);
  EXPECT_LE(tree.count[codec::kCrlzhRoot], codec::kCrlzhRebuildCount);
}

// Codes stay within kCrlzhLongestCode, the bound walkAndCount's word and
// its record of the places passed are sized by, on a stream as skewed as
// the Fibonacci numbers (each symbol about 0.618 times as common as the
// one before), which builds deep trees; they do go well past the top
// walks.
TEST(CrlzhTree, NoCodeIsLongerThanTheCountsAllow) {
  codec::CrlzhTree tree;
  tree.reset();
  std::mt19937 random(9);
  std::geometric_distribution<int> pick(0.382);
  int deepest = 0;
  for (int n = 0; n < 3 * codec::kCrlzhRebuildCount; ++n) {
    tree.updateBySearch(pick(random) % codec::kCrlzhSymbols);
    if (n % 1021 != 0) continue;
    for (int symbol = 0; symbol < codec::kCrlzhSymbols; ++symbol) deepest = std::max(deepest, crlzhCode(tree, symbol).length);
  }
  EXPECT_LE(deepest, codec::kCrlzhLongestCode);
  EXPECT_GT(deepest, codec::CrlzhTree::kTopBits + 4);
}

// The distance code: 8 bits look up a high part whose code is the first
// codeLength of them, short codes for the near high parts.
TEST(CrlzhPositionTable, IsAPrefixCodeOfTheSixtyFourHighParts) {
  const auto& table = codec::kCrlzhPositionTable;
  std::array<int, 9> entriesOfLength{};
  int expectedHigh = 0;
  for (int lookUp = 0; lookUp < 256;) {
    const int length = table.codeLength[lookUp];
    ASSERT_GE(length, 3);
    ASSERT_LE(length, 8);
    ASSERT_EQ(table.high[lookUp], expectedHigh) << lookUp;
    // Every look-up that starts with the same code gives the same entry.
    const int span = 1 << (8 - length);
    ASSERT_EQ(lookUp % span, 0);
    for (int n = 0; n < span; ++n) {
      ASSERT_EQ(table.high[lookUp + n], expectedHigh);
      ASSERT_EQ(table.codeLength[lookUp + n], length);
    }
    entriesOfLength[length] += span;
    lookUp += span;
    ++expectedHigh;
  }
  EXPECT_EQ(expectedHigh, codec::kCrlzhPositionHighCodes);
  EXPECT_EQ(entriesOfLength, (std::array<int, 9>{0, 0, 0, 32, 48, 64, 48, 48, 16}));
}

TEST(CrlzhDecoder, OtherMethodsAreNotItsToDecode) {
  const Bytes data = crlzhEncode(toBytes("text"));
  for (Method method : {Method::stored, Method::squeezed, Method::crunched1, Method::crunched2}) {
    EXPECT_EQ(decode(data, method).ending, Ending::corrupt) << codec::methodName(method);
  }
}

TEST(CrlzhDecoder, EmptyOrCutDataEndsEarly) {
  EXPECT_EQ(decode({}).ending, Ending::endsEarly);
  EXPECT_EQ(decode({}, Method::crlzh1, false).ending, Ending::endsEarly);
  EXPECT_EQ(decode({0x00}).ending, Ending::endsEarly);
  // The end code alone, then a checksum cut after its first byte.
  const Bytes empty = crlzhEncode({});
  EXPECT_EQ(decode(empty).ending, Ending::ok);
  EXPECT_EQ(decode(Bytes(empty.begin(), empty.end() - 1)).ending, Ending::endsEarly);
  EXPECT_EQ(decode(Bytes(empty.begin(), empty.end() - 2), Method::crlzh2, false).ending, Ending::ok);
}

// Round trips through the test encoder.
struct RoundTrip {
  std::string label;
  std::function<Bytes()> data;
  CrlzhVersion version = CrlzhVersion::two;
  CrlzhChecksum checksum = CrlzhChecksum::plain;
};

std::ostream& operator<<(std::ostream& os, const RoundTrip& trip) { return os << trip.label; }

// Lines of words, CR LF ended.
Bytes prose(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"member", "library", "the", "of",  "crunched", "record", "CP/M", "a",
                                       "file",   "to",      "DONE.", "directory", "and", "in", "is", "1986"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < n) {
    text += kWords[random() % std::size(kWords)];
    text += random() % 10 == 0 ? "\r\n" : " ";
  }
  text.resize(n);
  return toBytes(text);
}

Bytes runs() {
  return concat({Bytes(300, ' '), toBytes("x"), Bytes(61, 'a'), Bytes(5000, 0x00), Bytes(59, 'b'), Bytes(3, 'c'),
                 Bytes(2, 'd'), Bytes(700, 0xFF), toBytes("  end")});
}

Bytes everyByteValue() {
  Bytes bytes;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(round == 1 ? 255 - i : i));
  }
  return bytes;
}

class CrlzhRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CrlzhRoundTrip, DecodesToTheOriginal) {
  const RoundTrip& trip = GetParam();
  const Bytes original = trip.data();
  const Bytes coded = crlzhEncode(original, trip.version, trip.checksum);
  const Method method = trip.version == CrlzhVersion::one ? Method::crlzh1 : Method::crlzh2;
  const bool checksum = trip.checksum != CrlzhChecksum::absent;
  const Ending expected = trip.checksum == CrlzhChecksum::firstByteTwice && !original.empty()
                              ? Ending::okChecksumVariant
                              : Ending::ok;
  for (Walk walk : {Walk::fast, Walk::reference}) {
    const Decoded decoded = decode(coded, method, checksum, walk);
    EXPECT_EQ(decoded.ending, expected);
    EXPECT_TRUE(sameBytes(original, decoded.out));
  }
  // Fetched one at a time, the bytes taken are exactly the coded data.
  const Decoded single = decodeWith<StrictByteSource>(coded, method, checksum, Walk::fast);
  EXPECT_EQ(single.ending, expected);
  EXPECT_EQ(single.consumed, coded.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrlzhRoundTrip,
    ::testing::Values(
        RoundTrip{"nothing", [] { return Bytes{}; }},
        RoundTrip{"one byte", [] { return toBytes("A"); }},
        RoundTrip{"nothing without checksum", [] { return Bytes{}; }, CrlzhVersion::two, CrlzhChecksum::absent},
        RoundTrip{"text", [] { return prose(100'000, 1); }},
        RoundTrip{"text 1.x", [] { return prose(100'000, 2); }, CrlzhVersion::one},
        RoundTrip{"runs", runs},
        RoundTrip{"runs 1.x", runs, CrlzhVersion::one},
        RoundTrip{"every byte value", everyByteValue},
        // More than 0x8000 symbols: the tree is rebuilt.
        RoundTrip{"random bytes", [] { return randomBytes(90'000, 7); }},
        RoundTrip{"random bytes 1.x", [] { return randomBytes(90'000, 8); }, CrlzhVersion::one},
        RoundTrip{"first byte twice", [] { return prose(5'000, 3); }, CrlzhVersion::two,
                  CrlzhChecksum::firstByteTwice},
        RoundTrip{"first byte twice 1.x", [] { return prose(5'000, 4); }, CrlzhVersion::one,
                  CrlzhChecksum::firstByteTwice},
        RoundTrip{"no checksum", [] { return prose(5'000, 5); }, CrlzhVersion::two, CrlzhChecksum::absent},
        RoundTrip{"no checksum 1.x", [] { return prose(5'000, 6); }, CrlzhVersion::one, CrlzhChecksum::absent},
        RoundTrip{"three megabytes", [] { return concat({prose(2'000'000, 9), randomBytes(1'000'000, 9)}); }},
        RoundTrip{"varied prose", [] { return variedProse(300'000, 10); }},
        RoundTrip{"varied prose 1.x", [] { return variedProse(300'000, 11); }, CrlzhVersion::one},
        RoundTrip{"machine code", [] { return machineCode(300'000); }},
        RoundTrip{"machine code 1.x", [] { return machineCode(300'000); }, CrlzhVersion::one}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) {
      std::string name;
      for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Matches at the limits, given token by token: every length, every high
// part of the distance, the whole window back, and distances that reach
// before the first byte into the blanks the window starts with.
std::vector<CrlzhToken> limitTokens(CrlzhVersion version) {
  const unsigned window = crlzhWindowSize(version);
  std::vector<CrlzhToken> tokens = {{0, 60, window}, {0, 3, window - 1}, {'q', 0, 0}, {0, 3, 1}};
  std::mt19937 random(17);
  for (int n = 0; n < 3000; ++n) tokens.push_back({static_cast<std::uint8_t>(random()), 0, 0});
  for (int length = codec::kCrlzhMinMatch; length <= codec::kCrlzhMaxMatch; ++length) {
    tokens.push_back({0, length, static_cast<unsigned>(length * 31 % window + 1)});
  }
  const unsigned step = window / codec::kCrlzhPositionHighCodes;
  for (unsigned high = 0; high < codec::kCrlzhPositionHighCodes; ++high) {
    tokens.push_back({0, 4, high * step + 1});
    tokens.push_back({0, 5, high * step + step});
  }
  tokens.push_back({0, 60, window});
  return tokens;
}

TEST(CrlzhDecoder, MatchesAtTheLimitsOfLengthAndDistance) {
  for (CrlzhVersion version : {CrlzhVersion::one, CrlzhVersion::two}) {
    SCOPED_TRACE(version == CrlzhVersion::one ? "1.x" : "2.x");
    const std::vector<CrlzhToken> tokens = limitTokens(version);
    const Bytes expected = crlzhExpand(tokens, version);
    ASSERT_EQ(Bytes(expected.begin(), expected.begin() + 63), Bytes(63, ' '));
    const Bytes coded = crlzhEncodeTokens(tokens, version);
    const Method method = version == CrlzhVersion::one ? Method::crlzh1 : Method::crlzh2;
    for (Walk walk : {Walk::fast, Walk::reference}) {
      const Decoded decoded = decode(coded, method, true, walk);
      EXPECT_EQ(decoded.ending, Ending::ok);
      EXPECT_TRUE(sameBytes(expected, decoded.out));
    }
  }
}

// The same bits read as the other version give other bytes: the window and
// the distance coding really differ.
TEST(CrlzhDecoder, TheVersionsCodeDistancesDifferently) {
  const std::vector<CrlzhToken> tokens = {{'a', 0, 0}, {'b', 0, 0}, {'c', 0, 0}, {0, 10, 3}, {'z', 0, 0}};
  const Bytes coded = crlzhEncodeTokens(tokens, CrlzhVersion::two, CrlzhChecksum::absent);
  EXPECT_EQ(bytesToString(decode(coded, Method::crlzh2, false).out), "abcabcabcabcaz");
  EXPECT_NE(bytesToString(decode(coded, Method::crlzh1, false).out), "abcabcabcabcaz");
}

// run() gathers its output, but hands all of it on before each read, as
// the interactive walk's source needs (it may end the member there): at
// every read the sink holds what the reference decode has given it, and
// the reads come at the same bytes.
TEST(CrlzhDecoder, EveryByteReachesTheSinkBeforeTheNextRead) {
  struct Case {
    const char* label;
    Bytes coded;
    Method method;
  };
  std::vector<Case> cases = {
      {"text", crlzhEncode(prose(60'000, 21)), Method::crlzh2},
      {"text 1.x", crlzhEncode(prose(60'000, 22), CrlzhVersion::one), Method::crlzh1},
      {"random bytes", crlzhEncode(randomBytes(50'000, 23)), Method::crlzh2},
      {"runs", crlzhEncode(runs()), Method::crlzh2},
      {"varied prose", crlzhEncode(variedProse(60'000, 24)), Method::crlzh2},
      {"machine code 1.x", crlzhEncode(machineCode(60'000), CrlzhVersion::one), Method::crlzh1},
  };
  for (const RealCase& real : cachedRealCases()) cases.push_back({"real", real.data, real.header.method()});
  for (const Case& trip : cases) {
    SCOPED_TRACE(trip.label);
    // Pieces of 37 bytes, as the library readers show theirs.
    constexpr std::size_t kPiece = 37;
    CrlzhDecoder decoder;
    CollectingSink fastSink;
    ReadLogSource fast(trip.coded, kPiece, [&] { return fastSink.out.size(); });
    const Ending fastEnding = decoder.run(trip.method, true, fast, fastSink);
    CollectingSink referenceSink;
    ReadLogSource reference(trip.coded, kPiece, [&] { return referenceSink.out.size(); });
    const Ending referenceEnding = decoder.runReference(trip.method, true, reference, referenceSink);
    EXPECT_EQ(fastEnding, referenceEnding);
    EXPECT_TRUE(codec::endedCleanly(fastEnding));
    EXPECT_EQ(fastSink.out, referenceSink.out);
    EXPECT_GT(fast.reads.size(), trip.coded.size() / kPiece / 2);
    EXPECT_EQ(fast.reads, reference.reads);
  }
}

}  // namespace
}  // namespace zobrix::testing
