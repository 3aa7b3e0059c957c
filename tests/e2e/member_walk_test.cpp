// The member walk through the real executable: libraries built by the test,
// keys on standard input, and the whole console transcript compared byte for
// byte with one built here from the member lines it must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// What a skipping key leaves after the line: its echo, two blanks, the line end.
std::string skipped(const std::string& echo) { return echo + "  \r\n"; }
// X: the echo and two blanks, and no line end.
const std::string kExited = "X  ";
// ?: the menu, then the line end of the command.
const std::string kMenuShown = "?  \r\n" + framedMenu() + "\r\n";

std::string walkHeader(unsigned slots, unsigned freeSlots) {
  return banner() + "\r\n" + framedMenu() + summaryLine(slots, freeSlots);
}

Bytes walkText(const std::string& text) { return toBytes(text + "\r\n"); }

class MemberWalk : public ::testing::Test {
 protected:
  RunResult run(const Bytes& library, const Bytes& keys) {
    dir_.write("TEST.LBR", library);
    Env env;
    for (char letter = 'A'; letter <= 'P'; ++letter) env.emplace_back(std::string("ZOBRIX_DRIVE_") + letter, "");
    return runProgram(zobrixExe(), {"TEST"}, keys, dir_.path(), env);
  }
  RunResult run(const Bytes& library, const std::string& keys) { return run(library, toBytes(keys)); }

  // The run ended by itself with status 0 and showed exactly this.
  static void expectTranscript(const RunResult& r, unsigned slots, unsigned freeSlots, const std::string& walk) {
    ASSERT_TRUE(r.exitedNormally()) << r;
    EXPECT_EQ(0, r.exitStatus) << r;
    EXPECT_TRUE(sameBytes(toBytes(walkHeader(slots, freeSlots) + walk), r.out));
  }

  TempDir dir_;
};

// ---------------------------------------------------------------------------
// Numbering and passes

TEST_F(MemberWalk, NumbersActiveMembersFromOneInEveryPassSkippingDeletedOnes) {
  const Bytes library = LbrWriter()
                            .directoryRecords(2)
                            .member("ONE.TXT", walkText("one"))
                            .deleted("OLD.TXT", walkText("old"))
                            .member("TWO.TXT", walkText("two"))
                            .deleted("GONE.TXT", walkText("gone"))
                            .member("THREE.DOC", Bytes(9 * 128, 'x'))
                            .build();
  const std::string pass = memberLine(1, "ONE", "TXT", 1) + skipped("N") + memberLine(2, "TWO", "TXT", 1) +
                           skipped("N") + memberLine(3, "THREE", "DOC", 2) + skipped("N") + "\r\n";
  const RunResult r = run(library, "NNNNNNX");
  expectTranscript(r, 8, 4, pass + pass + memberLine(1, "ONE", "TXT", 1) + kExited);
}

// The count for the summary stops at the first never-used entry; the walk
// passes over it and presents what follows.
TEST_F(MemberWalk, PresentsActiveEntriesAfterANeverUsedOneThoughTheyCountAsFree) {
  const Bytes library = LbrWriter()
                            .directoryRecords(2)
                            .member("ONE.TXT", walkText("one"))
                            .entry(LbrEntry::named("", 0, 0, kLbrUnused))
                            .deleted("DEL.TXT", walkText("deleted"))
                            .member("LATE.TXT", walkText("late"))
                            .entry(LbrEntry::named("ODD.TXT", 2, 1, 0x01))  // neither active nor unused
                            .member("LATER.TXT", walkText("later"))
                            .build();
  const std::string pass = memberLine(1, "ONE", "TXT", 1) + skipped("N") + memberLine(2, "LATE", "TXT", 1) +
                           skipped("N") + memberLine(3, "LATER", "TXT", 1) + skipped("N") + "\r\n";
  const RunResult r = run(library, "NNNX");
  expectTranscript(r, 8, 6, pass + memberLine(1, "ONE", "TXT", 1) + kExited);
}

// A full one-record directory: C.TXT stands in the last slot.
TEST_F(MemberWalk, QuestionMarkOnTheLastSlotShowsMenuThenTheSameMemberWithoutANewPass) {
  const Bytes library = LbrWriter()
                            .member("A.TXT", walkText("a"))
                            .member("B.TXT", walkText("b"))
                            .member("C.TXT", walkText("c"))
                            .build();
  const std::string c = memberLine(3, "C", "TXT", 1);
  const RunResult r = run(library, "NN??NX");
  expectTranscript(r, 4, 0,
                   memberLine(1, "A", "TXT", 1) + skipped("N") + memberLine(2, "B", "TXT", 1) + skipped("N") + c +
                       kMenuShown + c + kMenuShown + c + skipped("N") + "\r\n" + memberLine(1, "A", "TXT", 1) +
                       kExited);
}

TEST_F(MemberWalk, QuestionMarkInTheMiddleKeepsTheNumbering) {
  const Bytes library = LbrWriter()
                            .member("A.TXT", walkText("a"))
                            .deleted("D.TXT", walkText("d"))
                            .member("B.TXT", walkText("b"))
                            .build();
  const std::string b = memberLine(2, "B", "TXT", 1);
  const RunResult r = run(library, "N?NX");
  expectTranscript(r, 4, 1,
                   memberLine(1, "A", "TXT", 1) + skipped("N") + b + kMenuShown + b + skipped("N") + "\r\n" +
                       memberLine(1, "A", "TXT", 1) + kExited);
}

// Entry 0's length 16385 gives 4 slots in 16 bits: the walk covers 3 entries.
TEST_F(MemberWalk, SlotCountIsTakenIn16Bits) {
  const Bytes library = LbrWriter()
                            .entry0Length(16385)
                            .member("A.TXT", walkText("a"))
                            .member("B.TXT", walkText("b"))
                            .build();
  const RunResult r = run(library, "NNX");
  expectTranscript(r, 4, 1,
                   memberLine(1, "A", "TXT", 1) + skipped("N") + memberLine(2, "B", "TXT", 1) + skipped("N") +
                       "\r\n" + memberLine(1, "A", "TXT", 1) + kExited);
}

// 110 directory records are more than one read of the member buffer holds;
// B stands in slot 435, beyond the first 432 entries, and is presented again
// after ? and after V, which overwrites the buffer with B's data.
TEST_F(MemberWalk, WalksADirectoryLongerThanTheBufferAndComesBackToItAfterAView) {
  LbrWriter writer;
  writer.directoryRecords(110).member("A.TXT", walkText("alpha"));
  for (int slot = 2; slot < 435; ++slot) writer.entry(LbrEntry::named("OLD.TXT", 0, 1, kLbrDeleted));
  writer.member("B.TXT", walkText("beta"));
  const RunResult r = run(writer.build(), "N?VNX");
  ASSERT_TRUE(r.exitedNormally()) << r;
  EXPECT_EQ(0, r.exitStatus) << r;

  const std::string a = memberLine(1, "A", "TXT", 1);
  const std::string b = memberLine(2, "B", "TXT", 1);
  const std::string out = bytesToString(r.out);
  const std::string start = walkHeader(440, 437) + a + skipped("N") + b + kMenuShown + b + "V  ";
  ASSERT_GE(out.size(), start.size()) << r;
  EXPECT_TRUE(sameBytes(toBytes(start), toBytes(out.substr(0, start.size()))));
  const std::string end = "\r\n" + b + skipped("N") + "\r\n" + a + kExited;
  ASSERT_GE(out.size(), end.size()) << r;
  EXPECT_TRUE(sameBytes(toBytes(end), toBytes(out.substr(out.size() - end.size()))));
}

// ---------------------------------------------------------------------------
// Keys at the prompt

struct WalkKey {
  std::uint8_t key;
  const char* echo;
  bool exits;
};

TEST_F(MemberWalk, EachKeyIsEchoedFoldedOrNotAtAllAndSkipsUnlessItIsX) {
  const WalkKey keys[] = {
      {0x0D, "", false},   {0x0A, "", false},      {0x1B, "", false},  {0x18, "", false},
      {0x03, "", false},  // Ctrl-C at the prompt is a key like any other
      {0x00, "", false},   {0x08, "", false},      {0x1F, "", false},  {0x8D, "", false},
      {' ', " ", false},   {'N', "N", false},      {'n', "N", false},  {'z', "Z", false},
      {0x60, "`", false},  {0x7B, "{", false},     {0x7F, "\x7F", false}, {0xE1, "A", false},
      {'X', "X", true},    {'x', "X", true},       {0xD8, "X", true},  {0xF8, "X", true},
  };
  const Bytes library = LbrWriter().member("A.TXT", walkText("a")).member("B.TXT", walkText("b")).build();
  for (const WalkKey& k : keys) {
    SCOPED_TRACE(::testing::Message() << "key 0x" << std::hex << int{k.key});
    const RunResult r = run(library, Bytes{k.key, 'X'});
    const std::string first = memberLine(1, "A", "TXT", 1) + k.echo + "  ";
    expectTranscript(r, 4, 1, k.exits ? first : first + "\r\n" + memberLine(2, "B", "TXT", 1) + kExited);
  }
}

// A key that DOS gives as 0x00 and a second code: two keys, one member each.
TEST_F(MemberWalk, KeyDeliveredAsTwoCodesActsAsTwoKeys) {
  const Bytes library = LbrWriter()
                            .member("A.TXT", walkText("a"))
                            .member("B.TXT", walkText("b"))
                            .member("C.TXT", walkText("c"))
                            .build();
  const RunResult r = run(library, Bytes{0x00, 'H', 0x00, 'x'});
  expectTranscript(r, 4, 0,
                   memberLine(1, "A", "TXT", 1) + skipped("") + memberLine(2, "B", "TXT", 1) + skipped("H") +
                       memberLine(3, "C", "TXT", 1) + skipped("") + "\r\n" + memberLine(1, "A", "TXT", 1) +
                       kExited);
}

// Through a pipe, the bytes an arrow or function key sends on a terminal are
// keys one by one, as they always were: F2's ESC and O skip a member each,
// and its Q quick-extracts the third.
TEST_F(MemberWalk, FromAPipeTheBytesOfAnEscapeSequenceAreKeysOneByOne) {
  const Bytes library = LbrWriter()
                            .member("A.TXT", walkText("a"))
                            .member("B.TXT", walkText("b"))
                            .member("C.TXT", walkText("c"))
                            .member("D.TXT", walkText("d"))
                            .build();
  const RunResult r = run(library, "\x1bOQ\rX");
  expectTranscript(r, 8, 3,
                   memberLine(1, "A", "TXT", 1) + skipped("") + memberLine(2, "B", "TXT", 1) + skipped("O") +
                       memberLine(3, "C", "TXT", 1) + "Q  " + kDestinationPrompt + "\r\n" + kDone + "\r\n" +
                       memberLine(4, "D", "TXT", 1) + kExited);
  EXPECT_EQ((std::vector<std::string>{"C.TXT", "TEST.LBR"}), dir_.entries());
  EXPECT_TRUE(sameBytes(paddedToRecords(walkText("c")), dir_.read("C.TXT")));
}

// ---------------------------------------------------------------------------
// What the line shows of the entry

TEST_F(MemberWalk, SizeIsLengthInRecordsOverEightRoundedUpOverTheWhole16BitRange) {
  struct Size {
    std::uint16_t records;
    unsigned kilobytes;
  };
  const Size sizes[] = {{0, 0},       {1, 1},       {8, 1},       {9, 2},      {16, 2},
                        {17, 3},      {65528, 8191}, {65529, 8192}, {65535, 8192}};
  // Only the size is shown, so entries may point far past the end of the file.
  LbrWriter writer;
  writer.directoryRecords(3);
  std::string pass;
  unsigned number = 0;
  for (const Size& s : sizes) {
    const std::string name = "L" + std::to_string(s.records);
    writer.entry(LbrEntry::named(name + ".BIN", 0xFFFF, s.records));
    pass += memberLine(++number, name, "BIN", s.kilobytes) + skipped("N");
  }
  const RunResult r = run(writer.build(), std::string(sizeof sizes / sizeof sizes[0], 'N') + "X");
  expectTranscript(r, 12, 2, pass + "\r\n" + memberLine(1, "L0", "BIN", 0) + kExited);
}

TEST_F(MemberWalk, NameAndExtensionBytesAreShownWithBitSevenCleared) {
  const Bytes library = LbrWriter()
                            .directoryRecords(2)
                            .member(".TXT", walkText("no name"))
                            .member("README", walkText("no extension"))
                            .member("\xC1" "BC.T\xD8T", walkText("bit 7"))
                            .member("AB\xA0.TXT", walkText("0xA0 is no blank"))
                            .member("A B.C D", walkText("inner blanks"))
                            .build();
  const RunResult r = run(library, "NNNNNX");
  expectTranscript(r, 8, 2,
                   memberLine(1, "", "TXT", 1) + skipped("N") + memberLine(2, "README", "", 1) + skipped("N") +
                       memberLine(3, "ABC", "TXT", 1) + skipped("N") + memberLine(4, "AB ", "TXT", 1) +
                       skipped("N") + memberLine(5, "A B", "C D", 1) + skipped("N") + "\r\n" +
                       memberLine(1, "", "TXT", 1) + kExited);
}

// The name part, seen through the file that a quick extract creates under it:
// blanks dropped only at the end of the name, extension blanks kept (and then
// dropped by the host name), bit 7 kept (code page 437 in UTF-8).
TEST_F(MemberWalk, NamePartKeepsBitSevenAndTrimsOnlyTrueBlanks) {
  struct Named {
    const char* entryName;
    const char* fileOnDisk;  // nullptr: refused, nothing made
  };
  const Named members[] = {
      {".TXT", nullptr},  // a name of blanks before the extension: no hidden file
      {"README", "README"},
      {"\xC1" "BC.TXT", "\xE2\x94\xB4" "BC.TXT"},  // 0xC1 is the box piece U+2534
      {"AB\xA0.TXT", "AB\xC3\xA1.TXT"},              // 0xA0 is a-acute, not a blank
      {"A B.TXT", "A B.TXT"},
  };
  LbrWriter writer;
  writer.directoryRecords(2);
  std::string keys;
  for (const Named& m : members) {
    writer.member(m.entryName, walkText(std::string("data of ") + m.entryName));
    keys += "Q\r";
  }
  const RunResult r = run(writer.build(), keys + "X");
  ASSERT_TRUE(r.exitedNormally()) << r;
  EXPECT_EQ(0, r.exitStatus) << r;

  std::vector<std::string> expected = {"TEST.LBR"};
  for (const Named& m : members) {
    if (m.fileOnDisk != nullptr) expected.push_back(m.fileOnDisk);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, dir_.entries()) << r;
  EXPECT_NE(std::string::npos, bytesToString(r.out).find(".TXT    1k    > <\b\bQ  " + kDestinationPrompt + "\r\n" + kCannotMake))
      << r;
  for (const Named& m : members) {
    if (m.fileOnDisk == nullptr || !dir_.exists(m.fileOnDisk)) continue;
    Bytes data = walkText(std::string("data of ") + m.entryName);
    data.resize(128, kCpmEof);  // a quick extract copies whole records
    EXPECT_TRUE(sameBytes(data, dir_.read(m.fileOnDisk))) << m.fileOnDisk;
  }
}

// ---------------------------------------------------------------------------
// Where the walk ends by itself

struct WalkEnd {
  const char* name;
  Bytes library;
  unsigned slots;
  unsigned freeSlots;
};

// Nothing to present: one pass, its empty line, and the end, without a key
// read (the X typed is never needed).
TEST_F(MemberWalk, PassThatPresentsNoMemberEndsTheProgramAfterItsEmptyLine) {
  const WalkEnd cases[] = {
      {"all deleted",
       LbrWriter().deleted("A.TXT", walkText("a")).deleted("B.TXT", walkText("b")).build(), 4, 3},
      {"no entries", LbrWriter().directoryRecords(2).build(), 8, 7},
      {"statuses other than 0x00",
       LbrWriter()
           .entry(LbrEntry::named("ONE.TXT", 1, 0, 0x01))
           .entry(LbrEntry::named("E5.TXT", 1, 0, 0xE5))
           .entry(LbrEntry::named("LAST.TXT", 1, 0, kLbrUnused))
           .build(),
       4, 3},
      // Entry 0 of length 0: no slots, though the image holds active entries.
      {"zero slots",
       LbrWriter().entry0Length(0).member("A.TXT", walkText("a")).member("B.TXT", walkText("b")).build(), 0, 0},
      // 4 x 16384 is 0 in 16 bits.
      {"zero slots by wrap-around",
       LbrWriter().entry0Length(16384).member("A.TXT", walkText("a")).member("B.TXT", walkText("b")).build(), 0,
       0},
  };
  for (const WalkEnd& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run(c.library, "X");
    expectTranscript(r, c.slots, c.freeSlots, "\r\n");
  }
}

// ---------------------------------------------------------------------------
// After the member commands: which member comes next

struct WalkCommand {
  const char* keys;  // at member 1
  const char* echo;
  bool sameAgain;
};

TEST_F(MemberWalk, ViewAndPagePresentTheSameMemberAgainExtractsGoOn) {
  const WalkCommand commands[] = {
      {"V", "V", true},    {"v", "V", true},    {"P", "P", true},    {"p", "P", true},
      {"E\r", "E", false}, {"e\r", "E", false}, {"Q\r", "Q", false}, {"q\r", "Q", false},
  };
  const Bytes library = LbrWriter().member("A.TXT", walkText("alpha")).member("B.TXT", walkText("beta")).build();
  const std::string a = memberLine(1, "A", "TXT", 1);
  const std::string b = memberLine(2, "B", "TXT", 1);
  for (const WalkCommand& c : commands) {
    SCOPED_TRACE(c.keys);
    TempDir fresh;  // each extraction in a folder of its own
    std::swap(dir_, fresh);
    const RunResult r = run(library, std::string(c.keys) + "X");
    ASSERT_TRUE(r.exitedNormally()) << r;
    EXPECT_EQ(0, r.exitStatus) << r;
    const std::string out = bytesToString(r.out);
    const std::string header = walkHeader(4, 1);
    ASSERT_EQ(0u, out.rfind(header + a + c.echo + "  ", 0)) << r;
    const std::string next = "\r\n" + (c.sameAgain ? a : b) + kExited;
    ASSERT_GE(out.size(), next.size()) << r;
    EXPECT_TRUE(sameBytes(toBytes(next), toBytes(out.substr(out.size() - next.size())))) << r;
    // The member line of A stands once more only when it is presented again.
    std::size_t lines = 0;
    for (std::size_t at = out.find(a); at != std::string::npos; at = out.find(a, at + 1)) ++lines;
    EXPECT_EQ(c.sameAgain ? 2u : 1u, lines) << r;
  }
}

TEST_F(MemberWalk, ExtractDroppedAtTheDrivePromptGoesOnToTheNextMember) {
  const Bytes library = LbrWriter().member("A.TXT", walkText("alpha")).member("B.TXT", walkText("beta")).build();
  for (const char* command : {"EZ", "QZ", "e\x1B"}) {
    SCOPED_TRACE(command);
    const RunResult r = run(library, std::string(command) + "X");
    const std::string key(1, static_cast<char>(command[0] & ~0x20));
    const std::string answer = command[1] >= 0x20 ? std::string(1, command[1]) : "";
    expectTranscript(r, 4, 1,
                     memberLine(1, "A", "TXT", 1) + key + "  " + kDestinationPrompt + answer + "\r\n" +
                         memberLine(2, "B", "TXT", 1) + kExited);
    EXPECT_EQ(std::vector<std::string>{"TEST.LBR"}, dir_.entries()) << "a dropped command writes nothing";
  }
}

}  // namespace
}  // namespace zobrix::testing
