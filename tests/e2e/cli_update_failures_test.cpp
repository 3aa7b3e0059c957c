// -u and --delete when something goes wrong: a failure at any step (no
// file can be made, the disk is full, a signal comes, the read-back finds
// the file changed) and every refusal leave the old library byte for byte
// as it was and no file behind, with the message and status the other
// modes would give.
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/encoder_cases.h"
#include "support/lbr_reader.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"
#include "support/temporary_files.h"

namespace zobrix::testing {
namespace {

using Names = std::vector<std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr int kSlowRun = 120;  // seconds: megabytes packed in a sanitized build

const Bytes kLibrary = LbrWriter().member("A.TXT", toBytes("a\r\n")).member("B.TXT", toBytes("b\r\n")).build();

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
  EXPECT_EQ(fresh.err,
            "zobrix: shut/NEW.LBR: cannot make the new library beside it: Permission denied; no library was made\n");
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

// The program run with the preloaded library of tests/preload acting on it
// as `actions` say (ZOBRIX_BEFORE_FSYNC and the rest).
Env preloaded(Env actions) {
  // A sanitized program takes the preloaded library only with its runtime's
  // check of the load order turned off.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions =
      (sanitizer != nullptr && *sanitizer != '\0' ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0";
  actions.push_back({"LD_PRELOAD", ZOBRIX_BEFORE_FSYNC_PRELOAD});
  actions.push_back({"ASAN_OPTIONS", asanOptions});
  return actions;
}

// How the new library's file is made: unnamed where the file system
// allows, else (as the preloaded library makes it here) named from the start.
enum class Temporary : std::uint8_t { unnamed, named };

Env madeAs(Temporary temporary) {
  return temporary == Temporary::named ? Env{{"ZOBRIX_NO_TMPFILE", "1"}} : Env{};
}

// -u LIB.LBR c.txt with ZOBRIX_BEFORE_FSYNC set to the action: a preloaded
// library takes it just before the program flushes its new library, after
// the file is written and before it is read back.
RunResult updateActedOnBeforeFsync(const TempDir& dir, const std::string& action, Temporary temporary) {
  Env actions = madeAs(temporary);
  actions.push_back({"ZOBRIX_BEFORE_FSYNC", action});
  return runZobrix({"-u", "LIB.LBR", "c.txt"}, dir, preloaded(actions));
}

struct Ending {
  const char* name;
  int signal;
  Temporary temporary;
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.name; }

class UpdateEndedBySignal : public UpdateFailure, public ::testing::WithParamInterface<Ending> {};

TEST_P(UpdateEndedBySignal, LeavesTheLibraryAndNoFileAndEndsByTheSignal) {
  const RunResult r = updateActedOnBeforeFsync(dir_, "signal " + std::to_string(GetParam().signal), GetParam().temporary);
  EXPECT_EQ(r.termSignal, GetParam().signal) << r;
  EXPECT_EQ(r.out, Bytes{});
  expectUntouched();
  EXPECT_EQ(dir_.entries(), (Names{"LIB.LBR", "c.txt"}));
}

// SIGKILL, which nothing can catch, leaves nothing only where the new file
// has no name yet.
INSTANTIATE_TEST_SUITE_P(Signals, UpdateEndedBySignal,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM, Temporary::unnamed},
                                           Ending{"SIGINT", SIGINT, Temporary::unnamed},
                                           Ending{"SIGHUP", SIGHUP, Temporary::unnamed},
                                           Ending{"SIGKILL", SIGKILL, Temporary::unnamed},
                                           Ending{"SIGTERM_Named", SIGTERM, Temporary::named},
                                           Ending{"SIGINT_Named", SIGINT, Temporary::named},
                                           Ending{"SIGHUP_Named", SIGHUP, Temporary::named}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

// Something writes into the new file between its write and its read-back,
// as another process could: the check finds it changed, and the old library
// stays.
TEST_F(UpdateFailure, AReadBackThatFindsTheFileChanged) {
  for (Temporary temporary : {Temporary::unnamed, Temporary::named}) {
    SCOPED_TRACE(temporary == Temporary::named ? "named" : "unnamed");
    const RunResult r = updateActedOnBeforeFsync(dir_, "overwrite", temporary);
    EXPECT_EQ(r.exitStatus, 1) << r;
    EXPECT_EQ(r.err,
              "zobrix: LIB.LBR: the new library did not read back as written (its bytes are not those written); the "
              "library is left as it was\n")
        << r;
    EXPECT_EQ(r.out, Bytes{});
    expectUntouched();
    EXPECT_EQ(dir_.entries(), (Names{"LIB.LBR", "c.txt"}));
  }
}

// Another program changes the library (or makes it) while a run reads it
// and writes the new one, taking no lock: the run finds it no longer the
// file it read and leaves it as the other program made it.
struct Overtaking {
  const char* name;
  const char* library;  // LIB.LBR, or NEW.LBR to be made
  const char* command;  // run in the folder by the other program
  std::string err;
};

void PrintTo(const Overtaking& overtaking, std::ostream* os) { *os << overtaking.name; }

const Overtaking kOvertakings[] = {
    {"Grown", "LIB.LBR", "printf x >> LIB.LBR",
     "zobrix: LIB.LBR: changed by another program while this run read it; nothing is written\n"},
    {"Retimed", "LIB.LBR", "touch -d 2001-02-03 LIB.LBR",
     "zobrix: LIB.LBR: changed by another program while this run read it; nothing is written\n"},
    {"Replaced", "LIB.LBR", "cp LIB.LBR other && mv other LIB.LBR",
     "zobrix: LIB.LBR: changed by another program while this run read it; nothing is written\n"},
    {"Removed", "LIB.LBR", "rm LIB.LBR",
     "zobrix: LIB.LBR: changed by another program while this run read it; nothing is written\n"},
    {"Made", "NEW.LBR", "cp LIB.LBR NEW.LBR",
     "zobrix: NEW.LBR: made by another program while this run made it; nothing is written\n"},
};

class UpdateOvertaken : public UpdateFailure, public ::testing::WithParamInterface<Overtaking> {};

TEST_P(UpdateOvertaken, LeavesTheLibraryAsTheOtherProgramMadeIt) {
  const Overtaking& overtaking = GetParam();
  for (Temporary temporary : {Temporary::unnamed, Temporary::named}) {
    SCOPED_TRACE(temporary == Temporary::named ? "named" : "unnamed");
    TempDir dir;
    dir.write("LIB.LBR", kLibrary);
    dir.write("c.txt", toBytes("c"));
    Env actions = madeAs(temporary);
    actions.push_back({"ZOBRIX_BEFORE_FSYNC", std::string("run ") + overtaking.command});
    const RunResult run = runZobrix({"-u", overtaking.library, "c.txt"}, dir, preloaded(actions));
    EXPECT_EQ(run.exitStatus, 1) << run;
    EXPECT_EQ(run.err, overtaking.err);
    EXPECT_EQ(run.out, Bytes{});
    // What the other program left, and nothing of this run's.
    TempDir expected;
    expected.write("LIB.LBR", kLibrary);
    expected.write("c.txt", toBytes("c"));
    ASSERT_EQ(runZobrixShell(overtaking.command, expected).exitStatus, 0);
    EXPECT_EQ(dir.entries(), expected.entries());
    for (const std::string& name : expected.entries()) EXPECT_TRUE(sameBytes(expected.read(name), dir.read(name))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Every, UpdateOvertaken, ::testing::ValuesIn(kOvertakings),
                         [](const ::testing::TestParamInfo<Overtaking>& info) { return info.param.name; });

// Two runs at once, each held just before its rename until both have come
// there or ended: one takes the lock and wins, the other is refused at once
// (status 1), and the library holds the winner's change and all it held.
struct Race {
  const char* name;
  std::vector<std::string> runs[2];
  Names members[2];  // the library's members when that run wins
};

void PrintTo(const Race& race, std::ostream* os) { *os << race.name; }

const Race kRaces[] = {
    {"TwoUpdates",
     {{"-u", "LIB.LBR", "one.txt"}, {"-u", "LIB.LBR", "two.txt"}},
     {{"A.TXT", "B.TXT", "ONE.TXT"}, {"A.TXT", "B.TXT", "TWO.TXT"}}},
    {"AnUpdateAndADelete",
     {{"-u", "LIB.LBR", "one.txt"}, {"--delete", "LIB.LBR", "A.TXT"}},
     {{"A.TXT", "B.TXT", "ONE.TXT"}, {"B.TXT"}}},
    {"TwoMakingOneLibrary",
     {{"-u", "NEW.LBR", "one.txt"}, {"-u", "NEW.LBR", "two.txt"}},
     {{"ONE.TXT"}, {"TWO.TXT"}}},
};

class UpdateRace : public ::testing::TestWithParam<Race> {};

// The names of the files in the folder that begin with `prefix`.
Names filesStartingWith(const TempDir& dir, const std::string& sub, const std::string& prefix) {
  Names found;
  for (const std::string& name : dir.entries(sub)) {
    if (name.starts_with(prefix)) found.push_back(name);
  }
  return found;
}

bool hasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

TEST_P(UpdateRace, OneRunWinsAndTheOtherIsRefused) {
  const Race& race = GetParam();
  TempDir dir;
  dir.write("LIB.LBR", kLibrary);
  dir.write("one.txt", toBytes("one\r\n"));
  dir.write("two.txt", toBytes("two\r\n"));
  std::filesystem::create_directory(dir.file("barrier"));
  const Env actions = preloaded({{"ZOBRIX_BEFORE_RENAME", "hold " + dir.file("barrier")}});
  RunningProgram first(zobrixExe(), race.runs[0], {}, dir.path(), actions);
  RunningProgram second(zobrixExe(), race.runs[1], {}, dir.path(), actions);
  const RunningProgram* runs[] = {&first, &second};
  // The barrier: each run has come to its rename or has ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto arrived = [&](const RunningProgram& run) {
    return hasEnded(run.pid()) || dir.exists("barrier/held-" + std::to_string(run.pid()));
  };
  while (!(arrived(*runs[0]) && arrived(*runs[1])) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(filesStartingWith(dir, "barrier", "held-").size(), 1u) << "both runs came to their rename";
  dir.write("barrier/go", {});
  const RunResult results[] = {first.finish(), second.finish()};

  const int winner = results[0].exitStatus == 0 ? 0 : 1;
  const RunResult& won = results[winner];
  const RunResult& lost = results[1 - winner];
  EXPECT_EQ(won.exitStatus, 0) << won;
  EXPECT_EQ(won.err, "");
  EXPECT_EQ(lost.exitStatus, 1) << lost;
  EXPECT_EQ(lost.err, "zobrix: " + race.runs[1 - winner][1] +
                          ": another run of -u or --delete is changing a library in its folder; nothing is written\n");
  EXPECT_EQ(lost.out, Bytes{});
  const Bytes library = dir.read(race.runs[0][1]);
  std::vector<LbrReadMember> members;
  ASSERT_TRUE(isWrittenLibrary(library, &members));
  Names names;
  for (const LbrReadMember& member : members) names.push_back(member.entry.name());
  EXPECT_EQ(names, race.members[winner]);
  EXPECT_EQ(temporaryFileIn(dir.path()), "");
}

INSTANTIATE_TEST_SUITE_P(Every, UpdateRace, ::testing::ValuesIn(kRaces),
                         [](const ::testing::TestParamInfo<Race>& info) { return info.param.name; });

// A file that changes while it is read is refused; one that stat calls
// empty but that holds bytes (a /proc file) is read to its end.
TEST_F(UpdateFailure, AFileThatGrowsWhileItIsRead) {
  dir_.write("grow.txt", encoderText(200'000, 62));
  const RunResult run = runZobrix({"-u", "LIB.LBR", "grow.txt"}, dir_,
                                  preloaded({{"ZOBRIX_AFTER_FIRST_READ_OF", "grow.txt"},
                                             {"ZOBRIX_AFTER_FIRST_READ", "run printf more >> grow.txt"}}));
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err, "zobrix: LIB.LBR: grow.txt: it changed while it was read; nothing is written\n");
  EXPECT_EQ(run.out, Bytes{});
  expectUntouched();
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
    {"OperandsReversed", {"-u", "notes.txt", "LIB.LBR"}, 2,
     "zobrix: notes.txt: not a library or archive\nzobrix: the library comes first: zobrix -u LIBRARY FILE...\n"},
    {"NoHintFromAFifo", {"-u", "notes.txt", "fifo"}, 2, "zobrix: notes.txt: not a library or archive\n"},
    {"OperandsReversedOnAStandaloneFile", {"-u", "SQ.TQT", "good.txt", "LIB.LBR"}, 2,
     "zobrix: SQ.TQT: not an LBR library (standalone); only libraries are updated\nzobrix: the library comes first: "
     "zobrix -u LIBRARY FILE...\n"},
    {"TooManyMembersForANewLibrary", {"-u", "--slots", "1", "NEW.LBR", "good.txt", "notes.txt", "notes.tqt", "SQ.TQT"}, 1,
     "zobrix: NEW.LBR: not written: its 4 members do not fit in the directory of 4 slots that --slots 1 asks for; "
     "no library was made\n"},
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

// What a library can hold is counted as the files are read: past it, the
// run stops at once, before any later operand is even looked at (a file
// that is not there would be reported).
TEST(UpdateTooLarge, FilesPastALibraryStopBeingRead) {
  TempDir dir;
  dir.write("LIB.LBR", kLibrary);
  dir.write("one.bin", randomBytes(4'300'000, 66));
  dir.write("two.bin", randomBytes(4'300'000, 67));
  const RunResult run = runZobrix({"-u", "LIB.LBR", "one.bin", "two.bin", "missing.bin"}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err,
            "zobrix: LIB.LBR: not written: the files up to two.bin already take it past the 65535 records a library "
            "can hold; the library is left as it was\n");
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
