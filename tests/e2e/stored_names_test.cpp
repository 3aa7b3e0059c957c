// The file name each front end gives a stored name, side by side: the
// walk's E (into drive A:) and -x (into its folder), on one table, so that
// every difference between the two is visible, and none is by accident.
// Names stored in squeezed members, and directory names of stored members.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using Names = std::vector<std::string>;

struct StoredNameCase {
  const char* why;
  std::string stored;   // the name stored in a squeezed member
  std::string walk;     // the file E makes; "" when it says "Error making output file"
  std::string extract;  // the file -x makes; "" when it reports the member not extracted
};

void PrintTo(const StoredNameCase& c, std::ostream* os) { *os << c.why; }

const std::string kLongPrefix(250, 'x');

// Whatever stands before the last path separator only names folders, which
// neither front end makes; a name is used whole up to 4,096 bytes and
// refused beyond.
const StoredNameCase kStoredNames[] = {
    {"a plain name", "SAGE.DOC", "SAGE.DOC", "SAGE.DOC"},
    {"a directory part", "ZEX/SAGE.DOC", "SAGE.DOC", "SAGE.DOC"},
    {"a drive and backslashes", "A:\\DOS\\BACK.TXT", "BACK.TXT", "BACK.TXT"},
    {"a long path past the first 256 bytes", kLongPrefix + "/../y.txt", "y.txt", "y.txt"},
    {"a name of exactly 4,096 bytes", std::string(4090, 'x') + "/A.TXT", "A.TXT", "A.TXT"},
    {"a name of 4,097 bytes", std::string(4091, 'x') + "/A.TXT", "", ""},
};

class StoredNames : public ::testing::TestWithParam<StoredNameCase> {};

TEST_P(StoredNames, EachFrontEndGivesItsFileName) {
  const StoredNameCase& c = GetParam();
  const Bytes text = crlfText({"data"});
  const Bytes library = LbrWriter().member("NAME.TQT", squeeze(text, c.stored)).build();

  TempDir walkDir;
  walkDir.write("NAMES.LBR", library);
  RunResult walk = runProgram(zobrixExe(), {"NAMES"}, toBytes("E\rX"), walkDir.path());
  EXPECT_TRUE(walk.exitedNormally()) << walk;
  Names walked = walkDir.entries();
  if (c.walk.empty()) {
    EXPECT_EQ(walked, Names{"NAMES.LBR"});
    EXPECT_NE(bytesToString(walk.out).find("Error making output file"), std::string::npos) << walk;
  } else {
    Names expected{"NAMES.LBR", c.walk};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(walked, expected) << walk;
    EXPECT_TRUE(sameBytes(text, walkDir.read(c.walk)));
  }

  TempDir extractDir;
  extractDir.write("NAMES.LBR", library);
  RunResult extract = runProgram(zobrixExe(), {"-x", "-d", "out", "NAMES.LBR"}, {}, extractDir.path());
  if (c.extract.empty()) {
    EXPECT_EQ(extract.exitStatus, 1) << extract;
    EXPECT_TRUE(extractDir.entries("out").empty());
    EXPECT_NE(extract.err.find("zobrix: NAMES.LBR: NAME.TQT: not extracted: "), std::string::npos) << extract;
  } else {
    EXPECT_EQ(extract.exitStatus, 0) << extract;
    EXPECT_EQ(extractDir.entries("out"), Names{c.extract});
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StoredNames, ::testing::ValuesIn(kStoredNames));

TEST(StoredNames, ANameTooLongForItsBoundSaysSo) {
  TempDir dir;
  dir.write("LONG.LBR",
            LbrWriter().member("LONG.TQT", squeeze(crlfText({"data"}), std::string(5000, 'n') + ".TXT")).build());
  RunResult run = runProgram(zobrixExe(), {"-x", "LONG.LBR"}, {}, dir.path());
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err, "zobrix: LONG.LBR: LONG.TQT: not extracted: its stored name is longer than 4096 bytes\n");
}

}  // namespace
}  // namespace zobrix::testing
