// The member commands E, Q, V and P through the real executables: a library
// written to a scratch folder, the keys on standard input, and the console
// and the files on disk compared byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// The same n has to give the same bytes on each call, because kFileCases calls this once for the
// member and again for the expected file. n must be at least 2, since the first two bytes are set
// without a check.
Bytes cmdBinary(std::size_t n) {
  Bytes bytes = randomBytes(n, 1986);
  bytes[0] = 0x00;
  bytes[1] = kCpmEof;  // a 0x1A means nothing to a copy
  return bytes;
}

const Bytes kNoteText = crlfText({"A short note.", "Second line of it.", "", "The end."});
const Bytes kNextText = crlfText({"next"});
// NEXT.TXT stands second in most libraries here: its line after a command.
const std::string kNextLine = memberLine(2, "NEXT", "TXT", kilobytesOf(kNextText.size()));

// Each test gets its own scratch folder, but all runs inside one test share it, so files made by
// an earlier run are still there for the next.
class MemberCommandsE2e : public ::testing::Test {
 protected:
  // Runs on TEST.LBR in the scratch folder (drive A). Drive B is the folder
  // "b" inside it when mapB; no other drive exists.
  RunResult run(const Bytes& library, std::string_view keys, bool mapB = false, const std::string& exe = zobrixExe()) {
    // The library is written again on each run, so a loop over cases can hand in a different one
    // each time.
    dir_.write("TEST.LBR", library);
    // Drive B has to stay last in this list, because the mapping below reaches it through
    // env.back().
    Env env = {{"ZOBRIX_DRIVE_A", ""}, {"ZOBRIX_DRIVE_C", ""}, {"ZOBRIX_DRIVE_B", ""}};
    if (mapB) {
      // Makes nested folders such as "b/c" in one go and accepts a folder left by an earlier run
      // of the same test.
      std::filesystem::create_directories(dir_.file(driveB_));
      env.back().second = dir_.file(driveB_);
    }
    // The executable is passed as the argument after the script, which the shell sees as $0, so
    // its path needs no quoting inside the script. exec replaces the shell, so limits set by the
    // prelude carry over and the exit status is the program's own.
    const RunResult r = shellPrelude_.empty()
                            ? runProgram(exe, {"TEST"}, toBytes(keys), dir_.path(), env)
                            : runProgram("/bin/sh", {"-c", shellPrelude_ + "; exec \"$0\" TEST", exe}, toBytes(keys),
                                         dir_.path(), env);
    // An EXPECT, as gtest's ASSERT macros return without a value and cannot be used in a function
    // that returns one. The keys of each test end in X so that the program leaves with status 0.
    EXPECT_TRUE(r.exitedNormally() && r.exitStatus == 0) << r;
    return r;
  }

  // Drive B's folder lies inside drive A's, so it is listed here too, as "b" or whatever driveB_
  // begins with.
  std::vector<std::string> filesOnA() const { return dir_.entries(); }
  std::vector<std::string> filesOnB() const { return dir_.entries(driveB_); }

  TempDir dir_;
  // Relative to the scratch folder. A test that wants another place must set it before calling
  // run.
  std::string driveB_ = "b";
  std::string shellPrelude_;  // run by a shell first when not empty
};

// ---------------------------------------------------------------------------
// What the console shows after each command

struct TranscriptCase {
  // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  bool squeezed;
  const char* keys;   // at member 1; X follows at the member presented next
  bool again;         // member 1 is presented again (V, P), else member 2
  std::string shown;  // between "<key>  " and the next member line
};

// gtest finds this overload by the argument's type and prints the row's name in a failure instead
// of a dump of its bytes.
void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.name; }

// The bool picks the executable: true runs the plain build, false the other one.
class MemberCommandsTranscript : public MemberCommandsE2e,
                                 public ::testing::WithParamInterface<std::tuple<TranscriptCase, bool>> {};

// The keys carry on past the command: X is typed at whichever member comes next, so the member
// line ahead of "X  " proves where the command left off. After Q, E or a finished copy that is
// member 2; after V and P it is member 1 again.
TEST_P(MemberCommandsTranscript, ShowsExactlyThis) {
  const auto& [c, plainBuild] = GetParam();
  // The directory says NOTE.TQT while the squeezed data stores NOTE.TXT, so the console text
  // reveals which of the two names was used.
  const Bytes member = c.squeezed ? squeeze(kNoteText, "NOTE.TXT") : kNoteText;
  const std::string name = c.squeezed ? "NOTE.TQT" : "NOTE.TXT";
  const Bytes library = LbrWriter().member(name, member).member("NEXT.TXT", kNextText).build();
  const RunResult r = run(library, std::string(c.keys) + "X", true, plainBuild ? zobrixPlainExe() : zobrixExe());

  const std::string first = memberLine(1, "NOTE", c.squeezed ? "TQT" : "TXT", kilobytesOf(member.size()));
  const std::string next = c.again ? first : kNextLine;
  // The first key is expected back exactly as typed, so the command letter in each row must be a
  // capital. For "QB" the text is member 1's line, "Q  ", the prompt, "B", a line end, the done
  // message, a line end, member 2's line and "X  ".
  EXPECT_TRUE(sameBytes(toBytes(first + c.keys[0] + "  " + c.shown + "\r\n" + next + "X  "), afterSummary(r.out)));
}

// Must stay above kTranscripts, which copies it while the file's globals are set up in order of
// definition.
const std::string kNote = bytesToString(kNoteText);

// Return echoes nothing but the line end, and a drive letter is echoed as a capital even when
// typed small. E on a member that is not squeezed shows one more line end than Q. V and P ask for
// no destination.
const TranscriptCase kTranscripts[] = {
    {"QuickWithReturn", false, "Q\r", false, kDestinationPrompt + "\r\n" + kDone},
    {"QuickToDriveB", false, "QB", false, kDestinationPrompt + "B\r\n" + kDone},
    {"QuickOnSqueezedShowsNoStoredName", true, "Q\r", false, kDestinationPrompt + "\r\n" + kDone},
    {"ExtractNotSqueezed", false, "E\r", false, kDestinationPrompt + "\r\n\r\n" + kDone},
    {"ExtractSqueezed", true, "E\r", false, kDestinationPrompt + kUnsqueezing + "NOTE.TXT\r\n\r\n" + kDone},
    {"ExtractSqueezedToLowerCaseB", true, "Eb", false,
     kDestinationPrompt + "B" + kUnsqueezing + "NOTE.TXT\r\n\r\n" + kDone},
    {"ViewNotSqueezed", false, "V", true, "\r\n\r\n" + kNote},
    {"PageNotSqueezed", false, "P", true, "\r\n\r\n" + kPagingNotice + kNote},
    {"ViewSqueezed", true, "V", true, kUnsqueezing + "NOTE.TXT\r\n\r\n" + kNote},
    {"PageSqueezed", true, "P", true, kUnsqueezing + "NOTE.TXT\r\n" + kPagingNotice + kNote},
};

INSTANTIATE_TEST_SUITE_P(Rows, MemberCommandsTranscript,
                         ::testing::Combine(::testing::ValuesIn(kTranscripts), ::testing::Bool()),
                         [](const auto& info) {
                           // Each row runs on both executables, so the suffix is needed to keep
                           // the names apart, as in QuickToDriveB_Plain and QuickToDriveB_Framed.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Plain" : "_Framed");
                         });

// ---------------------------------------------------------------------------
// The files E and Q leave on disk

struct FileCase {
  const char* name;
  const char* memberName;
  // The member's bytes before the library is built, either raw or already squeezed.
  Bytes member;
  const char* keys;
  // Has to agree with the drive key in keys: true for B, false for Return.
  bool onB;
  const char* fileName;
  Bytes contents;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class MemberCommandsFiles : public MemberCommandsE2e, public ::testing::WithParamInterface<FileCase> {};

// Both folders are compared as whole listings, so a stray file on either drive fails the test as
// much as a missing one.
TEST_P(MemberCommandsFiles, WriteThisFileAndNoOther) {
  const FileCase& c = GetParam();
  const RunResult r = run(LbrWriter().member(c.memberName, c.member).build(), std::string(c.keys) + "X", true);
  std::vector<std::string> expectedA = {"TEST.LBR", "b"};
  if (!c.onB) expectedA.push_back(c.fileName);
  // The listing is compared in order, and a name such as DATA.BIN belongs before TEST.LBR, while
  // "b" sorts after the capitals.
  std::sort(expectedA.begin(), expectedA.end());
  const std::vector<std::string> expectedB = c.onB ? std::vector<std::string>{c.fileName} : std::vector<std::string>{};
  // ASSERT stops here when the file is missing or misnamed, before the read below depends on it.
  ASSERT_EQ(filesOnA(), expectedA) << r;
  ASSERT_EQ(filesOnB(), expectedB) << r;
  EXPECT_TRUE(sameBytes(c.contents, dir_.read(c.onB ? std::string("b/") + c.fileName : c.fileName)));
  EXPECT_NE(bytesToString(r.out).find(kDone), std::string::npos) << r;
}

// Squeezed data begins 0x76, 0xFF. With the two bytes swapped the member must be copied as it is,
// even though its name ends in TQT.
Bytes markTheOtherWayRound() { return concat({{0xFF, 0x76}, toBytes("not squeezed")}); }

// A plain copy comes out in whole records, because the directory counts records and not bytes:
// with CP/M's 128-byte records, 300 bytes become 384. Unsqueezed output ends at the end-of-data
// code instead, so it has its exact length, 5000 bytes staying 5000.
const FileCase kFileCases[] = {
    {"QuickOnTextKeepsTheWholeLastRecord", "NOTE.TXT", kNoteText, "Q\r", false, "NOTE.TXT", paddedToRecords(kNoteText)},
    {"QuickOnBinaryToDriveB", "DATA.BIN", cmdBinary(300), "QB", true, "DATA.BIN", paddedToRecords(cmdBinary(300))},
    {"ExtractOnTextToDriveB", "NOTE.TXT", kNoteText, "EB", true, "NOTE.TXT", paddedToRecords(kNoteText)},
    {"ExtractOnBinary", "DATA.BIN", cmdBinary(1000), "E\r", false, "DATA.BIN", paddedToRecords(cmdBinary(1000))},
    {"ExtractOnSqueezedGivesTheDecodedBytes", "NOTE.TQT", squeeze(kNoteText, "NOTE.TXT"), "E\r", false, "NOTE.TXT",
     kNoteText},
    {"ExtractOnSqueezedBinaryToDriveB", "DATA.BQN", squeeze(cmdBinary(5000), "DATA.BIN"), "EB", true, "DATA.BIN",
     cmdBinary(5000)},
    {"ExtractOnSqueezedEmptyDataGivesAnEmptyFile",
     "EMPTY.TQT",
     squeeze({}, "EMPTY.TXT"),
     "E\r",
     false,
     "EMPTY.TXT",
     {}},
    {"ExtractUsesTheStoredNameNotTheDirectoryName", "ODD.BIN", squeeze(kNoteText, "REAL.TXT"), "E\r", false, "REAL.TXT",
     kNoteText},
    {"QuickOnSqueezedCopiesItAsStored", "NOTE.TQT", squeeze(kNoteText, "NOTE.TXT"), "Q\r", false, "NOTE.TQT",
     paddedToRecords(squeeze(kNoteText, "NOTE.TXT"))},
    {"MarkTheOtherWayRoundIsNotSqueezed", "ODD.TQT", markTheOtherWayRound(), "E\r", false, "ODD.TQT",
     paddedToRecords(markTheOtherWayRound())},
    {"StoredNameLongerThan14CharactersIsUsedWhole", "LONG.TQT",
     squeeze(kNoteText, "A-STORED-NAME-LONGER-THAN-FOURTEEN.TEXT"), "E\r", false,
     "A-STORED-NAME-LONGER-THAN-FOURTEEN.TEXT", kNoteText},
};

INSTANTIATE_TEST_SUITE_P(Cases, MemberCommandsFiles, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemberCommandsE2e, ZeroLengthMemberCreatesNoFileAndSaysNothing) {
  const Bytes library = LbrWriter().member("EMPTY.TXT", {}).member("NEXT.TXT", kNextText).build();
  const std::string line = memberLine(1, "EMPTY", "TXT", kilobytesOf(0));
  const std::string next = memberLine(2, "NEXT", "TXT", kilobytesOf(kNextText.size()));
  // Q writes its line end before the first byte is asked for; E asks at once.
  const std::pair<std::string, std::string> cases[] = {{"Q", "\r\n"}, {"E", ""}};
  // Both passes share the scratch folder, so a file left by Q would also show up in the listing
  // after E.
  for (const auto& [key, shown] : cases) {
    const RunResult r = run(library, key + "\rX", true);
    EXPECT_TRUE(
        sameBytes(toBytes(line + key + "  " + kDestinationPrompt + shown + "\r\n" + next + "X  "), afterSummary(r.out)))
        << key;
    EXPECT_EQ(filesOnA(), (std::vector<std::string>{"TEST.LBR", "b"})) << key;
  }
}

// The old file is longer than the new contents, so a tail of 'z' would remain if it were
// overwritten without being emptied first.
TEST_F(MemberCommandsE2e, ExistingFileIsEmptiedAndOverwritten) {
  for (const char* key : {"E", "Q"}) {
    // Put back for each key, since the run before has replaced it.
    dir_.write("NOTE.TXT", Bytes(5000, 'z'));
    run(LbrWriter().member("NOTE.TXT", kNoteText).build(), std::string(key) + "\rX");
    EXPECT_TRUE(sameBytes(paddedToRecords(kNoteText), dir_.read("NOTE.TXT"))) << key;
  }
  // The squeezed route writes unpadded output, so it is tried separately with its own expected
  // length.
  dir_.write("NOTE.TXT", Bytes(5000, 'z'));
  run(LbrWriter().member("NOTE.TQT", squeeze(kNoteText, "NOTE.TXT")).build(), "E\rX");
  EXPECT_TRUE(sameBytes(kNoteText, dir_.read("NOTE.TXT")));
}

// The library has a single member, so after E the same member is presented again and Q works on it
// within the same run.
TEST_F(MemberCommandsE2e, ExtractOfAMemberNotSqueezedEqualsQuickExtract) {
  // E to drive A at the first pass, Q to drive B at the second.
  const Bytes data = concat({kNoteText, cmdBinary(2000)});
  run(LbrWriter().member("MIX.DAT", data).build(), "E\rQBX", true);
  EXPECT_TRUE(sameBytes(paddedToRecords(data), dir_.read("MIX.DAT")));
  EXPECT_TRUE(sameBytes(dir_.read("MIX.DAT"), dir_.read("b/MIX.DAT")));
}

// Drive B is left unmapped as well, so the listing of drive A holds the library alone. A file that
// fell back to drive A would show there.
TEST_F(MemberCommandsE2e, UnmappedDriveCannotTakeTheFile) {
  struct Case {
    const char* keys;
    bool squeezed;
    std::string shown;
  };
  const Case cases[] = {
      {"QC", false, kDestinationPrompt + "C\r\n" + kCannotMake},
      {"EC", false, kDestinationPrompt + "C\r\n\r\n" + kCannotMake},
      {"EC", true, kDestinationPrompt + "C" + kUnsqueezing + "NOTE.TXT\r\n\r\n" + kCannotMake},
  };
  for (const Case& c : cases) {
    const Bytes member = c.squeezed ? squeeze(kNoteText, "NOTE.TXT") : kNoteText;
    // The name is NOTE.TQT in both kinds of case, so the expected text also proves that the
    // contents, and not the name, decide whether a member is unsqueezed.
    const Bytes library = LbrWriter().member("NOTE.TQT", member).member("NEXT.TXT", kNextText).build();
    const RunResult r = run(library, std::string(c.keys) + "X");
    const std::string expected = memberLine(1, "NOTE", "TQT", kilobytesOf(member.size())) + c.keys[0] + "  " + c.shown +
                                 "\r\n" + kNextLine + "X  ";
    EXPECT_TRUE(sameBytes(toBytes(expected), afterSummary(r.out))) << c.keys << (c.squeezed ? " squeezed" : "");
    EXPECT_EQ(filesOnA(), std::vector<std::string>{"TEST.LBR"});
  }
}

// The command is given up rather than asked again: the next line shown is member 2's, and neither
// drive gains a file.
TEST_F(MemberCommandsE2e, DestinationKeyOtherThanReturnOrAToPDropsTheCommand) {
  struct Case {
    std::string key;
    std::string echo;
  };
  // "@" and "Q" are the characters just outside the range A to P. A small letter is echoed as a
  // capital, and control characters show nothing. Line feed is among them, so it does not count as
  // Return.
  const Case cases[] = {{"Q", "Q"}, {"q", "Q"},   {"Z", "Z"},   {"1", "1"},  {" ", " "},
                        {"@", "@"}, {"\x1B", ""}, {"\x03", ""}, {"\x0A", ""}};
  const Bytes library = LbrWriter().member("NOTE.TXT", kNoteText).member("NEXT.TXT", kNextText).build();
  for (const char* command : {"E", "Q"}) {
    for (const Case& c : cases) {
      const RunResult r = run(library, command + c.key + "X", true);
      const std::string expected = memberLine(1, "NOTE", "TXT", kilobytesOf(kNoteText.size())) + command + "  " +
                                   kDestinationPrompt + c.echo + "\r\n" + kNextLine + "X  ";
      EXPECT_TRUE(sameBytes(toBytes(expected), afterSummary(r.out))) << command << " " << escaped(c.key);
      EXPECT_EQ(filesOnA(), (std::vector<std::string>{"TEST.LBR", "b"})) << command << " " << escaped(c.key);
      EXPECT_TRUE(filesOnB().empty()) << command << " " << escaped(c.key);
    }
  }
}

// Node i gives byte i for a bit 1 and leads to node i + 1 for a bit 0; the
// last node holds 'Z' and the end-of-data code.
SqNodes chainOf(std::size_t nodes) {
  SqNodes chain;
  // Fills every node but the last. Writing the test as i + 1 < nodes avoids the wrap that nodes -
  // 1 would give for zero. With 257 nodes i ends at 255, the highest byte value; with 258 the cast
  // wraps and node 256 repeats byte 0.
  for (std::size_t i = 0; i + 1 < nodes; ++i) {
    chain.push_back({static_cast<int16_t>(i + 1), sqLeaf(static_cast<std::uint8_t>(i))});
  }
  // A bit 0 here ends the data and a bit 1 gives 'Z', so both are reached only by walking the
  // whole chain.
  chain.push_back({kSqEndOfDataChild, sqLeaf('Z')});
  return chain;
}

TEST_F(MemberCommandsE2e, NodeCount257IsAccepted) {
  // 256 zero bits lead from node 0 to node 256, the last of 257.
  const std::string toLast(256, '0');
  // The first bit, 1, gives byte 0 at node 0. "01" steps to node 1 and gives byte 1. Then 256
  // zeros and a 1 give 'Z', and 256 zeros and a 0 end the data. The far end of the largest
  // accepted table is thus really used.
  const Bytes member = squeezedMember("BIG.TXT", chainOf(257), packBits("1 01 " + toLast + "1 " + toLast + "0"));
  const RunResult r = run(LbrWriter().member("BIG.TQT", member).build(), "E\rX");
  const std::string line = memberLine(1, "BIG", "TQT", kilobytesOf(member.size()));
  // With a single member the listing starts over at member 1, which shows one more line end than
  // moving on to a following member does.
  EXPECT_TRUE(sameBytes(
      toBytes(line + "E  " + kDestinationPrompt + kUnsqueezing + "BIG.TXT\r\n\r\n" + kDone + "\r\n\r\n" + line + "X  "),
      afterSummary(r.out)));
  EXPECT_TRUE(sameBytes(Bytes{0x00, 0x01, 'Z'}, dir_.read("BIG.TXT")));
}

// One node above the accepted limit. The output file is made before the count is judged, so it
// remains, empty, and the next member is presented.
TEST_F(MemberCommandsE2e, NodeCount258HasNoRoomAndLeavesAnEmptyFile) {
  // The zero bytes are only filler behind the table; the expected result has nothing decoded from
  // them.
  const Bytes member = squeezedMember("BIG.TXT", chainOf(258), Bytes(80, 0x00));
  const Bytes library = LbrWriter().member("BIG.TQT", member).member("NEXT.TXT", kNextText).build();
  const RunResult r = run(library, "E\rX");
  EXPECT_TRUE(sameBytes(toBytes(memberLine(1, "BIG", "TQT", kilobytesOf(member.size())) + "E  " + kDestinationPrompt +
                                kUnsqueezing + "BIG.TXT\r\n\r\n" + kNoRoom + "\r\n" + kNextLine + "X  "),
                        afterSummary(r.out)));
  ASSERT_TRUE(dir_.exists("BIG.TXT"));
  EXPECT_TRUE(dir_.read("BIG.TXT").empty());
}

TEST_F(MemberCommandsE2e, StoredNameWithHighBytesIsShownWithoutBit7AndSpelledInUtf8) {
  // 0x82 is e acute and 0xE1 sharp s in code page 437.
  const Bytes member = squeeze(kNoteText, "CAF\x82\xE1.TXT");
  // The console drops bit 7, so 0x82 shows as 0x02 and 0xE1 as 0x61, the letter a. The file name
  // keeps both characters, translated from code page 437 to UTF-8: 0xC3 0xA9 and 0xC3 0x9F.
  const RunResult r = run(LbrWriter().member("CAFE.TQT", member).build(), "E\rX");
  const std::string line = memberLine(1, "CAFE", "TQT", kilobytesOf(member.size()));
  EXPECT_TRUE(sameBytes(toBytes(line + "E  " + kDestinationPrompt + kUnsqueezing + "CAF\x02\x61.TXT\r\n\r\n" + kDone +
                                "\r\n\r\n" + line + "X  "),
                        afterSummary(r.out)));
  EXPECT_EQ(filesOnA(), (std::vector<std::string>{"CAF\xC3\xA9\xC3\x9F.TXT", "TEST.LBR"}));
  EXPECT_TRUE(sameBytes(kNoteText, dir_.read("CAF\xC3\xA9\xC3\x9F.TXT")));
}

// The part after the last slash, backslash or colon becomes the file name. If that is empty, a dot
// name, or holds a control character or a wildcard, the file is refused; the bad characters are
// not stripped.
TEST_F(MemberCommandsE2e, StoredNameCannotSteerThePath) {
  driveB_ = "b/c";  // two levels below the scratch folder, so "../.." stays inside it
  struct Case {
    std::string stored;
    std::string file;  // "" : nothing usable is left
  };
  const Case cases[] = {
      {"../../UP.TXT", "UP.TXT"},
      {dir_.path() + "/ABS.TXT", "ABS.TXT"},
      {"C:\\WIN.TXT", "WIN.TXT"},
      {"A:B:COLON.TXT", "COLON.TXT"},
      {"sub/dir\\MIX.TXT", "MIX.TXT"},
      {"", ""},
      {"..", ""},
      {".", ""},
      {"../", ""},
      {"X/..", ""},
      {"C:", ""},
      {"BAD\x01.TXT", ""},
      {"WILD*.TXT", ""},
  };
  for (const Case& c : cases) {
    // Clears the file of the case before, which would otherwise appear in this one's listing. run
    // makes both levels again.
    std::filesystem::remove_all(dir_.file("b"));
    const Bytes member = squeeze(kNoteText, c.stored);
    const RunResult r = run(LbrWriter().member("PATH.TQT", member).build(), "EBX", true);
    const std::string line = memberLine(1, "PATH", "TQT", kilobytesOf(member.size()));
    // The console shows the stored name whole, path and all; only the name used on disk is cut
    // down.
    EXPECT_TRUE(sameBytes(toBytes(line + "E  " + kDestinationPrompt + "B" + kUnsqueezing + c.stored + "\r\n\r\n" +
                                  (c.file.empty() ? kCannotMake : kDone) + "\r\n\r\n" + line + "X  "),
                          afterSummary(r.out)))
        << c.stored;
    // Each level above the destination is checked: "../../UP.TXT" taken literally would land in
    // the scratch folder, and a name with a single step up would land in "b".
    EXPECT_EQ(filesOnA(), (std::vector<std::string>{"TEST.LBR", "b"})) << c.stored;
    EXPECT_EQ(dir_.entries("b"), std::vector<std::string>{"c"}) << c.stored;
    const std::vector<std::string> expected =
        c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.file};
    ASSERT_EQ(filesOnB(), expected) << c.stored;
    if (!c.file.empty()) {
      EXPECT_TRUE(sameBytes(kNoteText, dir_.read("b/c/" + c.file))) << c.stored;
    }
  }
}

// Return sends the file to drive A, where the library being read lies under the same name.
// Creating it would empty the library, so the command must fail before the file is opened for
// writing.
TEST_F(MemberCommandsE2e, StoredNameOfTheLibraryItselfIsRefused) {
  const Bytes member = squeeze(kNoteText, "TEST.LBR");
  const Bytes library = LbrWriter().member("SELF.TQT", member).build();
  const RunResult r = run(library, "E\rX");
  const std::string line = memberLine(1, "SELF", "TQT", kilobytesOf(member.size()));
  EXPECT_TRUE(sameBytes(toBytes(line + "E  " + kDestinationPrompt + kUnsqueezing + "TEST.LBR\r\n\r\n" + kCannotMake +
                                "\r\n\r\n" + line + "X  "),
                        afterSummary(r.out)));
  // A comparison of the whole file, so a library that was emptied or partly overwritten fails
  // here.
  EXPECT_TRUE(sameBytes(library, dir_.read("TEST.LBR")));
}

TEST_F(MemberCommandsE2e, SqueezedMemberEndingInsideItsNodeTableEndsQuietly) {
  // 200 nodes announced, one record of member: the table runs past its end.
  const Bytes member = concat({squeezedHeader("CUT.TXT", 200), Bytes(40, 0x00)});
  const Bytes library = LbrWriter().member("CUT.TQT", member).member("NEXT.TXT", kNextText).build();
  const RunResult r = run(library, "E\rX");
  // Neither the done message nor an error is expected after the stored name, just the line end
  // that leads to the next member.
  EXPECT_TRUE(sameBytes(toBytes(memberLine(1, "CUT", "TQT", kilobytesOf(member.size())) + "E  " + kDestinationPrompt +
                                kUnsqueezing + "CUT.TXT\r\n\r\n" + "\r\n" + kNextLine + "X  "),
                        afterSummary(r.out)));
  ASSERT_TRUE(dir_.exists("CUT.TXT")) << "the file is made before the node count is read";
  EXPECT_TRUE(dir_.read("CUT.TXT").empty());
}

TEST_F(MemberCommandsE2e, FullDiskSaysSoAndTheNextMemberIsPresented) {
  // A file size limit of nothing: every write to a file falls short, as on
  // a disk that is full.
  shellPrelude_ = "ulimit -f 0";
  // The read at the end of the loop spells this folder out, so the two must change together.
  driveB_ = "full";
  struct Case {
    const char* keys;
    const char* memberName;
    bool squeezed;
    std::string shown;
  };
  const Case cases[] = {
      {"QB", "NOTE.TXT", false, kDestinationPrompt + "B\r\n"},
      {"EB", "NOTE.TXT", false, kDestinationPrompt + "B\r\n\r\n"},
      {"EB", "NOTE.TQT", true, kDestinationPrompt + "B" + kUnsqueezing + "NOTE.TXT\r\n\r\n"},
  };
  for (const Case& c : cases) {
    const Bytes member = c.squeezed ? squeeze(kNoteText, "NOTE.TXT") : kNoteText;
    const Bytes library = LbrWriter().member(c.memberName, member).member("NEXT.TXT", kNextText).build();
    const RunResult r = run(library, std::string(c.keys) + "X", true);
    // Holds the extension for the member line, not the whole name.
    const std::string name = c.squeezed ? "TQT" : "TXT";
    EXPECT_TRUE(sameBytes(toBytes(memberLine(1, "NOTE", name, kilobytesOf(member.size())) + c.keys[0] + "  " + c.shown +
                                  kDiskFull + "\r\n" + kNextLine + "X  "),
                          afterSummary(r.out)))
        << c.keys << " " << c.memberName;
    // All three cases end in the same file name, the squeezed one by way of its stored name. The
    // file stays behind, empty, after the failed write.
    EXPECT_EQ(filesOnB(), std::vector<std::string>{"NOTE.TXT"});
    EXPECT_TRUE(dir_.read("full/NOTE.TXT").empty());
  }
}

}  // namespace
}  // namespace zobrix::testing
