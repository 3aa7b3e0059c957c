// The product encoders' files, read by Debian's unar as a black box (it is
// right on every squeezed, crunched 2.x and CrLZH file FORMATS' corpus
// holds): each input comes back as it was, under the stored name, with
// unar's own checksum test passed.
//
//   unar -q -f -D -o OUT FILE.TQT   writes OUT/<stored name>.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/bytes.h"
#include "support/encoder_cases.h"
#include "support/process_runner.h"

namespace zobrix::testing {

namespace {

constexpr const char* kUnar = "/usr/bin/unar";

class EncoderUnar : public ::testing::TestWithParam<std::tuple<ProductEncoder, EncoderInput>> {};

TEST_P(EncoderUnar, GivesBackTheOriginalBytes) {
  if (access(kUnar, X_OK) != 0) GTEST_SKIP() << kUnar << " is not installed (apt-get install unar)";
  const auto& [encoder, input] = GetParam();
  const std::string fileName = std::string("DATA.B") + encoder.middleLetter + "N";
  TempDir dir;
  dir.write(fileName, encoder.encode(input.data, "DATA.BIN"));
  const RunResult unar = runProgram(kUnar, {"-q", "-f", "-D", "-o", "out", fileName}, {}, dir.path());
  EXPECT_TRUE(unar.exitedNormally() && unar.exitStatus == 0) << describe(unar);
  ASSERT_EQ(dir.entries("out"), std::vector<std::string>{"DATA.BIN"}) << describe(unar);
  EXPECT_TRUE(sameBytes(input.data, dir.read("out/DATA.BIN")));
}

INSTANTIATE_TEST_SUITE_P(Edges, EncoderUnar,
                         ::testing::Combine(::testing::ValuesIn(productEncoders()),
                                            ::testing::ValuesIn(encoderEdgeInputs())),
                         encoderCaseName);
INSTANTIATE_TEST_SUITE_P(Big, EncoderUnar,
                         ::testing::Combine(::testing::ValuesIn(productEncoders()),
                                            ::testing::ValuesIn(encoderBigInputs())),
                         encoderCaseName);

}  // namespace
}  // namespace zobrix::testing
