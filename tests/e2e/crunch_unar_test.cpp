// The tests' cruncher and the CrunchDecoder must not only agree with each
// other: Debian's unar, run as a black box, decodes what the cruncher
// writes, in every state of the code table, and agrees with the decoder on
// the real crunch 2.x files (unar is right on those). For 1.x unar mishandles
// a code that is not yet defined, so it is only asked about 1.x streams
// without one.
//
//   unar -q -f -D -o OUT FILE.TZT   writes OUT/<stored name>, checking the checksum.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codec/crunch_decoder.h"
#include "codec/lz_header.h"
#include "support/collecting_sink.h"
#include "support/bytes.h"
#include "support/codec_fixtures.h"
#include "support/cruncher.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

constexpr const char* kCrunchUnar = "/usr/bin/unar";

class CrunchUnar : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kCrunchUnar, X_OK) != 0) GTEST_SKIP() << kCrunchUnar << " is not installed (apt-get install unar)";
  }

  // unar's output for a crunched file written as `name`: the one file it wrote.
  Bytes unarDecode(const Bytes& file, const std::string& name, const std::string& expectedName) {
    dir_.write(name, file);
    const std::string out = "out-" + name;
    const RunResult r = runProgram(kCrunchUnar, {"-q", "-f", "-D", "-o", out, name}, {}, dir_.path());
    EXPECT_TRUE(r.exitedNormally() && r.exitStatus == 0) << "unar " << name << ": " << r;
    if (!dir_.exists(out)) return {};
    const std::vector<std::string> files = dir_.entries(out);
    EXPECT_EQ(files, std::vector<std::string>{expectedName});
    return files.size() == 1 ? dir_.read(out + "/" + files[0]) : Bytes{};
  }

  TempDir dir_;
};

Bytes textLike(std::size_t n, std::uint32_t seed) {
  static const char kLetters[] = "etaoin shrdlu\r\nETAOIN,.0123";
  std::mt19937 gen(seed);
  Bytes data;
  while (data.size() < n) {
    const std::size_t word = 1 + gen() % 9;
    for (std::size_t i = 0; i < word && data.size() < n; ++i)
      data.push_back(static_cast<std::uint8_t>(kLetters[gen() % (sizeof kLetters - 1)]));
    if (gen() % 50 == 0) data.insert(data.end(), 3 + gen() % 300, static_cast<std::uint8_t>(gen()));
  }
  return data;
}

TEST_F(CrunchUnar, DecodesTheCruncherInEveryStateOfTheTable) {
  struct Case {
    const char* name;
    Bytes data;
    CrunchOptions options;
  };
  Bytes pattern;
  for (int i = 0; i < 200000; ++i) pattern.push_back(static_cast<std::uint8_t>("ab"[i % 2]));
  const Case cases[] = {
      {"Empty", {}, {}},
      {"TextReusingEntries", textLike(300000, 1), {}},
      {"RandomReusingEntries", randomBytes(100000, 2), {}},
      // A code counts as used before the search for the entry its new
      // string takes; the other order decodes this one to other bytes.
      {"RandomWhereTheOrderOfReuseMatters", randomBytes(100000, 4), {}},
      {"Pattern", pattern, {}},
      {"ResetWhenFull", textLike(200000, 3), resetWhenFullOptions()},
      {"ResetEvery1000Codes", textLike(100000, 4), resetEveryOptions(1000)},
      {"OnlyDefinedCodes", textLike(100000, 5), definedOnlyOptions()},
      {"FillerCodes", textLike(100000, 6), fillerEveryOptions(5)},
      {"OldOnlyDefinedCodes", textLike(200000, 7), oldDefinedOnlyOptions()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = crunch(c.data, c.options);
    EXPECT_TRUE(sameBytes(c.data, unarDecode(file, std::string(c.name) + ".TZT", "DATA.TXT")));
  }
}

TEST_F(CrunchUnar, AgreesWithTheDecoderOnRealSecondGenerationFiles) {
  std::vector<DecodedFixture> fixtures = decodedFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  int checked = 0;
  for (const DecodedFixture& fixture : fixtures) {
    if (fixture.method != "crunched-2" || !fixture.member.empty()) continue;
    SCOPED_TRACE(fixture.origin);
    const Bytes input = fixtureInput(fixture);
    codec::MemorySource source{input.data() + 2, input.data() + input.size()};
    codec::LzHeader header;
    ASSERT_EQ(codec::readLzHeader(codec::Family::crunched, source, header), codec::HeaderRead::complete);
    CollectingSink ours;
    auto decoder = std::make_unique<codec::CrunchDecoder>();
    ASSERT_EQ(decoder->run(header.method(), header.checksumPresent(), source, ours), codec::Ending::ok);
    EXPECT_TRUE(sameBytes(unarDecode(input, "REAL" + std::to_string(checked) + ".TZT", fixture.name), ours.out));
    ++checked;
  }
  EXPECT_GE(checked, 4);
}

}  // namespace
}  // namespace zobrix::testing
