// -u and --delete on libraries that exist: the members kept are copied
// record for record with their entries (a damaged one CRC and all), files
// replace members of their name and are added after the rest, --delete
// takes out what the patterns select, --slots leaves room, the mode, the
// owner and a symbolic link stay as they were, and the lines and messages
// follow the other modes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/compressed_file.h"
#include "support/lbr_reader.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/crlzh_encoder.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using Names = std::vector<std::string>;

std::string text(const RunResult& run) { return bytesToString(run.out); }

constexpr std::uint16_t kOldDay = 0x2F00;   // 2011-01-30
constexpr std::uint16_t kOldTime = 0x6000;  // 12:00:00

void putWord(std::array<std::uint8_t, 16>& rest, std::size_t at, std::uint16_t value) {
  rest[at] = static_cast<std::uint8_t>(value);
  rest[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// An entry as a library tool leaves one: dates, the pad count, and the CRC
// of its records (changed by `crcChange`, for a damaged member); its
// records laid out by the writer.
LbrEntry datedEntry(LbrWriter& writer, std::string_view name, const Bytes& data, std::uint16_t crcChange = 0,
                    const Bytes& filler = Bytes(5, 0)) {
  const Bytes records = paddedToRecords(data);
  LbrEntry entry = LbrEntry::named(name, writer.appendRecords(data), static_cast<std::uint16_t>(records.size() / kLbrRecordSize));
  putWord(entry.rest, 0, lbrCrc(records) ^ crcChange);
  putWord(entry.rest, 2, kOldDay);
  putWord(entry.rest, 4, kOldDay + 1);
  putWord(entry.rest, 6, kOldTime);
  putWord(entry.rest, 8, kOldTime + 1);
  entry.rest[10] = static_cast<std::uint8_t>(records.size() - data.size());
  std::copy(filler.begin(), filler.end(), entry.rest.begin() + 11);
  return entry;
}

const Bytes kReadme = numberedLines(20);                       // 171 bytes
const Bytes kDamaged = recordsOf(2, 5);                        // 256
const Bytes kSqueezedText = numberedLines(300, "A squeezed line ");
const Bytes kNewNotes = toBytes("new notes\r\n");              // 11
const Bytes kNewFile = toBytes("a new file\r\n");              // 12

// README.TXT, DAMAGED.COM (its CRC wrong, its filler not zero), a deleted
// GONE.TXT, NOTES.TXT and SQ.TQT, under an entry 0 with dates of its own.
Bytes oldLibrary() {
  LbrWriter writer;
  writer.directoryRecords(2);
  LbrEntry own;
  putWord(own.rest, 2, 0x2000);  // created 2000-05-24
  putWord(own.rest, 4, 0x2E00);
  putWord(own.rest, 6, 0x1234);
  putWord(own.rest, 8, 0x4321);
  writer.entry0(own);
  writer.entry(datedEntry(writer, "README.TXT", kReadme));
  writer.entry(datedEntry(writer, "DAMAGED.COM", kDamaged, 0x0101, {1, 2, 3, 4, 5}));
  writer.deleted("GONE.TXT", toBytes("gone"));
  writer.entry(datedEntry(writer, "NOTES.TXT", toBytes("the old notes\r\n")));
  writer.entry(datedEntry(writer, "SQ.TQT", squeeze(kSqueezedText, "SQ.TXT")));
  return writer.build();
}

// SQ.TQT's size as the lines show it, in a column of 9.
std::string squeezedSize() {
  const std::string bytes = std::to_string(squeeze(kSqueezedText, "SQ.TXT").size());
  return std::string(9 - bytes.size(), ' ') + bytes;
}

std::vector<LbrReadMember> membersOf(const Bytes& library) {
  std::vector<LbrReadMember> members;
  EXPECT_TRUE(isWrittenLibrary(library, &members));
  return members;
}

// The entry of a copy: the old one's 32 bytes, with only its index moved.
::testing::AssertionResult copiedExactly(const LbrReadMember& copy, const Bytes& oldLibrary, std::size_t oldSlot) {
  const LbrReadEntry old = LbrReadEntry::at(oldLibrary, oldSlot);
  Bytes expected = old.raw;
  expected[12] = copy.entry.raw[12];
  expected[13] = copy.entry.raw[13];
  if (copy.entry.raw != expected)
    return ::testing::AssertionFailure() << escaped(copy.entry.raw) << " is not " << escaped(old.raw);
  const auto first = oldLibrary.begin() + static_cast<std::ptrdiff_t>(old.index * kLbrRecordSize);
  return sameBytes(Bytes(first, first + static_cast<std::ptrdiff_t>(old.length * kLbrRecordSize)), copy.records);
}

TEST(CliUpdate, ReplacesAndAddsAndCopiesTheRestRecordForRecord) {
  TempDir dir;
  const Bytes old = oldLibrary();
  dir.write("OLD.LBR", old);
  dir.write("notes.txt", kNewNotes);
  dir.write("new.txt", kNewFile);
  const RunResult run = runZobrix({"-u", "OLD.LBR", "notes.txt", "new.txt"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(text(run),
            "kept     README.TXT         171\n"
            "kept     DAMAGED.COM        256\n"
            "replaced NOTES.TXT           11  stored (notes.txt)\n"
            "kept     SQ.TQT       " + squeezedSize() + "\n"
            "added    NEW.TXT             12  stored (new.txt)\n"
            "5 members: 1 added, 1 replaced, 3 kept, 0 deleted; 8 slots, 2 free\n");

  const Bytes library = dir.read("OLD.LBR");
  const std::vector<LbrReadMember> members = membersOf(library);
  ASSERT_EQ(members.size(), 5u);
  EXPECT_TRUE(copiedExactly(members[0], old, 1));
  EXPECT_TRUE(copiedExactly(members[1], old, 2));
  EXPECT_TRUE(copiedExactly(members[3], old, 5));
  EXPECT_FALSE(members[1].crcHolds());  // still as damaged as it was
  EXPECT_EQ(members[2].entry.name(), "NOTES.TXT");
  EXPECT_TRUE(sameBytes(kNewNotes, members[2].bytes));
  EXPECT_EQ(members[4].entry.name(), "NEW.TXT");
  EXPECT_TRUE(sameBytes(kNewFile, members[4].bytes));
  // The library's creation stays; its last change is now.
  const LbrReadEntry own = LbrReadEntry::at(library, 0);
  EXPECT_EQ(own.createdDate, 0x2000);
  EXPECT_EQ(own.createdTime, 0x1234);
  EXPECT_GT(own.changedDate, 0x2E00);
  EXPECT_EQ(dir.entries(), (Names{"OLD.LBR", "new.txt", "notes.txt"}));

  const RunResult test = runZobrix({"-t", "OLD.LBR"}, dir);
  EXPECT_EQ(test.exitStatus, 1);
  EXPECT_EQ(text(test),
            "README.TXT   ok\n"
            "DAMAGED.COM  crc-bad, data ok\n"
            "NOTES.TXT    ok\n"
            "SQ.TQT       ok\n"
            "NEW.TXT      ok\n"
            "5 members tested: 4 good, 1 failed; 8 slots, 2 free; directory CRC ok\n");
}

// NAME.EXT=FILE gives a file whose own name CP/M would refuse a name, and
// under -z that name is the one the packed file's header holds.
TEST(CliUpdate, AnExplicitNameStandsForTheFilesOwn) {
  TempDir dir;
  const Bytes readme = numberedLines(200, "Read me, line ");
  dir.write("readme-for-cpm.txt", readme);
  const RunResult run = runZobrix({"-u", "NAMED.LBR", "READ.ME=readme-for-cpm.txt"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(text(run),
            "added    READ.ME           " + std::to_string(readme.size()) + "  stored (readme-for-cpm.txt)\n"
            "1 member: 1 added, 0 replaced, 0 kept, 0 deleted; 4 slots, 2 free\n");

  // The squeezed file holds READ.ME, so it takes the stored one's place.
  const RunResult packed = runZobrix({"-u", "-q", "-z", "squeeze", "NAMED.LBR", "read.me=readme-for-cpm.txt"}, dir);
  EXPECT_EQ(packed.exitStatus, 0) << packed;
  const std::vector<LbrReadMember> members = membersOf(dir.read("NAMED.LBR"));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].entry.name(), "READ.MQ");
  const DecodedFile decoded = decodeCompressedFile(members[0].bytes);
  EXPECT_EQ(decoded.method, codec::Method::squeezed);
  EXPECT_EQ(decoded.name, "READ.ME");
  EXPECT_TRUE(sameBytes(readme, decoded.bytes));
}

// A file is stored as it is, whatever it holds: one that begins as a
// squeezed file does and is not one is not decoded to be checked, and -t
// says afterwards what it holds.
TEST(CliUpdate, AFileThatLooksDamagedIsStoredAsItIs) {
  TempDir dir;
  const Bytes looks = concat({{0x76, 0xFF}, toBytes("\x12\x34NOT.TXT"), Bytes{0}, toBytes("no nodes follow")});
  dir.write("not.tqt", looks);
  const RunResult run = runZobrix({"-u", "LOOKS.LBR", "not.tqt"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  const std::vector<LbrReadMember> members = membersOf(dir.read("LOOKS.LBR"));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_TRUE(sameBytes(looks, members[0].bytes));
  EXPECT_TRUE(members[0].crcHolds());
  EXPECT_EQ(runZobrix({"-t", "-q", "LOOKS.LBR"}, dir).exitStatus, 1);
}

// A library may hold one name twice (in two cases, say): the file takes the
// first one's place, and the second goes.
TEST(CliUpdate, AFileReplacesEveryMemberOfItsName) {
  TempDir dir;
  dir.write("TWICE.LBR", LbrWriter()
                             .member("notes.txt", toBytes("lower"))
                             .member("KEEP.TXT", toBytes("kept"))
                             .member("NOTES.TXT", toBytes("upper"))
                             .build());
  dir.write("notes.txt", kNewNotes);
  const RunResult run = runZobrix({"-u", "TWICE.LBR", "notes.txt"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(text(run),
            "replaced NOTES.TXT           11  stored (notes.txt)\n"
            "kept     KEEP.TXT           128\n"
            "deleted  NOTES.TXT          128  (a second member of the name NOTES.TXT)\n"
            "3 members: 0 added, 1 replaced, 1 kept, 1 deleted; 4 slots, 1 free\n");
  const std::vector<LbrReadMember> members = membersOf(dir.read("TWICE.LBR"));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].entry.name(), "NOTES.TXT");
  EXPECT_TRUE(sameBytes(kNewNotes, members[0].bytes));
  EXPECT_EQ(members[1].entry.name(), "KEEP.TXT");
}

// A size as the lines show it, in a column of 9.
std::string column(std::size_t bytes) {
  const std::string digits = std::to_string(bytes);
  return std::string(9 - digits.size(), ' ') + digits;
}

// A file takes the place of the member that holds it whatever its packing:
// crunched, then stored, then squeezed, each run replaces the last one's
// member, and -x gives the file once, as it last was.
TEST(CliUpdate, AFileReplacesTheMemberThatHoldsItWhateverItsPacking) {
  TempDir dir;
  const Bytes first = numberedLines(300, "The first text, line ");
  const Bytes second = numberedLines(250, "The second text, line ");
  dir.write("readme.doc", first);
  ASSERT_EQ(runZobrix({"-u", "-q", "-z", "crunch", "DOCS.LBR", "readme.doc"}, dir).exitStatus, 0);
  ASSERT_EQ(membersOf(dir.read("DOCS.LBR")).at(0).entry.name(), "README.DZC");

  dir.write("readme.doc", second);
  const RunResult stored = runZobrix({"-u", "DOCS.LBR", "readme.doc"}, dir);
  EXPECT_EQ(stored.exitStatus, 0) << stored;
  EXPECT_EQ(text(stored), "replaced README.DOC   " + column(second.size()) +
                              "  stored (readme.doc), in place of README.DZC\n"
                              "1 member: 0 added, 1 replaced, 0 kept, 0 deleted; 4 slots, 2 free\n");
  ASSERT_EQ(runZobrix({"-x", "-q", "-d", "out", "DOCS.LBR"}, dir).exitStatus, 0);
  EXPECT_EQ(dir.entries("out"), Names{"README.DOC"});
  EXPECT_TRUE(sameBytes(second, dir.read("out/README.DOC")));

  const RunResult squeezed = runZobrix({"-u", "-z", "squeeze", "DOCS.LBR", "readme.doc"}, dir);
  EXPECT_EQ(squeezed.exitStatus, 0) << squeezed;
  const std::vector<LbrReadMember> members = membersOf(dir.read("DOCS.LBR"));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].entry.name(), "README.DQC");
  EXPECT_TRUE(sameBytes(second, decodeCompressedFile(members[0].bytes).bytes));
  EXPECT_EQ(text(squeezed), "replaced README.DQC   " + column(members[0].bytes.size()) +
                                "  squeezed (readme.doc), in place of README.DOC\n"
                                "1 member: 0 added, 1 replaced, 0 kept, 0 deleted; 4 slots, 2 free\n");
}

// Every member that holds the file goes, the first of them giving it its
// place: packed with its name in the header (with a drive before it, too),
// or stored under it in another case. A member packed with another file's
// name stays.
TEST(CliUpdate, EveryMemberHoldingTheFileGoes) {
  TempDir dir;
  const Bytes other = numberedLines(40, "Another file, line ");
  const Bytes crlzh = crlzhFile(other, "README.DOC");
  dir.write("HELD.LBR", LbrWriter()
                            .member("KEEP.TXT", toBytes("kept"))
                            .member("README.DQC", squeeze(other, "b:readme.doc"))
                            .member("OTHER.DQC", squeeze(other, "OTHER.DOC"))
                            .member("readme.doc", toBytes("lower case"))
                            .member("README.DYC", crlzh)
                            .build());
  dir.write("readme.doc", kNewNotes);
  const RunResult run = runZobrix({"-u", "HELD.LBR", "readme.doc"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  // The writer records no pad count: each member's size is its records'.
  EXPECT_EQ(text(run),
            "kept     KEEP.TXT     " + column(128) + "\n"
            "replaced README.DOC   " + column(kNewNotes.size()) + "  stored (readme.doc), in place of README.DQC\n"
            "kept     OTHER.DQC    " + column(paddedToRecords(squeeze(other, "OTHER.DOC")).size()) + "\n"
            "deleted  readme.doc   " + column(128) + "  (a second member of the name README.DOC)\n"
            "deleted  README.DYC   " + column(paddedToRecords(crlzh).size()) + "  (a second member holding README.DOC)\n"
            "5 members: 0 added, 1 replaced, 2 kept, 2 deleted; 8 slots, 4 free\n");
  const std::vector<LbrReadMember> members = membersOf(dir.read("HELD.LBR"));
  Names names;
  for (const LbrReadMember& member : members) names.push_back(member.entry.name());
  EXPECT_EQ(names, (Names{"KEEP.TXT", "README.DOC", "OTHER.DQC"}));
  EXPECT_TRUE(sameBytes(kNewNotes, members[1].bytes));
}

TEST(CliUpdate, DeleteTakesOutWhatThePatternsSelect) {
  TempDir dir;
  const Bytes old = oldLibrary();
  dir.write("OLD.LBR", old);
  // Patterns as in every mode: any case, and the decoded name too.
  const RunResult run = runZobrix({"--delete", "OLD.LBR", "*.txt"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(text(run),
            "deleted  README.TXT         171\n"
            "kept     DAMAGED.COM        256\n"
            "deleted  NOTES.TXT           15\n"
            "deleted  SQ.TQT       " + squeezedSize() + "\n"
            "4 members: 0 added, 0 replaced, 1 kept, 3 deleted; 8 slots, 6 free\n");
  std::vector<LbrReadMember> members = membersOf(dir.read("OLD.LBR"));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_TRUE(copiedExactly(members[0], old, 2));

  // A pattern that matches nothing is reported; alone, it leaves the
  // library as it was.
  const Bytes before = dir.read("OLD.LBR");
  const RunResult none = runZobrix({"--delete", "OLD.LBR", "nothing.*"}, dir);
  EXPECT_EQ(none.exitStatus, 1) << none;
  EXPECT_EQ(none.err, "zobrix: OLD.LBR: nothing.*: no member matches\n");
  EXPECT_EQ(text(none), "");
  EXPECT_TRUE(sameBytes(before, dir.read("OLD.LBR")));

  // Beside one that matches, the member goes and the run fails all the same.
  const RunResult last = runZobrix({"--delete", "OLD.LBR", "nothing.*", "damaged.com"}, dir);
  EXPECT_EQ(last.exitStatus, 1) << last;
  EXPECT_EQ(last.err, "zobrix: OLD.LBR: nothing.*: no member matches\n");
  EXPECT_EQ(text(last),
            "deleted  DAMAGED.COM        256\n"
            "1 member: 0 added, 0 replaced, 0 kept, 1 deleted; 8 slots, 7 free\n");
  EXPECT_TRUE(membersOf(dir.read("OLD.LBR")).empty());
  EXPECT_EQ(dir.entries(), Names{"OLD.LBR"});
}

// A member whose records cannot be copied can be taken out, and cannot be
// kept: -u of another file is refused, naming it and --delete, where it
// would otherwise pass its damage off as a good member.
struct Unkeepable {
  const char* name;
  Bytes library;  // GOOD.TXT, then the member that cannot be kept
  std::string member;
  std::string err;
  std::string deleted;  // --delete's line for it
};

void PrintTo(const Unkeepable& unkeepable, std::ostream* os) { *os << unkeepable.name; }

Bytes cutShort() {
  Bytes library = LbrWriter().member("GOOD.TXT", toBytes("good")).member("CUT.DAT", recordsOf(3, 9)).build();
  library.resize(library.size() - kLbrRecordSize);
  return library;
}

// Its entry says its two records are the directory's own.
Bytes insideTheDirectory() {
  LbrWriter writer;
  writer.directoryRecords(2);
  writer.member("GOOD.TXT", toBytes("good"));
  writer.entry(LbrEntry::named("DIR.DAT", 0, 2));
  return writer.build();
}

std::vector<Unkeepable> unkeepables() {
  return {
      {"CutShort", cutShort(), "cut.dat",
       "zobrix: LIB.LBR: CUT.DAT: its records run past the end of the library, so it cannot be kept (--delete takes "
       "it out); nothing is written\n",
       "deleted  CUT.DAT            384\n"},
      {"InsideTheDirectory", insideTheDirectory(), "dir.dat",
       "zobrix: LIB.LBR: DIR.DAT: its records lie inside the directory, so it cannot be kept (--delete takes it "
       "out); nothing is written\n",
       "deleted  DIR.DAT            256\n"},
  };
}

class UpdateUnkeepable : public ::testing::TestWithParam<Unkeepable> {};

TEST_P(UpdateUnkeepable, CanBeDeletedButNotKept) {
  const Unkeepable& unkeepable = GetParam();
  TempDir dir;
  dir.write("LIB.LBR", unkeepable.library);
  dir.write("add.txt", toBytes("added"));

  const RunResult keeping = runZobrix({"-u", "LIB.LBR", "add.txt"}, dir);
  EXPECT_EQ(keeping.exitStatus, 1) << keeping;
  EXPECT_EQ(keeping.err, unkeepable.err);
  EXPECT_EQ(text(keeping), "");
  EXPECT_TRUE(sameBytes(unkeepable.library, dir.read("LIB.LBR")));
  EXPECT_EQ(dir.entries(), (Names{"LIB.LBR", "add.txt"}));

  const RunResult deleting = runZobrix({"--delete", "LIB.LBR", unkeepable.member}, dir);
  EXPECT_EQ(deleting.exitStatus, 0) << deleting;
  const std::uint32_t slots = 4 * LbrReadEntry::at(unkeepable.library, 0).length;
  EXPECT_EQ(text(deleting), "kept     GOOD.TXT           128\n" + unkeepable.deleted +
                                "2 members: 0 added, 0 replaced, 1 kept, 1 deleted; " + std::to_string(slots) +
                                " slots, " + std::to_string(slots - 2) + " free\n");
  const std::vector<LbrReadMember> members = membersOf(dir.read("LIB.LBR"));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].entry.name(), "GOOD.TXT");
  EXPECT_EQ(runZobrix({"-t", "-q", "LIB.LBR"}, dir).exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(Every, UpdateUnkeepable, ::testing::ValuesIn(unkeepables()),
                         [](const ::testing::TestParamInfo<Unkeepable>& info) { return info.param.name; });

// The directory keeps its slots, free ones and all, unless --slots asks
// for others or the members need more: each step a run on one library,
// its summary and the directory's records after it.
TEST(CliUpdate, TheDirectoryKeepsItsSlotsUnlessAskedOrOutgrown) {
  TempDir dir;
  for (const char* file : {"a", "b", "c", "d", "e", "f", "g"}) dir.write(file, toBytes(file));
  struct Step {
    std::vector<std::string> arguments;
    std::string summary;
    std::uint16_t directoryRecords;
    std::size_t members;
  };
  const Step steps[] = {
      {{"-u", "--slots", "10", "ROOM.LBR", "a", "b"}, "2 members: 2 added, 0 replaced, 0 kept, 0 deleted; 12 slots, 9 free", 3, 2},
      {{"-u", "ROOM.LBR", "c"}, "3 members: 1 added, 0 replaced, 2 kept, 0 deleted; 12 slots, 8 free", 3, 3},
      {{"--delete", "ROOM.LBR", "b"}, "3 members: 0 added, 0 replaced, 2 kept, 1 deleted; 12 slots, 9 free", 3, 2},
      {{"--delete", "--slots=20", "ROOM.LBR", "a"}, "2 members: 0 added, 0 replaced, 1 kept, 1 deleted; 20 slots, 18 free", 5, 1},
      {{"-u", "--slots", "4", "ROOM.LBR", "d"}, "2 members: 1 added, 0 replaced, 1 kept, 0 deleted; 4 slots, 1 free", 1, 2},
      {{"-u", "ROOM.LBR", "e", "f", "g"}, "5 members: 3 added, 0 replaced, 2 kept, 0 deleted; 8 slots, 2 free", 2, 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.summary);
    const RunResult run = runZobrix(step.arguments, dir);
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_TRUE(text(run).ends_with(step.summary + "\n")) << run;
    const Bytes library = dir.read("ROOM.LBR");
    EXPECT_EQ(LbrReadEntry::at(library, 0).length, step.directoryRecords);
    EXPECT_EQ(membersOf(library).size(), step.members);
  }
}

struct stat statusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// The mode stays (set-group-ID included), and the owner where the system
// lets it be given (as root); a library made anew takes the umask.
TEST(CliUpdate, TheLibraryKeepsItsModeAndOwner) {
  TempDir dir;
  dir.write("MODE.LBR", LbrWriter().member("A.TXT", toBytes("a")).build());
  dir.write("b", toBytes("b"));
  const bool root = geteuid() == 0;
  const mode_t mode = root ? 02640 : 0640;
  ASSERT_EQ(chmod(dir.file("MODE.LBR").c_str(), mode), 0);
  if (root) {
    ASSERT_EQ(chown(dir.file("MODE.LBR").c_str(), 1234, 2345), 0);
  }
  const struct stat before = statusOf(dir.file("MODE.LBR"));

  const RunResult run = runZobrix({"-u", "-q", "MODE.LBR", "b"}, dir);
  ASSERT_EQ(run.exitStatus, 0) << run;
  const struct stat after = statusOf(dir.file("MODE.LBR"));
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed into place
  EXPECT_EQ(after.st_mode & 07777, mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(membersOf(dir.read("MODE.LBR")).size(), 2u);

  const RunResult fresh = runZobrixShell("umask 027; exec \"$Z\" -u -q NEW.LBR b", dir);
  ASSERT_EQ(fresh.exitStatus, 0) << fresh;
  EXPECT_EQ(statusOf(dir.file("NEW.LBR")).st_mode & 07777, 0640u);
}

TEST(CliUpdate, ASymbolicLinkIsUpdatedAtItsTarget) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  dir.write("real/LIB.LBR", LbrWriter().member("A.TXT", toBytes("a")).build());
  std::filesystem::create_symlink("real/LIB.LBR", dir.file("LINK.LBR"));
  dir.write("b.txt", toBytes("b"));

  const RunResult run = runZobrix({"-u", "LINK.LBR", "b.txt"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK.LBR")));
  EXPECT_EQ(std::filesystem::read_symlink(dir.file("LINK.LBR")), "real/LIB.LBR");
  const std::vector<LbrReadMember> members = membersOf(dir.read("real/LIB.LBR"));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].entry.name(), "B.TXT");
  EXPECT_EQ(dir.entries(), (Names{"LINK.LBR", "b.txt", "real"}));
  EXPECT_EQ(dir.entries("real"), Names{"LIB.LBR"});

  // Messages name the library as given.
  const RunResult none = runZobrix({"--delete", "LINK.LBR", "nothing"}, dir);
  EXPECT_EQ(none.exitStatus, 1) << none;
  EXPECT_EQ(none.err, "zobrix: LINK.LBR: nothing: no member matches\n");
}

// The new directory gets a good CRC: a bad one is said once, and fails the
// run, while the members are kept as their entries say.
TEST(CliUpdate, ABadDirectoryCrcIsReportedAndTheMembersKept) {
  TempDir dir;
  Bytes library = LbrWriter().member("A.TXT", toBytes("a")).build();
  library[32 + 28] ^= 0x01;  // entry 1's filler, which only the directory CRC covers
  dir.write("BAD.LBR", library);
  dir.write("b.txt", toBytes("b"));
  const RunResult run = runZobrix({"-u", "BAD.LBR", "b.txt"}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err,
            "zobrix: BAD.LBR: directory CRC does not match: names, places or dates may be wrong; its members are kept "
            "as their entries say\n");
  EXPECT_EQ(text(run),
            "kept     A.TXT              128\n"
            "added    B.TXT                1  stored (b.txt)\n"
            "2 members: 1 added, 0 replaced, 1 kept, 0 deleted; 4 slots, 1 free\n");
  const std::vector<LbrReadMember> members = membersOf(dir.read("BAD.LBR"));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].entry.filler[1], 0x01);
}

TEST(CliUpdate, QuietAndAStandardOutputThatCannotBeWritten) {
  TempDir dir;
  dir.write("a.txt", toBytes("a"));
  const RunResult quiet = runZobrix({"-u", "-q", "Q.LBR", "a.txt"}, dir);
  EXPECT_EQ(quiet.exitStatus, 0) << quiet;
  EXPECT_EQ(text(quiet), "");
  EXPECT_EQ(quiet.err, "");

  const RunResult full = runZobrixShell("exec \"$Z\" --update Q.LBR a.txt > /dev/full", dir);
  EXPECT_EQ(full.exitStatus, 1) << full;
  EXPECT_EQ(full.err, "zobrix: standard output: cannot be written: No space left on device\n");
  EXPECT_EQ(membersOf(dir.read("Q.LBR")).size(), 1u);  // the library was made all the same
}

}  // namespace
}  // namespace zobrix::testing
