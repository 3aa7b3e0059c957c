// The LZH decoders through their one dispatch: the format's vectors, every
// fixture member of a method they decode against its manifest row and
// stored CRC, the fast walks against the reference walks (same bytes, same
// ending, same reads), and the rules at the edges: the original size
// reached inside a match or a group, data that ends early, tables that
// cannot be.
#include "codec/lzh_methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codec/bit_writer.h"
#include "support/bytes.h"
#include "bench_text.h"
#include "support/codec_fixtures.h"
#include "support/lh_huffman_encoder.h"
#include "support/lzh_decoding.h"
#include "support/lzh_members.h"
#include "support/sha256.h"

namespace zobrix::testing {
namespace {

using codec::LzhDecodeResult;
using codec::LzhMethod;

using Decoded = LzhDecoded;

Decoded decodeBothWays(LzhMethod method, const Bytes& data, std::uint64_t originalSize) {
  return decodeLzhBothWays(method, data, originalSize);
}

Bytes hex(std::initializer_list<int> bytes) {
  Bytes out;
  for (int byte : bytes) out.push_back(static_cast<std::uint8_t>(byte));
  return out;
}

TEST(LzhMethods, EveryNameIsClassifiedAndUnknownOnesAreUnsupported) {
  const std::vector<std::pair<std::string, LzhMethod>> names = {
      {"-lh0-", LzhMethod::lh0}, {"-lh1-", LzhMethod::lh1}, {"-lh2-", LzhMethod::lh2}, {"-lh3-", LzhMethod::lh3},
      {"-lh4-", LzhMethod::lh4}, {"-lh5-", LzhMethod::lh5}, {"-lh6-", LzhMethod::lh6}, {"-lh7-", LzhMethod::lh7},
      {"-lhx-", LzhMethod::lhx}, {"-lhd-", LzhMethod::lhd}, {"-lz4-", LzhMethod::lz4}, {"-lz5-", LzhMethod::lz5},
      {"-lzs-", LzhMethod::lzs}, {"-pm0-", LzhMethod::pm0}, {"-pm1-", LzhMethod::pm1}, {"-pm2-", LzhMethod::pm2},
      {"-lh8-", LzhMethod::unknown}, {"-lz7-", LzhMethod::unknown}, {"-pms-", LzhMethod::unknown},
      {"-LH5-", LzhMethod::unknown}, {"-lk7-", LzhMethod::unknown}, {"lh5", LzhMethod::unknown},
  };
  for (const auto& [name, method] : names) {
    EXPECT_EQ(codec::classifyLzhMethod(name), method) << name;
    if (method != LzhMethod::unknown) {
      EXPECT_EQ(codec::lzhMethodName(method), name);
    }
  }
  for (LzhMethod method : {LzhMethod::lh2, LzhMethod::lh3, LzhMethod::unknown, LzhMethod::pm1, LzhMethod::pm2}) {
    SCOPED_TRACE(std::string(codec::lzhMethodName(method)));
    const Decoded decoded = decodeBothWays(method, toBytes("data"), 4);
    EXPECT_EQ(decoded.result, LzhDecodeResult::unsupported);
    EXPECT_TRUE(decoded.out.empty());
  }
}

TEST(LzhMethods, LharkIsLevelOneWithABlankOsId) {
  EXPECT_EQ(codec::lharkRule(LzhMethod::lh7, 1, ' '), LzhMethod::lhark);
  EXPECT_EQ(codec::lharkRule(LzhMethod::lh7, 2, ' '), LzhMethod::lh7);
  EXPECT_EQ(codec::lharkRule(LzhMethod::lh7, 1, 'U'), LzhMethod::lh7);
  EXPECT_EQ(codec::lharkRule(LzhMethod::lh5, 1, ' '), LzhMethod::lh5);
  EXPECT_EQ(codec::lzhMethodName(LzhMethod::lhark), "-lk7-");
}

// The format's vectors, each made by one writer and read right by lhasa.
TEST(LzhMethods, DecodeTheFormatsVectors) {
  const Bytes abra = toBytes("ABRACADABRA ABRACADABRA");
  const Bytes abraLh5 = hex({0x00, 0x0A, 0x38, 0x49, 0x69, 0xC2, 0x50, 0x64, 0x83, 0x35, 0x45,
                             0x4A, 0x6B, 0x87, 0xD4, 0x00, 0x48, 0xF1, 0x0B, 0xC9, 0x7D, 0x80});
  const Bytes abraLh7 = hex({0x00, 0x0A, 0x38, 0x49, 0x69, 0xC2, 0x50, 0x64, 0x83, 0x35, 0x45,
                             0x4A, 0x6B, 0x87, 0xCA, 0x00, 0x24, 0x78, 0x85, 0xE4, 0xBE, 0xC0});
  struct Vector {
    const char* label;
    LzhMethod method;
    Bytes data;
    Bytes expected;
  };
  const std::vector<Vector> vectors = {
      {"lh1 aaaaaaaa", LzhMethod::lh1, hex({0xF6, 0xC8, 0x00, 0x00}), toBytes("aaaaaaaa")},
      {"lh1 abracadabra", LzhMethod::lh1,
       hex({0xE6, 0xF3, 0xBB, 0xD8, 0xBC, 0xFC, 0x1D, 0x08, 0xD0, 0x36, 0xB2, 0x50, 0x16}), abra},
      {"lh4 abracadabra", LzhMethod::lh4, abraLh5, abra},
      {"lh5 abracadabra", LzhMethod::lh5, abraLh5, abra},
      {"lh6 abracadabra", LzhMethod::lh6, abraLh7, abra},
      {"lh7 abracadabra", LzhMethod::lh7, abraLh7, abra},
      {"lhx abracadabra", LzhMethod::lhx, abraLh7, abra},
      // A code-length count of 3 with z = 3: the skip is read, and points
      // past the table.
      {"lh5 skip past the count", LzhMethod::lh5, hex({0x00, 0x01, 0x19, 0x23, 0x00, 0x10, 0x40, 0x00}),
       toBytes("A")},
      {"lz5 aaaaaaaa", LzhMethod::lz5, hex({0x01, 0x61, 0xEE, 0xF4}), toBytes("aaaaaaaa")},
      {"lz5 abracadabra", LzhMethod::lz5,
       hex({0x7F, 0x41, 0x42, 0x52, 0x41, 0x43, 0x41, 0x44, 0xEE, 0xF1, 0x01, 0x20, 0xEE, 0xF8}), abra},
      {"lzs aaaaaaaa", LzhMethod::lzs, hex({0xB0, 0xBF, 0x7A, 0x80}), toBytes("aaaaaaaa")},
  };
  for (const Vector& vector : vectors) {
    SCOPED_TRACE(vector.label);
    const Decoded decoded = decodeBothWays(vector.method, vector.data, vector.expected.size());
    EXPECT_EQ(decoded.result, LzhDecodeResult::ok);
    EXPECT_TRUE(sameBytes(vector.expected, decoded.out));
  }
  // The same stream without the two bits of z does not give the byte.
  const Decoded withoutSkip = decodeBothWays(LzhMethod::lh5, hex({0x00, 0x01, 0x19, 0x20, 0x00, 0x41, 0x00}), 1);
  EXPECT_FALSE(withoutSkip.result == LzhDecodeResult::ok && withoutSkip.out == toBytes("A"));
}

// A hand-made static-Huffman stream: fields of the given widths, high bit
// first, as the block layout reads them.
struct Field {
  std::uint32_t value;
  int width;
};
using Fields = std::vector<Field>;
Bytes stream(std::initializer_list<Fields> parts) {
  Bytes out;
  codec::BitWriter<codec::BitOrder::highFirst> bits(out);
  for (const Fields& part : parts) {
    for (const Field& field : part) bits.put(field.value, field.width);
  }
  bits.finish();
  return out;
}
Bytes fields(std::initializer_list<Field> parts) { return stream({Fields(parts)}); }

// Pieces of a block. A code-length code of n = 0: every length code is
// `symbol`, with no bits. The code-length code {1: '0', 2: '10', 3: '11'}
// (lengths 0, 1, 2, z = 0, 2), through which literal lengths are written
// as runs (1, 2) and lengths of 1 (3).
const Fields kRunCodes = {{4, 5}, {0, 3}, {1, 3}, {2, 3}, {0, 2}, {2, 3}};

TEST(LhHuffmanDecoder, TheEdgesOfTheBlockLayout) {
  struct Case {
    const char* label;
    LzhMethod method;
    Bytes data;
    std::uint64_t originalSize;
    LzhDecodeResult result;
    Bytes expected;
  };
  const Bytes sixBlanks(6, ' ');
  const std::vector<Case> cases = {
      // A single literal symbol, a match of 6 (symbol 259), and a single
      // position code 0: each command copies the byte before, here the
      // window's start-up blanks; the original size ends the second match.
      {"single-symbol tables", LzhMethod::lh5,
       fields({{2, 16}, {0, 5}, {0, 5}, {0, 9}, {259, 9}, {0, 4}, {0, 4}}), 10, LzhDecodeResult::ok, Bytes(10, ' ')},
      {"a match cut by the original size", LzhMethod::lh7,
       fields({{1, 16}, {0, 5}, {0, 5}, {0, 9}, {259, 9}, {0, 5}, {0, 5}}), 4, LzhDecodeResult::ok, Bytes(4, ' ')},
      // Literal lengths through the run codes: 40 zeros (2, b = 20), 18
      // (1, b = 15), 7 (1, b = 4), then 'A' of length 1; three 'A's.
      {"run codes 1 and 2", LzhMethod::lh5,
       stream({{{3, 16}}, kRunCodes, {{66, 9}, {2, 2}, {20, 9}, {0, 1}, {15, 4}, {0, 1}, {4, 4}, {3, 2}, {0, 4}, {0, 4}, {0, 3}}}),
       3, LzhDecodeResult::ok, toBytes("AAA")},
      {"position count NP accepted", LzhMethod::lh5,
       stream({{{1, 16}, {0, 5}, {0, 5}, {0, 9}, {65, 9}, {14, 4}}, Fields(14, {4, 3})}),
       1, LzhDecodeResult::ok, toBytes("A")},
      {"position count NP + 1 refused", LzhMethod::lh5,
       fields({{1, 16}, {0, 5}, {0, 5}, {0, 9}, {65, 9}, {15, 4}, {0, 16}}), 1, LzhDecodeResult::corrupt, {}},
      {"LHARK's position count 32 accepted, 33 refused", LzhMethod::lhark,
       fields({{1, 16}, {0, 5}, {0, 5}, {0, 9}, {65, 9}, {33, 6}, {0, 16}}), 1, LzhDecodeResult::corrupt, {}},
      {"command count 0 refused", LzhMethod::lh5, fields({{0, 16}, {0, 5}, {0, 5}, {0, 9}, {65, 9}, {0, 4}, {0, 4}}),
       1, LzhDecodeResult::corrupt, {}},
      {"code-length count 20 refused", LzhMethod::lh6, fields({{1, 16}, {20, 5}, {0, 16}}), 1,
       LzhDecodeResult::corrupt, {}},
      {"literal count 511 refused", LzhMethod::lh6, fields({{1, 16}, {0, 5}, {0, 5}, {511, 9}, {0, 16}}), 1,
       LzhDecodeResult::corrupt, {}},
      {"LHARK's literal count 290 refused", LzhMethod::lhark, fields({{1, 16}, {0, 5}, {0, 5}, {290, 9}, {0, 16}}),
       1, LzhDecodeResult::corrupt, {}},
      {"a single literal past the table refused", LzhMethod::lh5,
       fields({{1, 16}, {0, 5}, {0, 5}, {0, 9}, {510, 9}, {0, 4}, {0, 4}}), 1, LzhDecodeResult::corrupt, {}},
      {"a length value of 17 refused", LzhMethod::lh5, fields({{1, 16}, {1, 5}, {7, 3}, {0x3FF, 10}, {0, 8}}), 1,
       LzhDecodeResult::corrupt, {}},
      {"lengths that overflow refused", LzhMethod::lh5,
       fields({{1, 16}, {0, 5}, {0, 5}, {0, 9}, {65, 9}, {3, 4}, {1, 3}, {1, 3}, {1, 3}, {0, 8}}), 1,
       LzhDecodeResult::corrupt, {}},
      // One literal of length 1 (every length code is 3): '0' is 0x00, '1'
      // is no code.
      {"an incomplete code's used pattern", LzhMethod::lh5,
       fields({{1, 16}, {0, 5}, {3, 5}, {1, 9}, {0, 4}, {0, 4}, {0, 1}}), 1, LzhDecodeResult::ok, Bytes{0}},
      {"an incomplete code's unused pattern", LzhMethod::lh5,
       fields({{1, 16}, {0, 5}, {3, 5}, {1, 9}, {0, 4}, {0, 4}, {1, 1}, {0, 16}}), 1, LzhDecodeResult::corrupt, {}},
      {"a block cut inside its tables", LzhMethod::lh5, fields({{1, 16}, {0, 5}}), 1, LzhDecodeResult::endsEarly, {}},
      // LHARK: 'x' ('0') and length symbol 268 ('1': 2 more bits, length
      // 19 + b), position code 5 (1 more bit, p = 6 + b): "x", then 19
      // bytes from 7 back, where 6 blanks and the 'x' repeat.
      {"LHARK's length and position rules", LzhMethod::lhark,
       stream({{{2, 16}}, kRunCodes,
               {{269, 9}, {2, 2}, {100, 9}, {3, 2}, {2, 2}, {127, 9}, {3, 2}, {0, 6}, {5, 6}, {0, 1}, {1, 1}, {0, 2},
                {0, 1}}}),
       20, LzhDecodeResult::ok, toBytes("x      x      x     ")},
      // The longest LHARK match, symbol 288: 514 bytes, no bits.
      {"LHARK's longest match", LzhMethod::lhark,
       fields({{1, 16}, {0, 5}, {0, 5}, {0, 9}, {288, 9}, {0, 6}, {0, 6}}), 600, LzhDecodeResult::endsEarly,
       Bytes(514, ' ')},
  };
  for (const Case& edge : cases) {
    SCOPED_TRACE(edge.label);
    const Decoded decoded = decodeBothWays(edge.method, edge.data, edge.originalSize);
    EXPECT_EQ(decoded.result, edge.result);
    EXPECT_TRUE(sameBytes(edge.expected, decoded.out));
  }
}

// The tests' encoder's streams, in every window and LHARK's rules, of
// prose, machine code, random bytes, long runs and repeats far back (past
// -lh7-'s window, which only -lhx- reaches), in blocks of many sizes:
// both walks give the input back.
TEST(LhHuffmanDecoder, EveryFormatDecodesOurEncodersStreams) {
  const Bytes far = randomBytes(70000, 12);
  Bytes runs;
  for (int i = 0; i < 40; ++i) runs.insert(runs.end(), static_cast<std::size_t>(i * 131 % 700 + 1), static_cast<std::uint8_t>(i % 3));
  const std::vector<std::pair<const char*, Bytes>> inputs = {
      {"prose", bench::variedText(50000, 3)},
      {"machine code", bench::programBinary(40000)},
      {"random", randomBytes(20000, 4)},
      {"runs", runs},
      {"far repeats", concat({far, toBytes("again"), far})},
  };
  const std::vector<std::pair<LzhMethod, codec::LhHuffmanFormat>> formats = {
      {LzhMethod::lh4, codec::kLh4Format}, {LzhMethod::lh5, codec::kLh5Format}, {LzhMethod::lh6, codec::kLh6Format},
      {LzhMethod::lh7, codec::kLh7Format}, {LzhMethod::lhx, codec::kLhxFormat}, {LzhMethod::lhark, codec::kLharkFormat},
  };
  for (const auto& [method, format] : formats) {
    for (const auto& [label, input] : inputs) {
      for (std::size_t block : {std::size_t{65535}, std::size_t{700}, std::size_t{1}}) {
        if (block == 1 && input.size() > 20000) continue;
        SCOPED_TRACE(std::string(codec::lzhMethodName(method)) + " " + label + ", blocks of " + std::to_string(block));
        const Bytes coded = lhHuffmanEncode(input, format, block);
        const Decoded decoded = decodeBothWays(method, coded, input.size());
        EXPECT_EQ(decoded.result, LzhDecodeResult::ok);
        EXPECT_TRUE(sameBytes(input, decoded.out));
      }
    }
  }
}

// -lh1- stops at the original size inside a match, and reads nothing for
// a symbol after it; -lz5- and -lzs- stop inside a group or a match.
TEST(LzhMethods, TheOriginalSizeEndsTheDataWhereverItFalls) {
  const Bytes lh1 = hex({0xF6, 0xC8, 0x00, 0x00});  // 'a', then a match of 7
  const Bytes lz5 = hex({0x01, 0x61, 0xEE, 0xF4});
  const Bytes lzs = hex({0xB0, 0xBF, 0x7A, 0x80});
  for (std::uint64_t size = 0; size <= 8; ++size) {
    SCOPED_TRACE(size);
    for (const auto& [method, data] : {std::pair{LzhMethod::lh1, lh1}, {LzhMethod::lz5, lz5}, {LzhMethod::lzs, lzs}}) {
      const Decoded decoded = decodeBothWays(method, data, size);
      EXPECT_EQ(decoded.result, LzhDecodeResult::ok);
      EXPECT_EQ(decoded.out, Bytes(size, 'a'));
      if (size == 0) {
        EXPECT_EQ(decoded.consumed, 0u);
      }
    }
  }
  // One byte more than the data holds: the next symbol is missing.
  for (const auto& [method, data] : {std::pair{LzhMethod::lh1, lh1}, {LzhMethod::lz5, lz5}, {LzhMethod::lzs, lzs}}) {
    const Decoded decoded = decodeBothWays(method, data, 9);
    EXPECT_EQ(decoded.result, LzhDecodeResult::endsEarly);
    EXPECT_EQ(decoded.out, Bytes(8, 'a'));
  }
}

// The LArc window's start-up content, read before anything is written
// there: a match at each part of the table. A match from just before the
// write position (4,078) runs into the bytes it writes; one from the
// write position itself reads what was there, 4,096 bytes before.
TEST(Lz5Decoder, MatchesReadTheStartUpWindow) {
  struct Case {
    unsigned position;
    Bytes expected;  // the 3 bytes from there
  };
  const std::vector<Case> cases = {
      {0, {0, 0, 0}},          {13 * 65, {65, 65, 65}}, {3328 + 0x41, {0x41, 0x42, 0x43}},
      {3584 + 1, {0xFE, 0xFD, 0xFC}}, {3840, {0, 0, 0}}, {3967, {0, 0x20, 0x20}},
      {4075, {0x20, 0x20, 0x20}}, {4077, {0x20, 0x20, 0x20}}, {4078, {0, 0, 0}}, {4094, {0, 0, 0}},
  };
  for (const Case& match : cases) {
    SCOPED_TRACE(match.position);
    const Bytes data = hex({0x00, static_cast<int>(match.position & 0xFF), static_cast<int>((match.position >> 4) & 0xF0)});
    const Decoded decoded = decodeBothWays(LzhMethod::lz5, data, 3);
    EXPECT_EQ(decoded.result, LzhDecodeResult::ok);
    EXPECT_EQ(decoded.out, match.expected);
  }
}

// The stored methods are a copy of every data byte, whatever the header's
// original size; a directory reads nothing.
TEST(LzhMethods, StoredMethodsCopyAndADirectoryReadsNothing) {
  const Bytes data = toBytes("stored bytes\x1A\x1A");
  for (LzhMethod method : {LzhMethod::lh0, LzhMethod::lz4, LzhMethod::pm0}) {
    SCOPED_TRACE(std::string(codec::lzhMethodName(method)));
    for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{12}, std::uint64_t{14}, std::uint64_t{99}}) {
      const Decoded decoded = decodeBothWays(method, data, size);
      EXPECT_EQ(decoded.result, LzhDecodeResult::ok);
      EXPECT_EQ(decoded.out, data);
    }
  }
  const Decoded directory = decodeBothWays(LzhMethod::lhd, data, 0);
  EXPECT_EQ(directory.result, LzhDecodeResult::ok);
  EXPECT_TRUE(directory.out.empty());
  EXPECT_TRUE(directory.reads.empty());
}

// The fixture rows of the methods decoded here: every member found in its
// archive by the header sizes, matched with its manifest row.
struct FixtureMember {
  std::string origin;  // "lharc113/lh1.lzh GPL-2", for messages
  LzhMethod method;
  LzhMember member;
  std::string verdict;
  std::string sha256;
};

bool decodedHere(LzhMethod method) {
  switch (method) {
    case LzhMethod::lh1:
    case LzhMethod::lh4:
    case LzhMethod::lh5:
    case LzhMethod::lh6:
    case LzhMethod::lh7:
    case LzhMethod::lhark:
    case LzhMethod::lhx:
    case LzhMethod::lz5:
    case LzhMethod::lzs: return true;
    case LzhMethod::lh0:
    case LzhMethod::lh2:
    case LzhMethod::lh3:
    case LzhMethod::lhd:
    case LzhMethod::lz4:
    case LzhMethod::pm0:
    case LzhMethod::pm1:
    case LzhMethod::pm2:
    case LzhMethod::unknown: return false;
  }
  return false;
}

std::vector<FixtureMember> fixtureMembers() {
  const std::string root = std::string(ZOBRIX_SHARED_FIXTURES) + "/lzh/";
  std::map<std::string, std::vector<std::vector<std::string>>> rowsOf;
  for (auto& row : tsvRows(root + "MANIFEST.tsv")) {
    if (row.size() >= 11 && !row[2].empty()) rowsOf[row[0]].push_back(row);
  }
  std::vector<FixtureMember> found;
  for (const auto& [archive, rows] : rowsOf) {
    const std::vector<LzhMember> members = lzhMembers(readFile(root + archive));
    EXPECT_EQ(members.size(), rows.size()) << archive;
    for (std::size_t n = 0; n < std::min(members.size(), rows.size()); ++n) {
      const auto& row = rows[n];
      EXPECT_EQ(members[n].method, row[2]) << archive << " member " << n;
      const LzhMethod method = codec::lharkRule(codec::classifyLzhMethod(members[n].method), members[n].level,
                                                members[n].os);
      if (!decodedHere(method)) continue;
      found.push_back({archive + " " + row[1], method, members[n], row[8], row[10]});
    }
  }
  return found;
}

const std::vector<FixtureMember>& cachedFixtureMembers() {
  static const std::vector<FixtureMember> members = fixtureMembers();
  return members;
}

TEST(LzhFixtures, EveryMemberDecodesToItsManifestAndCrc) {
  const auto& members = cachedFixtureMembers();
  if (members.empty()) GTEST_SKIP() << "the shared fixtures are not here";
  std::map<LzhMethod, int> decoded;
  for (const FixtureMember& fixture : members) {
    SCOPED_TRACE(fixture.origin);
    const LzhMember& member = fixture.member;
    const Decoded both = decodeBothWays(fixture.method, member.data, member.originalSize);
    if (fixture.verdict == "short") {
      EXPECT_EQ(both.result, LzhDecodeResult::endsEarly);
      EXPECT_LT(both.out.size(), member.originalSize);
      continue;
    }
    ASSERT_EQ(fixture.verdict, "ok");
    EXPECT_EQ(both.result, LzhDecodeResult::ok);
    EXPECT_EQ(both.out.size(), member.originalSize);
    EXPECT_EQ(both.crc, member.crc);
    EXPECT_EQ(sha256Hex(both.out), fixture.sha256);
    ++decoded[fixture.method];
  }
  // Each method the fixtures hold, at least once.
  for (LzhMethod method : {LzhMethod::lh1, LzhMethod::lh5, LzhMethod::lh6, LzhMethod::lh7, LzhMethod::lz5,
                           LzhMethod::lzs}) {
    EXPECT_GT(decoded[method], 0) << codec::lzhMethodName(method);
  }
}

// Cut anywhere, a member's data ends early with what came before it, by
// both walks alike.
TEST(LzhFixtures, CutDataEndsEarlyWithWhatCameBefore) {
  const auto& members = cachedFixtureMembers();
  if (members.empty()) GTEST_SKIP() << "the shared fixtures are not here";
  std::map<LzhMethod, int> tried;
  for (const FixtureMember& fixture : members) {
    // Two small members of each method: every cut decodes most of one.
    const bool small = fixture.member.data.size() < 65536;
    if (fixture.verdict != "ok" || fixture.member.data.empty() || !small || tried[fixture.method]++ > 1) continue;
    SCOPED_TRACE(fixture.origin);
    const Bytes& data = fixture.member.data;
    const Decoded whole = decodeLzh(fixture.method, data, fixture.member.originalSize, codec::Walk::fast);
    const std::size_t stride = std::max<std::size_t>(1, data.size() / 24);
    for (std::size_t cut = 0; cut < data.size(); cut += cut < 40 ? 1 : stride) {
      const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
      const Decoded decoded = decodeBothWays(fixture.method, part, fixture.member.originalSize);
      ASSERT_EQ(decoded.result, LzhDecodeResult::endsEarly) << "cut at " << cut;
      ASSERT_TRUE(std::equal(decoded.out.begin(), decoded.out.end(), whole.out.begin())) << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace zobrix::testing
