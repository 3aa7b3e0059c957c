// What a user, or someone sharing the folder, may have left where the
// program writes, and how the program was started: a symbolic link or a
// folder at an output file's name, and standard descriptors that are
// closed. The walk and the command line for scripts each meet every row;
// nothing outside the drive folder or DIR changes, and the messages are
// the expected ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const Bytes kNoteText = crlfText({"A note.", "Its second line."});
const Bytes kNextText = crlfText({"next"});
const Bytes kVictimText = toBytes("the file outside, as it was\n");

// What stands at the output name NOTE.TXT in the folder the program writes
// to, and what lies outside that folder, beside it.
enum class AtTheName : std::uint8_t { linkToAFile, danglingLink, linkToAFolder, folder };

struct HostileName {
  const char* name;
  AtTheName what;
};

const HostileName kHostileNames[] = {
    {"LinkToAFileOutside", AtTheName::linkToAFile},
    {"DanglingLink", AtTheName::danglingLink},
    {"LinkToAFolderOutside", AtTheName::linkToAFolder},
    {"Folder", AtTheName::folder},
};

void PrintTo(const HostileName& c, std::ostream* os) { *os << c.name; }

// The scratch folder holds "drive" (where the program writes) and, beside
// it, "victim" (a file), "folder" (empty) and no "ghost".
class HostileNameTest : public ::testing::TestWithParam<HostileName> {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.file("drive"));
    dir_.write("victim", kVictimText);
    fs::create_directory(dir_.file("folder"));
    placeAtTheName();
  }

  void placeAtTheName() {
    const std::string at = dir_.file("drive/NOTE.TXT");
    switch (GetParam().what) {
      case AtTheName::linkToAFile: fs::create_symlink("../victim", at); break;
      case AtTheName::danglingLink: fs::create_symlink("../ghost", at); break;
      case AtTheName::linkToAFolder: fs::create_directory_symlink("../folder", at); break;
      case AtTheName::folder: fs::create_directory(at); break;
    }
  }

  // Everything outside the drive folder is as SetUp left it.
  void expectOutsideUntouched() const {
    EXPECT_TRUE(sameBytes(kVictimText, dir_.read("victim")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.file("ghost")))) << "made through the dangling link";
    EXPECT_TRUE(fs::is_empty(dir_.file("folder")));
  }

  // What stands at the name is still the same kind of thing.
  void expectTheNameAsPlaced() const {
    const fs::file_status status = fs::symlink_status(dir_.file("drive/NOTE.TXT"));
    if (GetParam().what == AtTheName::folder) {
      EXPECT_TRUE(fs::is_directory(status));
      EXPECT_TRUE(fs::is_empty(dir_.file("drive/NOTE.TXT")));
    } else {
      EXPECT_TRUE(fs::is_symlink(status));
    }
  }

  TempDir dir_;
};

// ---------------------------------------------------------------------------
// The walk: E and Q refuse the name, as any other unusable one

struct WalkCommand {
  const char* keys;
  bool squeezed;      // the member is NOTE.TQT, squeezed, with NOTE.TXT stored in it
  std::string shown;  // after "<key>  ", up to the message
};

const WalkCommand kWalkCommands[] = {
    {"Q\r", false, kDestinationPrompt + "\r\n"},
    {"E\r", false, kDestinationPrompt + "\r\n\r\n"},
    {"E\r", true, kDestinationPrompt + kUnsqueezing + "NOTE.TXT\r\n\r\n"},
};

using HostileNameInTheWalk = HostileNameTest;

TEST_P(HostileNameInTheWalk, IsAnOutputFileThatCannotBeMade) {
  for (const WalkCommand& c : kWalkCommands) {
    SCOPED_TRACE(std::string(c.keys, 1) + (c.squeezed ? " squeezed" : " stored"));
    const Bytes member = c.squeezed ? squeeze(kNoteText, "NOTE.TXT") : kNoteText;
    const char* extension = c.squeezed ? "TQT" : "TXT";
    const Bytes library =
        LbrWriter().member(std::string("NOTE.") + extension, member).member("NEXT.TXT", kNextText).build();
    dir_.write("drive/TEST.LBR", library);

    const RunResult r = runProgram(zobrixExe(), {"TEST"}, toBytes(std::string(c.keys) + "X"), dir_.file("drive"),
                                   {{"ZOBRIX_DRIVE_A", ""}});
    ASSERT_TRUE(r.exitedNormally()) << r;
    EXPECT_EQ(0, r.exitStatus) << r;
    const std::string first = memberLine(1, "NOTE", extension, kilobytesOf(member.size()));
    EXPECT_EQ(escaped(first + c.keys[0] + "  " + c.shown + kCannotMake + "\r\n" +
                      memberLine(2, "NEXT", "TXT", 1) + "X  "),
              escaped(bytesToString(afterSummary(r.out))));
    expectOutsideUntouched();
    expectTheNameAsPlaced();
    EXPECT_TRUE(sameBytes(library, dir_.read("drive/TEST.LBR")));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileNameInTheWalk, ::testing::ValuesIn(kHostileNames),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// -x: the name is refused without -f; with -f a link is replaced by the
// file, never followed, and a folder is still refused

using HostileNameUnderExtract = HostileNameTest;

TEST_P(HostileNameUnderExtract, IsRefusedOrTheLinkItselfReplaced) {
  dir_.write("TEST.LBR", LbrWriter().member("NOTE.TQT", squeeze(kNoteText, "NOTE.TXT")).build());
  const bool folder = GetParam().what == AtTheName::folder;
  const std::string refusal =
      folder ? "zobrix: TEST.LBR: NOTE.TQT: NOTE.TXT is a directory; not replaced\n"
             : "zobrix: TEST.LBR: NOTE.TQT: NOTE.TXT exists; not replaced (-f replaces it, -s skips it)\n";

  const RunResult kept = runProgram(zobrixExe(), {"-x", "-d", "drive", "TEST.LBR"}, {}, dir_.path());
  EXPECT_EQ(1, kept.exitStatus) << kept;
  EXPECT_EQ(refusal, kept.err);
  expectOutsideUntouched();
  expectTheNameAsPlaced();
  EXPECT_EQ(Names{"NOTE.TXT"}, dir_.entries("drive"));

  const RunResult forced = runProgram(zobrixExe(), {"-x", "-f", "-d", "drive", "TEST.LBR"}, {}, dir_.path());
  expectOutsideUntouched();
  EXPECT_EQ(Names{"NOTE.TXT"}, dir_.entries("drive"));
  if (folder) {
    EXPECT_EQ(1, forced.exitStatus) << forced;
    EXPECT_EQ(refusal, forced.err);
    expectTheNameAsPlaced();
  } else {
    EXPECT_EQ(0, forced.exitStatus) << forced;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_.file("drive/NOTE.TXT"))));
    EXPECT_TRUE(sameBytes(kNoteText, dir_.read("drive/NOTE.TXT")));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileNameUnderExtract, ::testing::ValuesIn(kHostileNames),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Standard descriptors closed at the start: each is the program's own, on
// /dev/null, and never becomes the library or an output file

const Bytes kAlphaText = crlfText({"alpha"});
const Bytes kBetaText = crlfText({"beta", "two"});

Bytes descriptorLibrary() {
  return LbrWriter().member("A.TXT", kAlphaText).member("B.TQT", squeeze(kBetaText, "B.TXT")).build();
}

enum class Front : std::uint8_t { walk, list, test, extract, print };

struct ClosedDescriptors {
  const char* name;
  Front front;
  const char* closing;  // the shell's redirections
};

const ClosedDescriptors kClosedRows[] = {
    {"WalkWithoutInput", Front::walk, "0<&-"},
    {"WalkWithoutOutput", Front::walk, "1>&-"},
    {"WalkWithoutErrors", Front::walk, "2>&-"},
    {"WalkWithoutAnyOfThem", Front::walk, "0<&- 1>&- 2>&-"},
    {"ListWithoutInput", Front::list, "0<&-"},
    {"ListWithoutOutput", Front::list, "1>&-"},
    {"ListWithoutErrors", Front::list, "2>&-"},
    {"TestWithoutInput", Front::test, "0<&-"},
    {"TestWithoutOutput", Front::test, "1>&-"},
    {"TestWithoutErrors", Front::test, "2>&-"},
    {"ExtractWithoutInput", Front::extract, "0<&-"},
    {"ExtractWithoutOutput", Front::extract, "1>&-"},
    {"ExtractWithoutErrors", Front::extract, "2>&-"},
    {"ExtractWithoutAnyOfThem", Front::extract, "0<&- 1>&- 2>&-"},
    {"PrintWithoutInput", Front::print, "0<&-"},
    {"PrintWithoutOutput", Front::print, "1>&-"},
    {"PrintWithoutErrors", Front::print, "2>&-"},
};

void PrintTo(const ClosedDescriptors& c, std::ostream* os) { *os << c.name; }

class ClosedStandardDescriptors : public ::testing::TestWithParam<ClosedDescriptors> {
 protected:
  bool closes(char fd) const { return std::string(GetParam().closing).find(fd) != std::string::npos; }
  Names filesLeft() const {
    Names names = dir_.entries();
    std::erase(names, "TEST.LBR");
    return names;
  }

  TempDir dir_;
};

TEST_P(ClosedStandardDescriptors, AreOpenedOnNothingBeforeTheLibrary) {
  const ClosedDescriptors& c = GetParam();
  const Bytes library = descriptorLibrary();
  dir_.write("TEST.LBR", library);
  std::vector<std::string> arguments = {"-c", std::string("exec \"$0\" \"$@\" ") + c.closing, zobrixExe()};
  switch (c.front) {
    case Front::walk: arguments.push_back("TEST"); break;
    case Front::list: arguments.insert(arguments.end(), {"-l", "TEST.LBR"}); break;
    case Front::test: arguments.insert(arguments.end(), {"-t", "TEST.LBR"}); break;
    case Front::extract: arguments.insert(arguments.end(), {"-x", "TEST.LBR"}); break;
    case Front::print: arguments.insert(arguments.end(), {"-p", "TEST.LBR"}); break;
  }
  const std::string keys = c.front == Front::walk ? "E\rE\rX" : "";
  const RunResult r = runProgram("/bin/sh", arguments, toBytes(keys), dir_.path(), {{"ZOBRIX_DRIVE_A", ""}});
  ASSERT_TRUE(r.exitedNormally()) << r;
  EXPECT_TRUE(sameBytes(library, dir_.read("TEST.LBR")));
  const std::string out = bytesToString(r.out);
  const std::string cannotWrite = "zobrix: standard output: cannot be written: Bad file descriptor\n";

  if (c.front == Front::walk) {
    // Without input the walk ends at the first key wait, as at the end of
    // input; otherwise both members are extracted.
    EXPECT_EQ(0, r.exitStatus) << r;
    EXPECT_EQ("", r.err);
    if (closes('0')) {
      EXPECT_EQ(Names{}, filesLeft());
      if (!closes('1')) {
        EXPECT_TRUE(out.ends_with(summaryLine(4, 1) + memberLine(1, "A", "TXT", 1))) << escaped(out);
      }
      return;
    }
    EXPECT_EQ((Names{"A.TXT", "B.TXT"}), filesLeft());
    EXPECT_TRUE(sameBytes(paddedToRecords(kAlphaText), dir_.read("A.TXT")));
    EXPECT_TRUE(sameBytes(kBetaText, dir_.read("B.TXT")));
    if (!closes('1')) {
      EXPECT_TRUE(out.ends_with(kDone + "\r\n\r\n" + memberLine(1, "A", "TXT", 1) + "X  ")) << escaped(out);
    }
    return;
  }

  // A closed standard output is an error the run reports; nothing else
  // changes what the run does.
  EXPECT_EQ(closes('1') ? 1 : 0, r.exitStatus) << r;
  EXPECT_EQ(closes('1') && !closes('2') ? cannotWrite : "", r.err);
  if (c.front == Front::extract) {
    EXPECT_EQ((Names{"A.TXT", "B.TXT"}), filesLeft());
    EXPECT_TRUE(sameBytes(paddedToRecords(kAlphaText), dir_.read("A.TXT")));
    EXPECT_TRUE(sameBytes(kBetaText, dir_.read("B.TXT")));
  } else {
    EXPECT_EQ(Names{}, filesLeft());
  }
  if (closes('1')) return;
  switch (c.front) {
    case Front::walk: break;
    case Front::list:
      EXPECT_TRUE(out.find("\nA.TXT ") != std::string::npos && out.find("\nB.TQT ") != std::string::npos)
          << escaped(out);
      break;
    case Front::test:
      EXPECT_TRUE(out.starts_with("A.TXT ") && out.find(" ok\nB.TQT ") != std::string::npos) << escaped(out);
      break;
    case Front::extract: EXPECT_TRUE(out.starts_with("A.TXT ")) << escaped(out); break;
    case Front::print:
      EXPECT_TRUE(sameBytes(concat({paddedToRecords(kAlphaText), kBetaText}), r.out));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ClosedStandardDescriptors, ::testing::ValuesIn(kClosedRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zobrix::testing
