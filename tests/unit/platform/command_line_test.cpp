// The command line: the first argument parsed into a file control
// block by the rules of DOS function 29h, the command tail, and the Linux
// additions (a directory path, a long name to fall back on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "support/bytes.h"

namespace zobrix::testing {
namespace {

std::string nameOf(const Fcb& fcb) { return std::string(fcb.name.begin(), fcb.name.end()); }
std::string extensionOf(const Fcb& fcb) { return std::string(fcb.extension.begin(), fcb.extension.end()); }

struct ParseCase {
  const char* argument;
  int drive;
  const char* name;       // eight bytes
  const char* extension;  // three bytes
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << escaped(std::string_view(c.argument)) << '"'; }

class ParseFileName : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFileName, FillsDriveNameAndExtension) {
  const ParseCase& c = GetParam();
  Fcb fcb = parseFileName(c.argument);
  EXPECT_EQ(fcb.drive, c.drive);
  EXPECT_EQ(nameOf(fcb), c.name);
  EXPECT_EQ(extensionOf(fcb), c.extension);
  EXPECT_EQ(fcb.randomRecord, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseFileName,
    ::testing::Values(
        // A bare drive leaves the name blank (opening the library then takes any name).
        ParseCase{"D:", 4, "        ", "   "},
        ParseCase{"d:", 4, "        ", "   "},
        ParseCase{"A:", 1, "        ", "   "},
        ParseCase{"P:", 16, "        ", "   "},
        // Plain names, with and without a drive.
        ParseCase{"FOO", 0, "FOO     ", "   "},
        ParseCase{"FOO.LBR", 0, "FOO     ", "LBR"},
        ParseCase{"B:FOO.LBR", 2, "FOO     ", "LBR"},
        ParseCase{"ABCDEFGH.LBR", 0, "ABCDEFGH", "LBR"},
        // Another extension is kept in the FCB (opening the library replaces it).
        ParseCase{"NAME.ARC", 0, "NAME    ", "ARC"},
        ParseCase{"FOO.", 0, "FOO     ", "   "},
        // "*" fills the rest of its field with "?".
        ParseCase{"*", 0, "????????", "   "},
        ParseCase{"A*", 0, "A???????", "   "},
        ParseCase{"ABCDEFG*", 0, "ABCDEFG?", "   "},
        ParseCase{"A*.LBR", 0, "A???????", "LBR"},
        ParseCase{"*.*", 0, "????????", "???"},
        ParseCase{"FOO.L*", 0, "FOO     ", "L??"},
        ParseCase{"D:*", 4, "????????", "   "},
        // "?" is kept as it stands.
        ParseCase{"?", 0, "?       ", "   "},
        ParseCase{"F?O", 0, "F?O     ", "   "},
        ParseCase{"????????.LBR", 0, "????????", "LBR"},
        ParseCase{"FOO.L?R", 0, "FOO     ", "L?R"},
        // Characters beyond a field's width are skipped.
        ParseCase{"VERYLONGNAME", 0, "VERYLONG", "   "},
        ParseCase{"ABCDEFGHIJ.ARC", 0, "ABCDEFGH", "ARC"},
        ParseCase{"FOO.LBRX", 0, "FOO     ", "LBR"},
        ParseCase{"my-archive.lbr", 0, "MY-ARCHI", "LBR"},
        // Lower case is upper-cased.
        ParseCase{"foo.lbr", 0, "FOO     ", "LBR"},
        ParseCase{"b:MiXeD.LbR", 2, "MIXED   ", "LBR"},
        // Leading blanks (and tabs) are skipped.
        ParseCase{"   FOO.LBR", 0, "FOO     ", "LBR"},
        ParseCase{" \t B:FOO", 2, "FOO     ", "   "},
        // Nothing, or only blanks: no drive, the name all blanks.
        ParseCase{"", 0, "        ", "   "},
        ParseCase{"   ", 0, "        ", "   "}));

// The command tail: a length byte, the text after the program's name, CR.

TEST(CommandTail, NoArgumentsGiveLengthZero) {
  ProgramSegmentPrefix psp = buildProgramSegmentPrefix({});
  EXPECT_EQ(psp.commandTail[0], 0);
  EXPECT_EQ(psp.commandTail[1], 0x0D);
  EXPECT_EQ(nameOf(psp.firstArgument), "        ");
  EXPECT_EQ(psp.firstArgument.drive, 0);
}

TEST(CommandTail, HoldsTheLengthTheTextAndACarriageReturn) {
  ProgramSegmentPrefix psp = buildProgramSegmentPrefix({"FOO.LBR"});
  const Bytes expected = toBytes("\x08 FOO.LBR\r");
  Bytes actual(psp.commandTail.begin(), psp.commandTail.begin() + static_cast<std::ptrdiff_t>(expected.size()));
  EXPECT_TRUE(sameBytes(expected, actual));
}

TEST(CommandTail, HoldsEveryArgumentWhileOnlyTheFirstIsParsed) {
  ProgramSegmentPrefix psp = buildProgramSegmentPrefix({"B:ONE", "TWO"});
  const Bytes expected = toBytes("\x0A B:ONE TWO\r");
  Bytes actual(psp.commandTail.begin(), psp.commandTail.begin() + static_cast<std::ptrdiff_t>(expected.size()));
  EXPECT_TRUE(sameBytes(expected, actual));
  EXPECT_EQ(psp.firstArgument.drive, 2);
  EXPECT_EQ(nameOf(psp.firstArgument), "ONE     ");
}

TEST(CommandTail, ABlanksOnlyArgumentIsNotEmpty) {
  for (const char* argument : {"   ", " ", ""}) {
    ProgramSegmentPrefix psp = buildProgramSegmentPrefix({argument});
    EXPECT_NE(psp.commandTail[0], 0) << "argument \"" << argument << "\"";
    EXPECT_EQ(psp.firstArgument.drive, 0);
    EXPECT_EQ(nameOf(psp.firstArgument), "        ") << "argument \"" << argument << "\"";
    EXPECT_EQ(psp.commandTail[1 + psp.commandTail[0]], 0x0D);
  }
}

TEST(CommandTail, ALongCommandLineStillFitsTheAreaWithItsCarriageReturn) {
  ProgramSegmentPrefix psp = buildProgramSegmentPrefix({std::string(300, 'X')});
  const unsigned length = psp.commandTail[0];
  EXPECT_GT(length, 0u);
  ASSERT_LE(1 + length, psp.commandTail.size() - 1);
  EXPECT_EQ(psp.commandTail[1 + length], 0x0D);
  EXPECT_EQ(nameOf(psp.firstArgument), "XXXXXXXX");
}

// Linux additions: a path names the directory, the last component is kept as given.

struct PathCase {
  const char* argument;
  const char* directory;
  const char* name;
  const char* extension;
  const char* givenName;  // the last component, case kept, drive removed
  int drive;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.argument << '"'; }

class ProgramArgument : public ::testing::TestWithParam<PathCase> {};

TEST_P(ProgramArgument, SplitsDirectoryNameAndGivenName) {
  const PathCase& c = GetParam();
  ProgramSegmentPrefix psp = buildProgramSegmentPrefix({c.argument});
  const Fcb& fcb = psp.firstArgument;
  EXPECT_EQ(fcb.directory, c.directory);
  EXPECT_EQ(fcb.drive, c.drive);
  EXPECT_EQ(nameOf(fcb), c.name);
  EXPECT_EQ(extensionOf(fcb), c.extension);
  EXPECT_EQ(fcb.givenName, c.givenName);
  EXPECT_NE(psp.commandTail[0], 0);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ProgramArgument,
    ::testing::Values(
        // A path: the directory up to the last "/", no drive.
        PathCase{"dir/sub/FOO.LBR", "dir/sub/", "FOO     ", "LBR", "FOO.LBR", 0},
        PathCase{"/abs/path/foo.lbr", "/abs/path/", "FOO     ", "LBR", "foo.lbr", 0},
        PathCase{"./FOO", "./", "FOO     ", "   ", "FOO", 0},
        PathCase{"B:dir/FOO.LBR", "B:dir/", "FOO     ", "LBR", "FOO.LBR", 0},
        PathCase{"dir/", "dir/", "        ", "   ", "", 0},
        PathCase{"dir/A*", "dir/", "A???????", "   ", "A*", 0},
        PathCase{"dir/my-archive.lbr", "dir/", "MY-ARCHI", "LBR", "my-archive.lbr", 0},
        // Long Linux names (more than 8.3) are kept whole.
        PathCase{"my-archive.lbr", "", "MY-ARCHI", "LBR", "my-archive.lbr", 0},
        PathCase{"verylongname", "", "VERYLONG", "   ", "verylongname", 0},
        PathCase{"ABCDEFGHI", "", "ABCDEFGH", "   ", "ABCDEFGHI", 0},
        PathCase{"FOO.LBRX", "", "FOO     ", "LBR", "FOO.LBRX", 0},
        PathCase{"B:verylongname", "", "VERYLONG", "   ", "verylongname", 2},
        // Names that fit 8.3 are kept as given too, with their case.
        PathCase{"FOO.LBR", "", "FOO     ", "LBR", "FOO.LBR", 0},
        PathCase{"foo.lbr", "", "FOO     ", "LBR", "foo.lbr", 0},
        PathCase{"FOO", "", "FOO     ", "   ", "FOO", 0},
        PathCase{"ABCDEFGH.LBR", "", "ABCDEFGH", "LBR", "ABCDEFGH.LBR", 0},
        PathCase{"B:FOO.LBR", "", "FOO     ", "LBR", "FOO.LBR", 2},
        PathCase{"D:", "", "        ", "   ", "", 4}));

}  // namespace
}  // namespace zobrix::testing
