// -u and --delete when something goes wrong: a failure at any step (no
// file can be made, the disk is full, a signal comes, the read-back finds
// the file changed) and every refusal leave the old library byte for byte
// as it was and no file behind, with the message and status the other
// modes would give.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/encoder_cases.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using Names = std::vector<std::string>;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr int kSlowRun = 120;  // seconds: megabytes packed in a sanitized build

const Bytes kLibrary = LbrWriter().member("A.TXT", toBytes("a\r\n")).member("B.TXT", toBytes("b\r\n")).build();

// The name of the program's temporary file in the folder, or "".
std::string temporaryFileIn(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".zobrix-")) return name;
  }
  return "";
}

// The program run as a user the folder's and the library's modes bind: as
// it is for anyone but root; for root, without the capabilities that pass
// over file modes.
std::vector<std::string> boundByModes(const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  if (geteuid() == 0) command = {kSetpriv, "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
  command.push_back(zobrixExe());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

RunResult runBoundByModes(const std::vector<std::string>& arguments, const TempDir& dir) {
  const std::vector<std::string> command = boundByModes(arguments);
  return runProgram(command.front(), std::vector<std::string>(command.begin() + 1, command.end()), {}, dir.path());
}

class UpdateFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("LIB.LBR", kLibrary);
    dir_.write("c.txt", encoderText(20000, 61));
  }
  // The library as it was, and nothing beside it but the file to add.
  void expectUntouched(const std::string& folder = "") {
    EXPECT_TRUE(sameBytes(kLibrary, dir_.read(folder + "LIB.LBR")));
    EXPECT_EQ(temporaryFileIn(dir_.file(folder.empty() ? "." : folder)), "");
  }
  TempDir dir_;
};

TEST_F(UpdateFailure, AFolderWhereNothingCanBeMade) {
  if (geteuid() == 0 && access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to run without its rights";
  std::filesystem::create_directory(dir_.file("shut"));
  dir_.write("shut/LIB.LBR", kLibrary);
  ASSERT_EQ(chmod(dir_.file("shut").c_str(), 0555), 0);
  const RunResult run = runBoundByModes({"-u", "shut/LIB.LBR", "c.txt"}, dir_);
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err,
            "zobrix: shut/LIB.LBR: cannot make the new library beside it: Permission denied; the library is left as "
            "it was\n");
  EXPECT_EQ(run.out, Bytes{});
  EXPECT_EQ(dir_.entries("shut"), Names{"LIB.LBR"});
  expectUntouched("shut/");
  const RunResult fresh = runBoundByModes({"-u", "shut/NEW.LBR", "c.txt"}, dir_);
  EXPECT_EQ(fresh.exitStatus, 1) << fresh;
  EXPECT_EQ(dir_.entries("shut"), Names{"LIB.LBR"});
  chmod(dir_.file("shut").c_str(), 0755);
}

// Renaming over a file needs no write permission on it; its mode is
// honoured all the same.
TEST_F(UpdateFailure, ALibraryItsModeKeepsFromBeingChanged) {
  if (geteuid() == 0 && access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to run without its rights";
  ASSERT_EQ(chmod(dir_.file("LIB.LBR").c_str(), 0444), 0);
  const RunResult run = runBoundByModes({"--delete", "LIB.LBR", "A.TXT"}, dir_);
  EXPECT_EQ(run.exitStatus, 2) << run;
  EXPECT_EQ(run.err, "zobrix: LIB.LBR: Permission denied (its mode does not let it be changed)\n");
  expectUntouched();
}

TEST_F(UpdateFailure, AFullDisk) {
  // Files may grow to 4 blocks; the new library is larger.
  const RunResult run = runZobrixShell("ulimit -f 4; exec \"$Z\" -u LIB.LBR c.txt", dir_);
  ASSERT_TRUE(run.exitedNormally()) << run;
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err, "zobrix: LIB.LBR: the new library cannot be written: File too large; the library is left as it was\n");
  EXPECT_EQ(run.out, Bytes{});
  expectUntouched();
  EXPECT_EQ(dir_.entries(), (Names{"LIB.LBR", "c.txt"}));
}

// -u LIB.LBR c.txt with ZOBRIX_BEFORE_FSYNC set to the action: a preloaded
// library takes it just before the program flushes its new library, after
// the file is written and before it is read back.
RunResult updateActedOnBeforeFsync(const TempDir& dir, const std::string& action) {
  // A sanitized program takes the preloaded library only with its runtime's
  // check of the load order turned off.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions =
      (sanitizer != nullptr && *sanitizer != '\0' ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0";
  return runZobrix({"-u", "LIB.LBR", "c.txt"}, dir,
                   {{"LD_PRELOAD", ZOBRIX_BEFORE_FSYNC_PRELOAD},
                    {"ZOBRIX_BEFORE_FSYNC", action},
                    {"ASAN_OPTIONS", asanOptions}});
}

struct Ending {
  const char* name;
  int signal;
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

class UpdateEndedBySignal : public UpdateFailure, public ::testing::WithParamInterface<Ending> {};

TEST_P(UpdateEndedBySignal, LeavesTheLibraryAndNoFileAndEndsByTheSignal) {
  const RunResult r = updateActedOnBeforeFsync(dir_, "signal " + std::to_string(GetParam().signal));
  EXPECT_EQ(r.termSignal, GetParam().signal) << r;
  EXPECT_EQ(r.out, Bytes{});
  expectUntouched();
  EXPECT_EQ(dir_.entries(), (Names{"LIB.LBR", "c.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, UpdateEndedBySignal,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM}, Ending{"SIGINT", SIGINT},
                                           Ending{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

// Something writes into the new file between its write and its read-back,
// as another process could: the check finds it changed, and the old library
// stays.
TEST_F(UpdateFailure, AReadBackThatFindsTheFileChanged) {
  const RunResult r = updateActedOnBeforeFsync(dir_, "overwrite");
  EXPECT_EQ(r.exitStatus, 1) << r;
  EXPECT_EQ(r.err,
            "zobrix: LIB.LBR: the new library did not read back as written (its bytes are not those written); the "
            "library is left as it was\n")
      << r;
  EXPECT_EQ(r.out, Bytes{});
  expectUntouched();
  EXPECT_EQ(dir_.entries(), (Names{"LIB.LBR", "c.txt"}));
}

// ---------------------------------------------------------------------------
// Refusals: nothing is written

struct Refusal {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string err;
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

const Refusal kRefusals[] = {
    {"NameTooLong", {"-u", "LIB.LBR", "toolongname.txt"}, 1,
     "zobrix: LIB.LBR: toolongname.txt: its name does not fit CP/M: longer than 8 characters before the dot "
     "(NAME.EXT=FILE gives it another); nothing is written\n"},
    {"OneOfTwoRefused", {"-u", "LIB.LBR", "good.txt", "sub/a b.txt"}, 1,
     "zobrix: LIB.LBR: sub/a b.txt: its name does not fit CP/M: holds ' ' (NAME.EXT=FILE gives it another); nothing "
     "is written\n"},
    {"ExplicitNameRefused", {"-u", "LIB.LBR", "BAD NAME.TXT=good.txt"}, 1,
     "zobrix: LIB.LBR: BAD NAME.TXT=good.txt: its name does not fit CP/M: holds ' '; nothing is written\n"},
    {"ExplicitNameEmpty", {"-u", "LIB.LBR", "=good.txt"}, 1,
     "zobrix: LIB.LBR: =good.txt: its name does not fit CP/M: is empty; nothing is written\n"},
    {"TwoFilesOfOneName", {"-u", "LIB.LBR", "good.txt", "sub/GOOD.TXT"}, 1,
     "zobrix: LIB.LBR: sub/GOOD.TXT: would be GOOD.TXT, as good.txt is; nothing is written\n"},
    {"TwoFilesThatMeetWhenSqueezed", {"-u", "-z", "squeeze", "LIB.LBR", "notes.txt", "notes.tqt"}, 1,
     "zobrix: LIB.LBR: notes.tqt: would be NOTES.TQT, as notes.txt is; nothing is written\n"},
    {"TooManyMembersForSlots", {"-u", "--slots", "4", "LIB.LBR", "good.txt", "notes.txt"}, 1,
     "zobrix: LIB.LBR: not written: its 4 members do not fit in the directory of 4 slots that --slots 4 asks for; "
     "the library is left as it was\n"},
    {"TheLibraryItself", {"-u", "LIB.LBR", "good.txt", "LIB.LBR"}, 1,
     "zobrix: LIB.LBR: LIB.LBR: is the library itself; nothing is written\n"},
    {"TheLibraryByAnotherName", {"-u", "LIB.LBR", "same.lbr"}, 1,
     "zobrix: LIB.LBR: same.lbr: is the library itself; nothing is written\n"},
    {"AFileThatIsNot", {"-u", "LIB.LBR", "missing.txt"}, 1,
     "zobrix: LIB.LBR: missing.txt: No such file or directory; nothing is written\n"},
    {"AFifo", {"-u", "LIB.LBR", "fifo"}, 1, "zobrix: LIB.LBR: fifo: not a regular file; nothing is written\n"},
    {"StandardInput", {"-u", "-", "good.txt"}, 2, "zobrix: -: a library to update must be a file, not standard input\n"},
    {"AStandaloneFile", {"-u", "SQ.TQT", "good.txt"}, 2,
     "zobrix: SQ.TQT: not an LBR library (standalone); only libraries are updated\n"},
    {"AnArcArchive", {"--delete", "FILES.ARC", "*"}, 2,
     "zobrix: FILES.ARC: not an LBR library (arc); only libraries are updated\n"},
    {"AText", {"-u", "notes.txt", "good.txt"}, 2, "zobrix: notes.txt: not a library or archive\n"},
    {"AFolder", {"-u", "sub", "good.txt"}, 2, "zobrix: sub: not a regular file\n"},
    {"ALinkToNothing", {"-u", "DANGLING.LBR", "good.txt"}, 2,
     "zobrix: DANGLING.LBR: a symbolic link to nothing that can be updated: No such file or directory\n"},
    {"DeleteFromNothing", {"--delete", "NONE.LBR", "*"}, 2, "zobrix: NONE.LBR: No such file or directory\n"},
};

class UpdateRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(UpdateRefusal, WritesNothing) {
  const Refusal& refusal = GetParam();
  TempDir dir;
  dir.write("LIB.LBR", kLibrary);
  dir.write("good.txt", toBytes("good\r\n"));
  dir.write("toolongname.txt", toBytes("long"));
  dir.write("notes.txt", encoderText(3000, 63));
  dir.write("notes.tqt", encoderText(3000, 64));
  dir.write("SQ.TQT", squeeze(encoderText(3000, 65), "SQ.TXT"));
  dir.write("FILES.ARC", ArcWriter().member("FILE.TXT", 2, toBytes("file"), toBytes("file")).end().build());
  std::filesystem::create_directory(dir.file("sub"));
  dir.write("sub/a b.txt", toBytes("blank"));
  dir.write("sub/GOOD.TXT", toBytes("another"));
  std::filesystem::create_hard_link(dir.file("LIB.LBR"), dir.file("same.lbr"));
  std::filesystem::create_symlink("NOWHERE.LBR", dir.file("DANGLING.LBR"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const Names before = dir.entries();
  const Bytes notes = dir.read("notes.txt");
  const Bytes squeezed = dir.read("SQ.TQT");

  const RunResult run = runZobrix(refusal.arguments, dir, {}, kSlowRun);
  EXPECT_EQ(run.exitStatus, refusal.status) << run;
  EXPECT_EQ(run.err, refusal.err);
  EXPECT_EQ(run.out, Bytes{});
  EXPECT_EQ(dir.entries(), before);
  EXPECT_EQ(dir.entries("sub"), (Names{"GOOD.TXT", "a b.txt"}));
  EXPECT_TRUE(sameBytes(kLibrary, dir.read("LIB.LBR")));
  EXPECT_TRUE(sameBytes(notes, dir.read("notes.txt")));
  EXPECT_TRUE(sameBytes(squeezed, dir.read("SQ.TQT")));
}

INSTANTIATE_TEST_SUITE_P(Every, UpdateRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// 2 directory records, the two old members' records and two of 33,594.
TEST(UpdateTooLarge, ALibraryPast65535RecordsIsRefused) {
  TempDir dir;
  dir.write("LIB.LBR", kLibrary);
  dir.write("one.bin", randomBytes(4'300'000, 66));
  dir.write("two.bin", randomBytes(4'300'000, 67));
  const RunResult run = runZobrix({"-u", "LIB.LBR", "one.bin", "two.bin"}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err,
            "zobrix: LIB.LBR: not written: it would take 67192 records, more than the 65535 a library can hold; the "
            "library is left as it was\n");
  EXPECT_EQ(run.out, Bytes{});
  EXPECT_TRUE(sameBytes(kLibrary, dir.read("LIB.LBR")));
  EXPECT_EQ(dir.entries(), (Names{"LIB.LBR", "one.bin", "two.bin"}));
}

// Entries that share records are copied one by one, each to records of its
// own: three entries naming the same 30,000 records would take 90,000. It
// is refused before any of them is read.
TEST(UpdateTooLarge, MembersSharingRecordsAreCountedOncePerEntry) {
  TempDir dir;
  LbrWriter writer;
  writer.directoryRecords(1);
  const std::uint16_t first = writer.appendRecords(recordsOf(30'000, 68));
  for (const char* name : {"ONE.DAT", "TWO.DAT", "THREE.DAT"}) writer.entry(LbrEntry::named(name, first, 30'000));
  const Bytes library = writer.build();
  dir.write("SHARED.LBR", library);
  dir.write("c.txt", toBytes("c"));
  const RunResult run = runZobrix({"-u", "SHARED.LBR", "c.txt"}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err,
            "zobrix: SHARED.LBR: not written: it would take 90003 records, more than the 65535 a library can hold; the "
            "library is left as it was\n");
  EXPECT_TRUE(sameBytes(library, dir.read("SHARED.LBR")));
}

}  // namespace
}  // namespace zobrix::testing
