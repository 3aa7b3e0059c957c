// The cruncher's own rules, beyond its files decoding back: its hashed
// look-up against the reference one, and its codes against those of the
// tests' cruncher, which was written from the format's description on its
// own and keeps the decoder's table by its own code: the same codes, bit
// for bit, also once the table is full and entries are reused.
#include "codec/crunch_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/cruncher.h"
#include "support/encoder_cases.h"

namespace zobrix::testing {
namespace {

// Inputs that fill the code table, so that entries are reused, beside the edge ones.
std::vector<EncoderInput> fillingInputs() {
  Bytes pattern;
  for (int i = 0; i < 200000; ++i) pattern.push_back(static_cast<std::uint8_t>("ab"[i % 2]));
  std::vector<EncoderInput> inputs = encoderEdgeInputs();
  inputs.push_back({"TextFillingTheTable", encoderText(300000, 11)});
  inputs.push_back({"BinaryFillingTheTable", randomBytes(100000, 12)});
  inputs.push_back({"Pattern", pattern});
  return inputs;
}

TEST(CrunchEncoder, HashedLookUpGivesTheReferenceBytes) {
  for (const EncoderInput& input : fillingInputs())
    EXPECT_TRUE(sameBytes(codec::crunchFileReference(input.data, "DATA.TXT"), codec::crunchFile(input.data, "DATA.TXT")))
        << input.name;
}

TEST(CrunchEncoder, WritesTheTestsCrunchersCodesBitForBit) {
  CrunchOptions options;
  options.referenceRevision = 0x24;
  constexpr std::size_t kSpare = 2 + 8 + 1 + 3;  // the tests' cruncher leaves the spare byte 0
  std::size_t reused = 0;
  for (const EncoderInput& input : fillingInputs()) {
    CrunchStats stats;
    Bytes theirs = crunch(input.data, options, &stats);
    theirs[kSpare] = 0x05;
    EXPECT_TRUE(sameBytes(theirs, codec::crunchFile(input.data, "DATA.TXT"))) << input.name;
    reused += stats.reuses;
  }
  EXPECT_GT(reused, 1000u);  // the table-full rule was taken, many times
}

}  // namespace
}  // namespace zobrix::testing
