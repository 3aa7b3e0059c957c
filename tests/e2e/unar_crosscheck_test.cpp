// Our squeezer and our decoder must not be the only judges of each other:
// data squeezed by the test squeezer is packed into a library, extracted
// with E, and extracted again by Debian's unar, run as a black box
// (unar -q -f -D -o DIR LIB.LBR unsqueezes members whose extension has a
// Q in the middle). Original, ours and unar's must be the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/sample_text.h"
#include "support/squeezer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

constexpr const char* kCrossUnar = "/usr/bin/unar";

Bytes crossProse(std::size_t n, std::uint32_t seed) {
  static const WordTextShape kShape{{"member", "library", "the", "of", "squeezed", "record", "CP/M", "a", "file", "to",
                                     "DONE.", "directory", "and", "in", "is", "\tTAB", "1986", "Zandrovik"},
                                    72,
                                    9};
  return wordText(kShape, n, seed);
}

Bytes crossLongRuns() {
  return concat({Bytes(5000, ' '), toBytes("x"), Bytes(255, 'a'), Bytes(256, 'b'), Bytes(257, 'c'), Bytes(1000, 0x00),
                 Bytes(3, 0x1A), Bytes(2, 'd'), Bytes(700, 0xFF), Bytes(100, '\n')});
}

Bytes crossRunsOf0x90() {
  return concat({{0x90},
                 toBytes("a"),
                 Bytes(2, 0x90),
                 toBytes("bb"),
                 Bytes(3, 0x90),
                 Bytes(600, 0x90),
                 Bytes(10, 'c'),
                 {0x90, 0x00, 0x90, 0x03, 0x90},
                 Bytes(4, 'd'),
                 {0x90},
                 Bytes(4, 'd')});
}

Bytes crossEveryByteValue() {
  Bytes bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(255 - i));
  for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), 3, static_cast<std::uint8_t>(i));
  return bytes;
}

// Counts that grow like Fibonacci numbers make the longest codes, which the
// squeezer has to cut down to 16 bits.
Bytes crossSkewed() {
  Bytes bytes;
  std::uint32_t a = 1, b = 1;
  for (int symbol = 0; symbol < 22; ++symbol) {
    bytes.insert(bytes.end(), a, static_cast<std::uint8_t>('A' + symbol));
    const std::uint32_t c = a + b;
    a = b;
    b = c;
  }
  std::mt19937 gen(42);
  std::shuffle(bytes.begin(), bytes.end(), gen);
  return bytes;
}

struct CrossCase {
  const char* name;
  std::function<Bytes()> data;
};

void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.name; }

class UnarCrossCheck : public ::testing::TestWithParam<CrossCase> {
 protected:
  void SetUp() override {
    if (access(kCrossUnar, X_OK) != 0) GTEST_SKIP() << kCrossUnar << " is not installed";
  }
};

TEST_P(UnarCrossCheck, ExtractAndUnarGiveBackTheOriginal) {
  const Bytes data = GetParam().data();
  TempDir dir;
  dir.write("TEST.LBR", LbrWriter().member("CASE.TQT", squeeze(data, "CASE.TXT")).build());

  const RunResult ours = runProgram(zobrixExe(), {"TEST"}, toBytes("E\r"), dir.path(), {{"ZOBRIX_DRIVE_A", ""}});
  ASSERT_TRUE(ours.exitedNormally() && ours.exitStatus == 0) << ours;
  ASSERT_NE(bytesToString(ours.out).find(kUnsqueezing + "CASE.TXT\r\n\r\n" + kDone), std::string::npos) << ours;
  ASSERT_TRUE(dir.exists("CASE.TXT")) << ours;
  const Bytes ourBytes = dir.read("CASE.TXT");

  const RunResult unar = runProgram(kCrossUnar, {"-q", "-f", "-D", "-o", "unar", "TEST.LBR"}, {}, dir.path());
  ASSERT_TRUE(unar.exitedNormally() && unar.exitStatus == 0) << unar;
  ASSERT_EQ(dir.entries("unar"), std::vector<std::string>{"CASE.TXT"});
  const Bytes unarBytes = dir.read("unar/CASE.TXT");

  EXPECT_TRUE(sameBytes(data, unarBytes)) << "unar against the original";
  EXPECT_TRUE(sameBytes(data, ourBytes)) << "E against the original";
  EXPECT_TRUE(sameBytes(unarBytes, ourBytes)) << "E against unar";
}

const CrossCase kCrossCases[] = {
    {"Empty", [] { return Bytes{}; }},
    {"ShortText",
     [] {
       return crlfText({"Hello, library.", "", "\tIndented line."});
     }},
    {"Text", [] { return crossProse(20000, 3); }},
    {"Binary", [] { return randomBytes(50000, 9); }},
    {"LongRuns", crossLongRuns},
    {"RunsOf0x90", crossRunsOf0x90},
    {"EveryByteValue", crossEveryByteValue},
    {"LongestCodes", crossSkewed},
    {"Text200K", [] { return crossProse(200 * 1024, 11); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnarCrossCheck, ::testing::ValuesIn(kCrossCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zobrix::testing
