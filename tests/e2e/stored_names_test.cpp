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
    {"a wildcard", "A*B.TXT", "", ""},
    {"DEL", "DEL\x7F.TXT", "", ""},
    {"a leading period", ".A.TXT", "", ""},
    {"a control byte", "BEL\x07.TXT", "", ""},
    // Bit 7: the walk shows a byte of code page 437, -x clears it.
    {"bit 7 set", "H\xC9.TXT", "H\xE2\x95\x94.TXT", "HI.TXT"},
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

// Directory names of stored members: E writes under the entry's name as DOS
// would, refusing a path; -x cuts it at the last separator as it cuts a
// stored name.
struct DirectoryNameCase {
  const char* why;
  std::string field;    // the 11 name bytes of the entry
  std::string walk;     // "" when refused
  std::string extract;  // "" when refused
};

void PrintTo(const DirectoryNameCase& c, std::ostream* os) { *os << c.why; }

const DirectoryNameCase kDirectoryNames[] = {
    {"a plain name", "PLAIN   TXT", "PLAIN.TXT", "PLAIN.TXT"},
    {"a date as a name", "02/14/85   ", "", "85"},
    {"a wildcard", "A*B     TXT", "", ""},
    {"DEL", "DEL\x7F    TXT", "", ""},
    {"blanks before the extension", "        TXT", "", ""},
};

class DirectoryNames : public ::testing::TestWithParam<DirectoryNameCase> {};

TEST_P(DirectoryNames, EachFrontEndGivesItsFileName) {
  const DirectoryNameCase& c = GetParam();
  LbrWriter writer;
  writer.entry(LbrEntry::fields(c.field, writer.appendRecords(crlfText({"data"})), 1));
  const Bytes library = writer.build();

  TempDir walkDir;
  walkDir.write("NAMES.LBR", library);
  RunResult walk = runProgram(zobrixExe(), {"NAMES"}, toBytes("E\rX"), walkDir.path());
  Names expected{"NAMES.LBR"};
  if (!c.walk.empty()) expected.push_back(c.walk);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(walkDir.entries(), expected) << walk;

  TempDir extractDir;
  extractDir.write("NAMES.LBR", library);
  RunResult extract = runProgram(zobrixExe(), {"-x", "-d", "out", "NAMES.LBR"}, {}, extractDir.path());
  EXPECT_EQ(extractDir.entries("out"), c.extract.empty() ? Names{} : Names{c.extract}) << extract;
  EXPECT_EQ(extract.exitStatus, c.extract.empty() ? 1 : 0) << extract;
}

INSTANTIATE_TEST_SUITE_P(Table, DirectoryNames, ::testing::ValuesIn(kDirectoryNames));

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
