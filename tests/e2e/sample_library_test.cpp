// The bundled sample library: the committed file is what its generator
// writes, and it shows what it promises (a text long enough to page, a
// squeezed text that unsqueezes under its stored name).
#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"
#include "support/process_runner.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

const std::string kSample = std::string(ZOBRIX_SOURCE_DIR) + "/examples/SAMPLE.LBR";

TEST(SampleLibrary, IsWhatItsGeneratorWrites) {
  TempDir dir;
  RunResult made = runProgram(ZOBRIX_MAKE_SAMPLE_EXE, {dir.file("SAMPLE.LBR")}, {}, dir.path());
  ASSERT_EQ(0, made.exitStatus) << made;
  EXPECT_TRUE(sameBytes(readFile(kSample), dir.read("SAMPLE.LBR")));
}

TEST(SampleLibrary, PagesItsLongTextAndUnsqueezesItsNotes) {
  TempDir dir;
  dir.write("SAMPLE.LBR", readFile(kSample));
  // Skip README.TXT, page LONG.TXT and stop at its first pause, skip LONG.TXT
  // when it comes again, extract NOTES.TQT here, then leave.
  RunResult run = runProgram(zobrixExe(), {"SAMPLE"}, toBytes(" P\x18 E\rX"), dir.path());
  ASSERT_EQ(0, run.exitStatus) << run;
  std::string out = bytesToString(run.out);
  EXPECT_NE(std::string::npos, out.find(kPagingNotice));
  EXPECT_NE(std::string::npos, out.find(kUnsqueezing + "NOTES.TXT\r\n\r\n" + kDone));
  ASSERT_TRUE(dir.exists("NOTES.TXT"));
  EXPECT_EQ(30u, countLineFeeds(dir.read("NOTES.TXT")));
}

}  // namespace
}  // namespace zobrix::testing
