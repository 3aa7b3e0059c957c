// The tests' squeezer is only worth trusting if an independent decoder reads
// its output back. Debian's unar serves as that decoder, run as a black box:
//
//   unar -q -f -D -o OUT FILE.TQT   writes OUT/<stored name>; it checks the
//                                   header's checksum and exits 1 on a mismatch.
//   unar -q -f -D -o OUT LIB.LBR    writes every active member to OUT; it
//                                   unsqueezes members whose extension has Q
//                                   in the middle, and checks the entries' CRCs.
//
// unar (1.10.1) reads ahead past the byte that holds the end of the
// end-of-data code: on many exact files, among them every one whose codes fit
// in one byte, it stops with "Attempted to read more data than was
// available", while the same files with one more byte, of any value, come out
// right. Inside a library the record padding usually supplies that byte. So a
// standalone file gets one byte 0xFF appended before unar sees it:
// a squeezer that lost its last byte would have its final codes read from
// 1-bits, not from the zero padding it should have written. The exact bytes of
// the smallest members are pinned by the layout tests below.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

constexpr const char* kUnar = "/usr/bin/unar";

struct Layout {
  std::string storedName;
  uint16_t checksum = 0;
  SqNodes nodes;
  Bytes coded;
};

uint16_t wordAt(const Bytes& b, std::size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// Splits a squeezed file into its fields; at() throws on a short file.
Layout parseLayout(const Bytes& sq) {
  Layout l;
  EXPECT_EQ(wordAt(sq, 0), 0xFF76) << "squeezed mark";
  l.checksum = wordAt(sq, 2);
  std::size_t at = 4;
  while (sq.at(at) != 0) l.storedName += static_cast<char>(sq[at++]);
  const uint16_t count = wordAt(sq, at + 1);
  at += 3;
  for (uint16_t i = 0; i < count; ++i, at += 4) {
    l.nodes.push_back({static_cast<int16_t>(wordAt(sq, at)), static_cast<int16_t>(wordAt(sq, at + 2))});
  }
  l.coded.assign(sq.begin() + static_cast<std::ptrdiff_t>(at), sq.end());
  return l;
}

// The longest path from node 0 to a leaf; -1 when a child leaves the table
// or the walk goes deeper than any tree of 257 leaves can.
int longestCode(const SqNodes& nodes) {
  std::function<int(int16_t, int)> walk = [&](int16_t child, int depth) -> int {
    if (child < 0) return depth;
    if (static_cast<std::size_t>(child) >= nodes.size() || depth > 257) return -1;
    const int zero = walk(nodes[static_cast<std::size_t>(child)].first, depth + 1);
    const int one = walk(nodes[static_cast<std::size_t>(child)].second, depth + 1);
    return zero < 0 || one < 0 ? -1 : std::max(zero, one);
  };
  return walk(0, 0);
}

class UnarOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kUnar, X_OK) != 0) GTEST_SKIP() << kUnar << " is not installed (apt-get install unar)";
  }

  // Runs unar on file in dir; returns what it wrote, by name.
  std::vector<std::pair<std::string, Bytes>> extract(const std::string& file) {
    const RunResult r = runProgram(kUnar, {"-q", "-f", "-D", "-o", "out", file}, {}, dir_.path());
    EXPECT_TRUE(r.exitedNormally() && r.exitStatus == 0) << "unar " << file << ": " << r;
    std::vector<std::pair<std::string, Bytes>> files;
    if (!dir_.exists("out")) return files;
    for (const std::string& name : dir_.entries("out")) {
      files.emplace_back(name, readFile(dir_.file("out/" + name)));
    }
    return files;
  }

  // Squeezes data, has unar unsqueeze it, and compares with the original.
  void expectRoundTrip(const Bytes& data) {
    const std::string storedName = "CASE.TXT";
    Bytes sq = squeeze(data, storedName);
    sq.push_back(0xFF);  // unar's read-ahead, see the top of the file
    dir_.write("CASE.TQT", sq);
    const auto files = extract("CASE.TQT");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, storedName);
    EXPECT_TRUE(sameBytes(data, files[0].second));
  }

  TempDir dir_;
};

Bytes repeated(std::size_t n, uint8_t b) { return Bytes(n, b); }

Bytes proseText(std::size_t n, uint32_t seed) {
  static const char* const kWords[] = {"the", "library", "member", "record", "squeezed", "directory",
                                       "of", "a", "and", "file", "to", "CP/M", "is", "in", "data"};
  std::mt19937 gen(seed);
  Bytes text;
  std::size_t column = 0;
  while (text.size() < n) {
    if (gen() % 40 == 0) {
      const Bytes rule = toBytes("\r\n" + std::string(70, '-') + "\r\n");
      text.insert(text.end(), rule.begin(), rule.end());
      column = 0;
      continue;
    }
    const std::string word = kWords[gen() % std::size(kWords)];
    if (column + word.size() > 70) {
      text.push_back('\r');
      text.push_back('\n');
      column = 0;
    } else if (column > 0) {
      text.push_back(' ');
      ++column;
    }
    text.insert(text.end(), word.begin(), word.end());
    column += word.size();
  }
  text.resize(n);
  return text;
}

// Symbol counts growing like Fibonacci numbers give a Huffman tree one
// level deeper per symbol. No byte appears three times in a row, so the
// repeat layer leaves the counts alone.
Bytes skewedData(int symbols) {
  std::vector<uint32_t> left;
  uint32_t a = 1, b = 2;
  for (int i = 0; i < symbols; ++i) {
    left.push_back(a);
    const uint32_t c = a + b;
    a = b;
    b = c;
  }
  Bytes data;
  for (;;) {
    const bool pair = data.size() >= 2 && data[data.size() - 1] == data[data.size() - 2];
    int pick = -1;
    for (int s = 0; s < symbols; ++s) {
      if (left[s] == 0 || (pair && data.back() == 'A' + s)) continue;
      if (pick < 0 || left[s] > left[pick]) pick = s;
    }
    if (pick < 0) {
      for (int s = 0; s < symbols; ++s) {
        if (left[s] != 0) pick = s;
      }
      if (pick < 0) return data;
    }
    data.push_back(static_cast<uint8_t>('A' + pick));
    --left[pick];
  }
}

TEST(SqueezedLayout, EmptyDataIsOneNodeEndingAtTheFirstBit) {
  EXPECT_TRUE(sameBytes(
      Bytes{0x76, 0xFF, 0x00, 0x00, 'E', 0x00, 0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFE, 0x00},
      squeeze({}, "E")));
}

TEST(SqueezedLayout, OneByteGivesChecksumLeafAndEndCodeLowBitFirst) {
  // Node 0 = (leaf 'A' = -66 = 0xFFBE, end of data = 0xFEFF); codes "0" then "1".
  EXPECT_TRUE(sameBytes(Bytes{0x76, 0xFF, 0x41, 0x00, 'A', '.', 'T', 'X', 'T', 0x00, 0x01, 0x00, 0xBE,
                              0xFF, 0xFF, 0xFE, 0x02},
                        squeeze(toBytes("A"), "A.TXT")));
}

TEST(SqueezedLayout, HandMadeMemberIsLaidOutAsGiven) {
  const Bytes sq = squeezedMember("X", {{1, 2}, {sqLeaf('A'), sqLeaf(0x90)}, {sqLeaf(4), kSqEndOfDataChild}},
                                  packBits("00 01 10 11"), 0x1234);
  EXPECT_TRUE(sameBytes(Bytes{0x76, 0xFF, 0x34, 0x12, 'X', 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0xBE,
                              0xFF, 0x6F, 0xFF, 0xFB, 0xFF, 0xFF, 0xFE, 0xD8},
                        sq));
}

TEST(SqueezedLayout, RepeatLayerWritesRunsAsCountsAndEscapes0x90) {
  struct Case {
    Bytes in;
    Bytes out;
  };
  const Case cases[] = {
      {toBytes("aab"), toBytes("aab")},
      {toBytes("aaab"), {'a', 0x90, 3, 'b'}},
      {repeated(255, 'x'), {'x', 0x90, 255}},
      {repeated(256, 'x'), {'x', 0x90, 255, 'x'}},
      {repeated(258, 'x'), {'x', 0x90, 255, 'x', 0x90, 3}},
      {{0x90}, {0x90, 0x00}},
      {repeated(3, 0x90), {0x90, 0, 0x90, 0, 0x90, 0}},
      {{'a', 0x90, 'a', 'a', 'a'}, {'a', 0x90, 0, 'a', 0x90, 3}},
  };
  for (const Case& c : cases) EXPECT_TRUE(sameBytes(c.out, repeatEncode(c.in))) << escaped(c.in);
}

TEST(SqueezedLayout, SkewedCountsAreLimitedTo16BitCodes) {
  const Bytes data = skewedData(20);
  const auto counts = sqFrequencies(repeatEncode(data));
  ASSERT_GT(buildSqTree(counts, 1000).depth(), kSqMaxCodeLength) << "the data must need the limit";
  const Layout l = parseLayout(squeeze(data, "SKEW.TXT"));
  const int longest = longestCode(l.nodes);
  EXPECT_GT(longest, 0);
  EXPECT_LE(longest, kSqMaxCodeLength);
}

TEST(SqueezedLayout, SameInputGivesSameBytes) {
  const Bytes data = proseText(5000, 7);
  EXPECT_EQ(squeeze(data, "P.TXT"), squeeze(data, "P.TXT"));
}

struct RoundTripCase {
  const char* name;
  std::function<Bytes()> data;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class SqueezeRoundTrip : public UnarOracle, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(SqueezeRoundTrip, UnarGivesBackTheOriginal) { expectRoundTrip(GetParam().data()); }

Bytes allByteValues() {
  Bytes b;
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
  for (int i = 255; i >= 0; --i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

Bytes longRuns() {
  return concat({repeated(1000, 'x'), toBytes("-"), repeated(254, 0), repeated(255, 1), repeated(256, 2),
                 repeated(257, 3), repeated(510, 4), repeated(511, 5), repeated(3, 6), repeated(2, 7),
                 repeated(300, 0xFF)});
}

Bytes many0x90() {
  return concat({{0x90}, toBytes("ab"), repeated(2, 0x90), toBytes("c"), repeated(3, 0x90), repeated(300, 0x90),
                 repeated(5, 'A'), {0x90}, repeated(5, 'A'), {0x90, 'B', 0x90, 0x00, 0x90, 0x03}});
}

const RoundTripCase kRoundTrips[] = {
    {"Empty", [] { return Bytes{}; }},
    {"OneByte", [] { return toBytes("Z"); }},
    {"OneZeroByte", [] { return Bytes{0x00}; }},
    {"AllByteValues", allByteValues},
    {"LongRuns", longRuns},
    {"Many0x90", many0x90},
    {"Text100K", [] { return proseText(100 * 1024, 1); }},
    {"Random100K", [] { return randomBytes(100 * 1024, 20240601); }},
    {"Skewed", [] { return skewedData(20); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SqueezeRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnarOracle, LibraryOfTheWriterGivesEveryActiveMember) {
  const Bytes text = crlfText({"plain text", "second line"});
  const Bytes notes = proseText(3000, 3);
  const Bytes binary = randomBytes(300, 5);
  dir_.write("LIB.LBR", LbrWriter()
                            .member("PLAIN.TXT", text)
                            .deleted("GONE.TXT", toBytes("deleted member"))
                            .member("NOTES.TQT", squeeze(notes, "NOTES.TXT"))
                            .member("EMPTY.TQT", squeeze({}, "EMPTY.TXT"))
                            .member("DATA.BIN", binary, 0x00)
                            .build());
  const auto files = extract("LIB.LBR");
  ASSERT_EQ(files.size(), 4u);
  // Plain members come out as whole records, the padding included.
  Bytes paddedText = text;
  paddedText.resize(kLbrRecordSize, kCpmEof);
  Bytes paddedBinary = binary;
  paddedBinary.resize(3 * kLbrRecordSize, 0x00);
  EXPECT_EQ(files[0].first, "DATA.BIN");
  EXPECT_TRUE(sameBytes(paddedBinary, files[0].second));
  EXPECT_EQ(files[1].first, "EMPTY.TXT");
  EXPECT_TRUE(files[1].second.empty());
  EXPECT_EQ(files[2].first, "NOTES.TXT");
  EXPECT_TRUE(sameBytes(notes, files[2].second));
  EXPECT_EQ(files[3].first, "PLAIN.TXT");
  EXPECT_TRUE(sameBytes(paddedText, files[3].second));
}

}  // namespace
}  // namespace zobrix::testing
