// The library file and its directory, through the fake system:
// openLibrary finds the library, reads its directory, counts its slots and
// prints the summary line; rereadDirectory brings the directory back after
// member data has used the InputBuffer; directoryEntry reaches every slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "library/library.h"
#include "support/bytes.h"
#include "support/fake_dos.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

// Drives the library code from a parsed command-line argument to its console output, and compares
// what was printed, read and kept in memory with values worked out from the library's bytes. A
// Session ties a fake system, a console, a member ending and a Library together: files go onto the
// fake drives first, then open runs, then the tests look at console, read log and directory.
// Member data and the directory image use the same buffer, so a test that drains a member calls
// rereadDirectory before it looks up entries again. Parameterised suites cover directory shapes,
// long directories, name matching and fixture files; single tests cover the failures.
struct MemberEnded {};

// Control leaves getByte by the exception and lands in the test's catch block. The endless read
// loops below rely on this, as nothing else gets them out.
class ThrowingEnding final : public MemberEnding {
 protected:
  void unwindMember() override { throw MemberEnded{}; }
};

// One run of the program up to the summary: the fake system with the
// program's arguments, a console on it, and the library state.
struct Session {
  explicit Session(const std::vector<std::string>& arguments = {"TEST"}) : fake(arguments) {}

  // What start-up does: the library's FCB is the parsed first argument.
  bool open() {
    library.fcb = fake.programSegmentPrefix().firstArgument;
    return openLibrary(library, console);
  }
  std::string shown() const { return fake.consoleText(); }

  // Members are built in the order they are declared; console and library are built on fake,
  // library also on ending. Moving fake or ending below them would hand over objects that do not
  // exist yet.
  FakeDos fake;
  Console console{fake};
  ThrowingEnding ending;
  Library library{fake, ending};
};

// Leaves the opening to the test, which can still fill the buffer or arrange a failure before it.
std::unique_ptr<Session> sessionWith(const Bytes& bytes, const std::vector<std::string>& arguments = {"TEST"},
                                     const std::string& fileName = "TEST.LBR") {
  auto session = std::make_unique<Session>(arguments);
  session->fake.putFile('A', fileName, bytes);
  return session;
}

// Low byte first: bytes 34h 12h give 1234h. The shift binds tighter than the OR, and at() throws
// if either byte lies outside the data.
std::uint16_t wordIn(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

// Keeps the blanks that pad the name, as nameIn does, so that the two can be compared.
std::string nameOf(const DirectoryEntry& e) {
  return std::string(e.name.begin(), e.name.end()) + "." + std::string(e.extension.begin(), e.extension.end());
}

// Within an entry, byte 0 is the status, bytes 1 to 8 the name and bytes 9 to 11 the extension.
std::string nameIn(const Bytes& library, std::size_t slot) {
  const std::size_t at = slot * kLbrEntrySize;
  return std::string(library.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     library.begin() + static_cast<std::ptrdiff_t>(at + 9)) +
         "." +
         std::string(library.begin() + static_cast<std::ptrdiff_t>(at + 9),
                     library.begin() + static_cast<std::ptrdiff_t>(at + 12));
}

// Every slot from 1 on, as directoryEntry gives it, against the library's
// own bytes; slots the file does not hold must read as never used.
void expectEveryEntry(Library& library, const Bytes& bytes, std::size_t slots) {
  // Slot 0 is left out, since it describes the directory itself. A failing ASSERT leaves just this
  // helper, and the calling test goes on.
  for (std::size_t slot = 1; slot < slots; ++slot) {
    const DirectoryEntry entry = directoryEntry(library, static_cast<std::uint16_t>(slot));
    const std::size_t at = slot * kLbrEntrySize;
    // An entry counts as held only if all its 32 bytes are in the file. In a file of 192 bytes
    // slot 5 ends at byte 191 and is held, while slot 6 would start at 192 and must read as never
    // used.
    if (at + kLbrEntrySize > bytes.size()) {
      ASSERT_EQ(entry.status, kEntryNeverUsed) << "slot " << slot << " lies past the end of the file";
      continue;
    }
    ASSERT_EQ(entry.status, bytes[at]) << "slot " << slot;
    if (entry.status != kEntryActive) continue;
    ASSERT_EQ(nameOf(entry), nameIn(bytes, slot)) << "slot " << slot;
    ASSERT_EQ(entry.index, wordIn(bytes, at + 12)) << "slot " << slot;
    ASSERT_EQ(entry.length, wordIn(bytes, at + 14)) << "slot " << slot;
  }
}

void expectNoReadAbove108(const FakeDos& fake) {
  for (const std::string& line : fake.log) {
    if (line.rfind("read ", 0) != 0) continue;
    // stoi stops at the @, so "108@0" gives 108.
    const int records = std::stoi(line.substr(5));
    EXPECT_LE(records, 108) << line << ": more than the InputBuffer holds";
  }
}


// Directory shapes -------------------------------------

struct ShapeCase {
  const char* what;
  Bytes library;
  unsigned slots;
  unsigned freeSlots;
  // The records a re-read has to cover, at least 32 even for a 1-record directory.
  std::uint16_t directoryRecords;
  std::vector<std::string> reads;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.what; }

std::vector<ShapeCase> shapes() {
  std::vector<ShapeCase> cases;

  cases.push_back({"a 10-record library with a 1-record directory",
                   LbrWriter().member("ONE.TXT", recordsOf(9, 1)).build(), 4, 2, 32, {"read 32@0"}});

  // The first member's data begins with zeros, as active entries would: the
  // walk must stop at slot 3 and never take it for slot 4.
  cases.push_back({"a full 1-record directory",
                   LbrWriter()
                       .member("A.TXT", Bytes(128, 0x00))
                       .member("B.TXT", Bytes(128, 0x00))
                       .member("C.TXT", Bytes(128, 0x00))
                       .build(),
                   4, 0, 32, {"read 32@0"}});

  {
    LbrWriter w;
    w.directoryRecords(16);
    for (int i = 0; i < 12; ++i) w.member("M" + std::to_string(i) + ".TXT", recordsOf(1, 10 + i));
    cases.push_back({"a 16-record directory with 12 active then never-used entries", w.build(), 64, 51, 32,
                     {"read 32@0"}});
  }

  // Slots 2, 4 and 6 of the 8 are deleted, so 8 - 1 - 4 gives 3 free. A deleted entry must not
  // stop the walk, or D.TXT in slot 7 would be missed.
  cases.push_back({"deleted entries between active ones count as free",
                   LbrWriter()
                       .directoryRecords(2)
                       .member("A.TXT", recordsOf(1, 2))
                       .deleted("OLD1.TXT", recordsOf(1, 3))
                       .member("B.TXT", recordsOf(1, 4))
                       .entry(LbrEntry::named("OLD2.TXT", 0, 0, 0x01))  // any status but 00h and FFh is deleted
                       .member("C.TXT", recordsOf(1, 5))
                       .entry(LbrEntry::named("OLD3.TXT", 0, 0, 0x80))
                       .member("D.TXT", recordsOf(1, 6))
                       .build(),
                   8, 3, 32, {"read 32@0"}});

  // The walk stops at slot 2, so B.TXT in slot 3 is counted as free: 4 slots less entry 0 and
  // A.TXT. expectEveryEntry still finds B.TXT active there, so the count and the lookup differ
  // here.
  cases.push_back({"an active entry after a never-used one is not counted",
                   LbrWriter()
                       .member("A.TXT", recordsOf(1, 2))
                       .entry(LbrEntry::named("GAP.TXT", 0, 0, kLbrUnused))
                       .member("B.TXT", recordsOf(1, 3))
                       .build(),
                   4, 2, 32, {"read 32@0"}});

  {
    LbrEntry junk = LbrEntry::named("JUNK.XYZ", 0x1234, 0, 0xFE);
    junk.rest.fill(0xFF);
    cases.push_back({"entry 0's status, name and index are not looked at",
                     LbrWriter().entry0(junk).member("A.TXT", recordsOf(1, 2)).build(), 4, 2, 32, {"read 32@0"}});
  }
  {
    // A walk that began at slot 0 would stop at once on this status and miss A.TXT.
    LbrEntry active = LbrEntry::named("", 0xFFFF, 0, kLbrUnused);
    cases.push_back({"entry 0 marked never used still describes the directory",
                     LbrWriter().entry0(active).member("A.TXT", recordsOf(1, 2)).build(), 4, 2, 32, {"read 32@0"}});
  }
  {
    LbrWriter w;
    w.directoryRecords(32);
    for (int i = 0; i < 5; ++i) w.member("M" + std::to_string(i) + ".TXT", recordsOf(1, 20 + i));
    cases.push_back({"a directory of exactly 32 records is read once", w.build(), 128, 122, 32, {"read 32@0"}});
  }
  {
    LbrWriter w;
    w.directoryRecords(33);
    for (int i = 0; i < 5; ++i) w.member("M" + std::to_string(i) + ".TXT", recordsOf(1, 20 + i));
    // One record more than the first read covers. The second read starts again at record 0 instead
    // of going on at record 32.
    cases.push_back({"a directory of 33 records is read twice", w.build(), 132, 126, 33, {"read 32@0", "read 33@0"}});
  }
  {
    LbrWriter w;
    w.directoryRecords(108);
    for (int i = 0; i < 431; ++i) w.member("M" + std::to_string(i) + ".TXT", {});
    // 108 records fill the InputBuffer exactly: 108 x 128 = 13824 bytes, or 432 slots. Entry 0 and
    // 431 members use all of them.
    cases.push_back({"a full directory of 108 records", w.build(), 432, 0, 108, {"read 32@0", "read 108@0"}});
  }

  // The free count must be 0 too: taking entry 0 off no slots would give -1.
  cases.push_back({"entry 0 of length 0 gives no slots",
                   LbrWriter().entry0Length(0).member("A.TXT", recordsOf(1, 2)).build(), 0, 0, 32, {"read 32@0"}});

  // The file ends inside its own directory: the entries that it does not
  // hold count as never used, whatever the buffer held before.
  cases.push_back({"the file ends after the first of 8 directory records",
                   LbrWriter()
                       .directoryRecords(8)
                       .member("A.TXT", recordsOf(1, 2))
                       .member("B.TXT", recordsOf(1, 3))
                       .member("C.TXT", recordsOf(1, 4))
                       .truncateTo(128)
                       .build(),
                   32, 28, 32, {"read 32@0"}});
  {
    // Entries 6 and 7 would be zero padding (status 00h) if taken as read.
    LbrWriter w;
    w.directoryRecords(8);
    for (int i = 0; i < 9; ++i) w.member("M" + std::to_string(i) + ".TXT", recordsOf(1, 30 + i));
    // 192 bytes hold entries 0 to 5, so five members count and 32 - 6 leaves 26. Counting the
    // padded slots 6 and 7 as well would give 24.
    cases.push_back({"the file ends inside a directory record, on an entry boundary", w.truncateTo(128 + 64).build(),
                     32, 26, 32, {"read 32@0"}});
  }
  {
    // A 40-record directory of which the file holds 35 records: slots 1 and
    // 139 active, deleted ones between, slots 140 on not in the file.
    LbrWriter w;
    w.directoryRecords(40);
    w.member("FIRST.TXT", {});
    for (int slot = 2; slot < 139; ++slot) w.entry(LbrEntry::named("DEL.TXT", 0, 0, kLbrDeleted));
    w.member("LAST.TXT", {});
    // Entry 0 and two members make 3 used of 160. directoryRecords stays at 40, the length entry 0
    // claims, and the second read asks for 40 records though the file has 35.
    cases.push_back({"the file ends inside a directory longer than 32 records", w.truncateTo(35 * 128).build(), 160,
                     157, 40, {"read 32@0", "read 40@0"}});
  }
  {
    // Entry 0's length field lies in the file even though entry 0 does not
    // lie there whole.
    cases.push_back({"the file ends inside entry 0, after its length field",
                     LbrWriter().member("A.TXT", recordsOf(1, 2)).truncateTo(20).build(), 4, 3, 32, {"read 32@0"}});
    // Before it, the field is the zero padding of the record read.
    cases.push_back({"the file ends inside entry 0, before its length field",
                     LbrWriter().member("A.TXT", recordsOf(1, 2)).truncateTo(10).build(), 0, 0, 32, {"read 32@0"}});
  }
  return cases;
}

class DirectoryShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DirectoryShapes, GiveTheSummaryLineAndReads) {
  const ShapeCase& c = GetParam();
  auto session = sessionWith(c.library);
  session->library.buffer.fill(0x00);  // left-over zeros look like active entries
  ASSERT_TRUE(session->open()) << escaped(session->shown());
  EXPECT_TRUE(sameBytes(toBytes(summaryLine(c.slots, c.freeSlots)), session->fake.console));
  EXPECT_EQ(session->library.directory.slotCount, c.slots);
  EXPECT_EQ(session->library.directory.directoryRecords, c.directoryRecords);
  // Checked before expectEveryEntry, so the log holds the reads of the opening alone.
  EXPECT_EQ(session->fake.log, c.reads);
  expectEveryEntry(session->library, c.library, c.slots);
}

INSTANTIATE_TEST_SUITE_P(Library, DirectoryShapes, ::testing::ValuesIn(shapes()));

// Reading the directory back --------------------------------------------

TEST(LibraryRereadDirectory, AskForDirectoryRecordsFromRecordZero) {
  // Short directories still ask for 32 records. From 33 on the request is the length itself, in
  // one read where the opening took two.
  struct RereadCase {
    std::uint16_t directory;
    const char* reread;
  };
  for (const RereadCase& c : {RereadCase{1, "read 32@0"}, RereadCase{32, "read 32@0"}, RereadCase{33, "read 33@0"},
                              RereadCase{100, "read 100@0"}, RereadCase{108, "read 108@0"}}) {
    SCOPED_TRACE("directory of " + std::to_string(c.directory) + " records");
    // 150 records are more than the 108 the buffer holds, so the first fill replaces the whole
    // image, even that of a 108-record directory.
    const Bytes member = recordsOf(150, 7);
    const Bytes bytes = LbrWriter().directoryRecords(c.directory).member("BIG.DAT", member).member("B.TXT", {}).build();
    auto session = sessionWith(bytes);
    ASSERT_TRUE(session->open());
    Library& library = session->library;
    const DirectoryEntry big = directoryEntry(library, 1);
    ASSERT_EQ(big.length, 150);

    // A member operation overwrites the image with member data.
    library.reader.startMember(big);
    Bytes got;
    try {
      for (;;) got.push_back(library.reader.getByte());
    } catch (const MemberEnded&) {
    }
    ASSERT_TRUE(sameBytes(member, got));
    session->fake.log.clear();

    rereadDirectory(library);
    EXPECT_EQ(session->fake.log, std::vector<std::string>{c.reread});
    expectEveryEntry(library, bytes, 4u * c.directory);
    EXPECT_EQ(directoryEntry(library, 1).index, big.index);

    rereadDirectory(library);
    // The log was not cleared in between. Exactly two reads therefore also show that the lookups
    // in expectEveryEntry read nothing while the directory fits the buffer.
    EXPECT_EQ(session->fake.log, (std::vector<std::string>{c.reread, c.reread})) << "every re-read asks the same";
    // Entry 0, BIG.DAT and B.TXT are in use, so a 1-record directory shows 4 slots with 1 free.
    EXPECT_TRUE(sameBytes(toBytes(summaryLine(4u * c.directory, 4u * c.directory - 3)), session->fake.console))
        << "nothing is printed again";
  }
}

// Directories longer than the InputBuffer -------------------------------

struct LongCase {
  std::uint16_t records;
  std::set<std::size_t> active;  // every other slot is deleted
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.records << " records"; }

class LongDirectories : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongDirectories, KeepEverySlotReachable) {
  const LongCase& c = GetParam();
  const std::size_t slots = 4u * c.records;
  LbrWriter w;
  w.directoryRecords(c.records);
  // Slots are filled strictly in order, one writer call for each, so the counter is the slot the
  // entry ends up in. The slot number also seeds the data, which makes a mix-up of two members
  // visible.
  for (std::size_t slot = 1; slot < slots; ++slot) {
    if (c.active.count(slot) != 0) {
      w.member("M" + std::to_string(slot) + ".DAT", recordsOf(2, static_cast<unsigned>(slot)));
    } else {
      w.entry(LbrEntry::named("DEL.DAT", 0, 0, kLbrDeleted));
    }
  }
  const Bytes bytes = w.build();
  auto session = sessionWith(bytes);
  ASSERT_TRUE(session->open()) << escaped(session->shown());
  Library& library = session->library;

  // No slot is left never used, so the walk runs to the end. For 109 records with 7 active slots
  // that gives 436 - 1 - 7 = 428 free.
  EXPECT_TRUE(
      sameBytes(toBytes(summaryLine(static_cast<unsigned>(slots), static_cast<unsigned>(slots - 1 - c.active.size()))),
                session->fake.console));
  EXPECT_EQ(library.directory.slotCount, slots);
  EXPECT_EQ(library.directory.directoryRecords, c.records);
  // Guards log[0] and shows that the first 32 records were not enough. The later reads are not
  // pinned; expectNoReadAbove108 bounds their size.
  ASSERT_GE(session->fake.log.size(), 2u);
  EXPECT_EQ(session->fake.log[0], "read 32@0");
  expectEveryEntry(library, bytes, slots);

  // Every active member, from the last back to the first, then the whole
  // directory again after a re-read.
  for (auto it = c.active.rbegin(); it != c.active.rend(); ++it) {
    // Looked up before startMember, while the directory is in place. The rereadDirectory at the
    // end of the pass restores it for the next one.
    const DirectoryEntry entry = directoryEntry(library, static_cast<std::uint16_t>(*it));
    ASSERT_EQ(entry.status, kEntryActive) << "slot " << *it;
    // The name is M, the digits, and blanks up to eight characters: slot 432 has 3 digits, so 7 -
    // 3 = 4 blanks follow.
    ASSERT_EQ(nameOf(entry), "M" + std::to_string(*it) + std::string(7 - std::to_string(*it).size(), ' ') + ".DAT");
    library.reader.startMember(entry);
    Bytes got;
    try {
      for (;;) got.push_back(library.reader.getByte());
    } catch (const MemberEnded&) {
    }
    ASSERT_TRUE(sameBytes(recordsOf(2, static_cast<unsigned>(*it)), got)) << "slot " << *it;
    rereadDirectory(library);
  }
  expectEveryEntry(library, bytes, slots);
  expectNoReadAbove108(session->fake);
}

// Slot 431 is the last in the first 108 records (108 x 4 = 432) and 432 the first beyond them; 863
// and 864 are the same pair for 216 records. The sets also take in the last slot of each
// directory, such as 435 for 109 records.
INSTANTIATE_TEST_SUITE_P(Library, LongDirectories,
                         ::testing::Values(LongCase{109, {1, 2, 200, 431, 432, 433, 435}},
                                           LongCase{200, {1, 2, 400, 431, 432, 433, 600, 799}},
                                           LongCase{216, {1, 431, 432, 863}},
                                           LongCase{300, {1, 431, 432, 863, 864, 865, 1000, 1199}}));

TEST(LibraryLongDirectory, AnActiveEntryAfterANeverUsedOneStaysReachable) {
  LbrWriter w;
  w.directoryRecords(200);
  w.member("A.DAT", recordsOf(1, 1)).member("B.DAT", recordsOf(1, 2)).member("C.DAT", recordsOf(1, 3));
  // Slots 4 to 699 are never used, which puts LATE.DAT into slot 700, in directory record 175 and
  // so beyond one bufferful.
  for (std::size_t slot = 4; slot < 700; ++slot) w.entry(LbrEntry::named("", 0, 0, kLbrUnused));
  w.member("LATE.DAT", recordsOf(1, 4));
  const Bytes bytes = w.build();
  auto session = sessionWith(bytes);
  ASSERT_TRUE(session->open());
  // In use are entry 0 and the three members before the gap, so 800 - 4 = 796; LATE.DAT is not
  // counted.
  EXPECT_TRUE(sameBytes(toBytes(summaryLine(800, 796)), session->fake.console));
  const DirectoryEntry late = directoryEntry(session->library, 700);
  EXPECT_EQ(late.status, kEntryActive);
  EXPECT_EQ(nameOf(late), "LATE    .DAT");
  expectEveryEntry(session->library, bytes, 800);
  expectNoReadAbove108(session->fake);
}

TEST(LibraryLongDirectory, AFileEndingInsideALongDirectoryLeavesTheRestNeverUsed) {
  LbrWriter w;
  w.directoryRecords(200);
  for (std::size_t slot = 1; slot < 800; ++slot) {
    if (slot == 1 || slot == 300 || slot == 700) {
      w.member("M" + std::to_string(slot) + ".DAT", {});
    } else {
      w.entry(LbrEntry::named("DEL.DAT", 0, 0, kLbrDeleted));
    }
  }
  const Bytes bytes = w.truncateTo(108 * 128).build();  // slot 700 lies past the end
  auto session = sessionWith(bytes);
  session->library.buffer.fill(0x00);
  ASSERT_TRUE(session->open()) << escaped(session->shown());
  // The file holds slots 0 to 431, with entry 0 and slots 1 and 300 in use: 800 - 3 = 797.
  EXPECT_TRUE(sameBytes(toBytes(summaryLine(800, 797)), session->fake.console));
  expectEveryEntry(session->library, bytes, 800);
  expectNoReadAbove108(session->fake);
}

// Finding the library ---------------------------------------------------

struct FindCase {
  std::vector<std::string> arguments;
  char drive;
  std::vector<std::string> files;  // on that drive, each a small library
  std::string shownName;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << '"' << c.arguments.front() << '"'; }

class FindLibrary : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindLibrary, OpensTheFirstMatchAndNamesItAsFound) {
  const FindCase& c = GetParam();
  Session session(c.arguments);
  for (const std::string& file : c.files) {
    // Files that must not be chosen get valid library contents too. Opening a wrong one would
    // succeed with the same 4 and 2, so the name in the summary line is what tells them apart.
    session.fake.putFile(c.drive, file, LbrWriter().member(file.substr(0, file.find('.')) + ".X", {}).build());
  }
  ASSERT_TRUE(session.open()) << escaped(session.shown());
  EXPECT_TRUE(sameBytes(toBytes(summaryLine(c.shownName, 4, 2)), session.fake.console));
}

// The typed extension gives way to LBR, a blank argument matches like a wildcard, and * and ? are
// understood. MIKE found before ZULU shows that the first match goes by name order, not by the
// order in which the files were put on the drive.
INSTANTIATE_TEST_SUITE_P(
    Library, FindLibrary,
    ::testing::Values(
        FindCase{{"B:"}, 'B', {"README.TXT", "UTILS.LBR"}, "B:UTILS.LBR"},
        FindCase{{"FOO.ARC"}, 'A', {"FOO.ARC", "FOO.LBR"}, "A:FOO.LBR"},
        FindCase{{"FOO"}, 'A', {"BAR.LBR", "FOO.LBR"}, "A:FOO.LBR"},
        FindCase{{"A*"}, 'A', {"AARDVARK.LBR", "ABC.LBR", "ZED.LBR"}, "A:AARDVARK.LBR"},
        FindCase{{"A*"}, 'A', {"BAR.LBR", "ZED.LBR", "ALPHA.LBR"}, "A:ALPHA.LBR"},
        FindCase{{"T?ST"}, 'A', {"TOST.ARC", "TEST.LBR"}, "A:TEST.LBR"},
        FindCase{{"   "}, 'A', {"NOTES.TXT", "ZULU.LBR", "MIKE.LBR"}, "A:MIKE.LBR"},
        FindCase{{"ABCDEFGH"}, 'A', {"ABCDEFGH.LBR"}, "A:ABCDEFGH.LBR"},
        FindCase{{"SHORT"}, 'A', {"SHORT.LBR"}, "A:SHORT.LBR"},
        FindCase{{"test"}, 'A', {"test.lbr"}, "A:test.lbr"},
        FindCase{{"c:Lib"}, 'C', {"lib.LBR"}, "C:lib.LBR"}));

// What ends the program here --------------------------------------------

TEST(LibraryFailures, AnEmptyFileIsAPrematureEndOfFile) {
  // The read is made and logged; its result, no record at all, ends the opening. A file of 10
  // bytes does open, with 0 slots, as the shapes above show.
  auto session = sessionWith({});
  EXPECT_FALSE(session->open());
  EXPECT_TRUE(sameBytes(toBytes(kPrematureEnd), session->fake.console));
  EXPECT_EQ(session->fake.log, std::vector<std::string>{"read 32@0"});
}

TEST(LibraryFailures, AMissingLibraryIsNotFound) {
  // Three near misses: another extension, another name, and a name that merely begins with the
  // argument.
  Session session({"TEST"});
  session.fake.putFile('A', "TEST.ARC", LbrWriter().build());
  session.fake.putFile('A', "OTHER.LBR", LbrWriter().build());
  session.fake.putFile('A', "TESTS.LBR", LbrWriter().build());
  EXPECT_FALSE(session.open());
  EXPECT_TRUE(sameBytes(toBytes(kNotFound), session.fake.console));
  EXPECT_TRUE(session.fake.log.empty()) << "nothing is read";
}

TEST(LibraryFailures, ADriveThatDoesNotExistFindsNothing) {
  Session session({"Q:"});
  EXPECT_FALSE(session.open());
  EXPECT_TRUE(sameBytes(toBytes(kNotFound), session.fake.console));
}

TEST(LibraryFailures, AHostNameThatDoesNotFitEightDotThreeIsNotSeen) {
  // The argument is the first eight characters of the host name, so a search that cut long names
  // to eight would find the file.
  Session session({"MY-ARCHI"});
  session.fake.putFile('A', "my-archive.lbr", LbrWriter().build());
  EXPECT_FALSE(session.open());
  EXPECT_TRUE(sameBytes(toBytes(kNotFound), session.fake.console));
}

TEST(LibraryFailures, AFailedFirstReadIsAPrematureEndOfFile) {
  auto session = sessionWith(LbrWriter().member("A.TXT", recordsOf(1, 1)).build());
  session->fake.failReadNumber = 1;
  EXPECT_FALSE(session->open());
  EXPECT_TRUE(sameBytes(toBytes(kPrematureEnd), session->fake.console));
  EXPECT_EQ(session->fake.log, std::vector<std::string>{"read 32@0"});
}

TEST(LibraryFailures, AFailedReadOfTheWholeDirectoryIsAPrematureEndOfFile) {
  // 33 records force the second read, which is the one made to fail. The summary must not appear,
  // although the first read went through.
  auto session = sessionWith(LbrWriter().directoryRecords(33).member("A.TXT", recordsOf(1, 1)).build());
  session->fake.failReadNumber = 2;
  EXPECT_FALSE(session->open());
  EXPECT_TRUE(sameBytes(toBytes(kPrematureEnd), session->fake.console));
  EXPECT_EQ(session->fake.log, (std::vector<std::string>{"read 32@0", "read 33@0"}));
}

TEST(LibraryFailures, ALibraryThatCannotBeOpenedGivesOneLineWithItsNameAndTheReason) {
  auto session = sessionWith(LbrWriter().member("A.TXT", recordsOf(1, 1)).build());
  session->fake.openError = EACCES;
  EXPECT_FALSE(session->open());
  const std::string shown = session->shown();
  EXPECT_NE(shown.find("TEST.LBR"), std::string::npos) << escaped(shown);
  EXPECT_NE(shown.find(std::strerror(EACCES)), std::string::npos) << escaped(shown);
  // With fewer than two characters, size() - 2 would wrap round and substr would throw.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << escaped(shown);
  EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "one line: " << escaped(shown);
  EXPECT_EQ(shown.find(kNotFound), std::string::npos);
  EXPECT_EQ(shown.find(kPrematureEnd), std::string::npos);
  EXPECT_TRUE(session->fake.log.empty()) << "nothing is read";
}

// The real libraries ----------------------------------------------------

// The summary as read from the file's own bytes: slots are 4 x entry 0's
// length; the walk stops at the first 0xFF (or the end of the file), counts
// 0x00, passes over anything else.
struct Reading {
  unsigned slots = 0;
  // Starts at 1 for entry 0, which takes a slot itself.
  unsigned used = 1;
  std::uint16_t length = 0;
};

Reading readDirectory(const Bytes& bytes) {
  Reading r;
  r.length = wordIn(bytes, 14);
  // The count is kept to 16 bits, so a length of 4000h would wrap to 0 slots.
  r.slots = (4u * r.length) & 0xFFFF;
  for (std::size_t slot = 1; slot < r.slots; ++slot) {
    const std::size_t at = slot * kLbrEntrySize;
    const std::uint8_t status = at + kLbrEntrySize <= bytes.size() ? bytes[at] : kLbrUnused;
    if (status == kLbrUnused) break;
    if (status == kLbrActive) ++r.used;
  }
  return r;
}

class RealLibraries : public ::testing::TestWithParam<std::string> {};

TEST_P(RealLibraries, GiveTheSummaryTheirDirectoryBytesCallFor) {
  const std::string name = GetParam();
  const std::string path = sharedFixture("real/" + name + ".LBR");
  if (path.empty()) GTEST_SKIP() << "shared fixture real/" << name << ".LBR is absent";
  const Bytes bytes = readFile(path);
  const Reading expected = readDirectory(bytes);

  auto session = sessionWith(bytes, {name}, name + ".LBR");
  ASSERT_TRUE(session->open()) << escaped(session->shown());
  EXPECT_TRUE(sameBytes(toBytes(summaryLine("A:" + name + ".LBR", expected.slots, expected.slots - expected.used)),
                        session->fake.console));
  EXPECT_EQ(session->library.directory.slotCount, expected.slots);
  // The template argument is spelled out because 32 is an int and length is not, and max needs
  // both of one type.
  EXPECT_EQ(session->library.directory.directoryRecords, std::max<std::uint16_t>(32, expected.length));
  if (expected.length <= 32) {
    EXPECT_EQ(session->fake.log, std::vector<std::string>{"read 32@0"});
  }
  expectEveryEntry(session->library, bytes, expected.slots);
}

INSTANTIATE_TEST_SUITE_P(Library, RealLibraries,
                         ::testing::Values("CRLZH20", "DOCFILES", "LT31", "SHORTREC", "SQUEEZED", "Z3TCAP"));

// The fixtures' readme describes them; the counts above are taken from the
// bytes, and these pin what the readme says of them.
TEST(RealLibrariesAsDescribed, FullAndDeletedSlotsAreWhereTheReadmeSaysSo) {
  // Checks readDirectory by itself, without a session. It supplies the expected values for
  // RealLibraries, so a mistake in it would go unnoticed there if the library code made the same
  // one.
  struct Known {
    const char* name;
    unsigned slots;
    unsigned freeSlots;
  };
  for (const Known& k : {Known{"LT31", 12, 0}, Known{"Z3TCAP", 96, 10}, Known{"SHORTREC", 4, 2}}) {
    const std::string path = sharedFixture(std::string("real/") + k.name + ".LBR");
    // Goes on to the next fixture; a skip here would end the loop for the others too.
    if (path.empty()) continue;
    const Reading r = readDirectory(readFile(path));
    EXPECT_EQ(r.slots, k.slots) << k.name;
    EXPECT_EQ(r.slots - r.used, k.freeSlots) << k.name;
  }
}

}  // namespace
}  // namespace zobrix::testing
