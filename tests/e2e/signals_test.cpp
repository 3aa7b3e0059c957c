// Signals against the real program: every signal whose default action ends
// a program ends the walk with the terminal given back, and ends -x with
// its temporary file removed (one decoder running, or an ARC member's two
// on two threads), each time by that very signal, so that a
// shell sees 128 + N from either; SIGKILL leaves no file of -x behind. And the break key while a write to a
// FIFO is held up by a reader that has stopped reading.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/arc_bomb.h"
#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/pty_session.h"
#include "support/squeezer.h"
#include "support/temporary_files.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

using namespace std::chrono_literals;

// In a sanitized build the sanitizer's runtime handles SIGSEGV, SIGBUS and
// SIGFPE, to report them its own way, and the program leaves them to it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Terminating {
  std::string name;
  int signal;
  bool sanitizerTakes;  // one that a sanitized build leaves to the sanitizer
};

void PrintTo(const Terminating& c, std::ostream* os) { *os << c.name; }

// Every signal whose default action ends a program, SIGKILL aside.
std::vector<Terminating> terminatingSignals() {
  std::vector<Terminating> all = {
      {"SIGHUP", SIGHUP, false},       {"SIGINT", SIGINT, false},       {"SIGQUIT", SIGQUIT, false},
      {"SIGILL", SIGILL, false},       {"SIGTRAP", SIGTRAP, false},     {"SIGABRT", SIGABRT, false},
      {"SIGBUS", SIGBUS, true},        {"SIGFPE", SIGFPE, true},        {"SIGUSR1", SIGUSR1, false},
      {"SIGSEGV", SIGSEGV, true},      {"SIGUSR2", SIGUSR2, false},     {"SIGPIPE", SIGPIPE, false},
      {"SIGALRM", SIGALRM, false},     {"SIGTERM", SIGTERM, false},     {"SIGSTKFLT", SIGSTKFLT, false},
      {"SIGXCPU", SIGXCPU, false},     {"SIGXFSZ", SIGXFSZ, false},     {"SIGVTALRM", SIGVTALRM, false},
      {"SIGPROF", SIGPROF, false},     {"SIGIO", SIGIO, false},         {"SIGPWR", SIGPWR, false},
      {"SIGSYS", SIGSYS, false},       {"SIGRTMIN", SIGRTMIN, false},   {"SIGRTMAX", SIGRTMAX, false},
  };
  return all;
}

// Those that end the walk: Ctrl-C is its break key, a console whose reader
// has gone is noticed by its write, and a file size limit is a full disk.
std::vector<Terminating> endingTheWalk() {
  std::vector<Terminating> some;
  for (const Terminating& t : terminatingSignals()) {
    if (t.signal != SIGINT && t.signal != SIGPIPE && t.signal != SIGXFSZ) some.push_back(t);
  }
  return some;
}

// Those that end -x: a file size limit fails the member being written.
std::vector<Terminating> endingAnExtraction() {
  std::vector<Terminating> some;
  for (const Terminating& t : terminatingSignals()) {
    if (t.signal != SIGXFSZ) some.push_back(t);
  }
  return some;
}

std::string signalName(const ::testing::TestParamInfo<Terminating>& info) { return info.param.name; }

// A signal that dumps core should not leave a core file of some size behind.
void noCoreFiles() {
  rlimit limit{};
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_CORE, &limit);
}

const char kPrompt[] = "> <\b\b";

// A row of a signal table: skipped where the sanitizer takes the signal.
class SignalTest : public ::testing::TestWithParam<Terminating> {
 protected:
  void SetUp() override {
    if (GetParam().sanitizerTakes && kSanitized) GTEST_SKIP() << "the sanitizer's runtime takes " << GetParam().name;
    noCoreFiles();
  }
};

// ---------------------------------------------------------------------------
// The walk on a terminal

using WalkEndedBySignal = SignalTest;

TEST_P(WalkEndedBySignal, GivesTheTerminalBackAndEndsByTheSignal) {
  const Terminating& t = GetParam();
  TempDir dir;
  dir.write("TEST.LBR", LbrWriter().member("A.TXT", crlfText({"a"})).build());
  const termios fresh = freshTerminalSettings();

  PtySession session(zobrixExe(), {"TEST"}, dir.path());
  ASSERT_TRUE(session.waitFor(kPrompt));
  ASSERT_TRUE(session.waitInKeyWait());
  ASSERT_TRUE(inKeyMode(session.settings()));
  session.signal(t.signal);
  EXPECT_EQ(128 + t.signal, session.wait());
  EXPECT_EQ(t.signal, session.termSignal()) << "ended by exit, not by the signal";
  EXPECT_TRUE(sameSettings(fresh, session.settings()));
}

INSTANTIATE_TEST_SUITE_P(EverySignal, WalkEndedBySignal, ::testing::ValuesIn(endingTheWalk()), signalName);

// ---------------------------------------------------------------------------
// -x while it writes a member

// Some 255 MB: far more than is written before the signal comes.
const Bytes& hugeLibrary() {
  static const Bytes library =
      LbrWriter().member("SLOW.DQT", squeezedLongRepeats("SLOW.DAT", 1'000'000)).build();
  return library;
}

// Waits until the run is writing its member's temporary file in out/.
::testing::AssertionResult memberBegun(const RunningProgram& run, const TempDir& dir) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!holdsTemporaryFile(run.pid(), dir.file("out")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  if (holdsTemporaryFile(run.pid(), dir.file("out"))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the member was never begun";
}

using ExtractEndedBySignal = SignalTest;

TEST_P(ExtractEndedBySignal, RemovesItsTemporaryFileAndEndsByTheSignal) {
  const Terminating& t = GetParam();
  TempDir dir;
  dir.write("HUGE.LBR", hugeLibrary());
  std::filesystem::create_directory(dir.file("out"));

  RunningProgram run(zobrixExe(), {"-x", "-d", "out", "HUGE.LBR"}, {}, dir.path());
  ASSERT_TRUE(memberBegun(run, dir));
  kill(run.pid(), t.signal);
  const RunResult r = run.finish();
  EXPECT_EQ(t.signal, r.termSignal) << r;
  EXPECT_TRUE(dir.entries("out").empty()) << "left: " << dir.entries("out").front();
}

// The same while an ARC member's packing is undone on a thread of its own
// and the crunched file it gives is decoded on the calling thread: the
// signal still reaches the thread that removes the file.
TEST_P(ExtractEndedBySignal, RemovesItsTemporaryFileWhileTwoDecodersRun) {
  static const Bytes archive = arcBomb(200u << 20, 1u << 20).archive;
  const Terminating& t = GetParam();
  TempDir dir;
  dir.write("BOMB.ARC", archive);
  std::filesystem::create_directory(dir.file("out"));

  RunningProgram run(zobrixExe(), {"-x", "-d", "out", "BOMB.ARC"}, {}, dir.path());
  ASSERT_TRUE(memberBegun(run, dir));
  kill(run.pid(), t.signal);
  const RunResult r = run.finish();
  EXPECT_EQ(t.signal, r.termSignal) << r;
  EXPECT_TRUE(dir.entries("out").empty()) << "left: " << dir.entries("out").front();
}

INSTANTIATE_TEST_SUITE_P(EverySignal, ExtractEndedBySignal, ::testing::ValuesIn(endingAnExtraction()), signalName);

// SIGKILL cannot be caught: the file being written leaves nothing behind
// because it has no name until it is placed.
TEST(ExtractKilled, LeavesNoFileBehind) {
  TempDir dir;
  dir.write("HUGE.LBR", hugeLibrary());
  std::filesystem::create_directory(dir.file("out"));

  RunningProgram run(zobrixExe(), {"-x", "-d", "out", "HUGE.LBR"}, {}, dir.path());
  ASSERT_TRUE(memberBegun(run, dir));
  if (!temporaryFileIn(dir.file("out")).empty()) GTEST_SKIP() << "the file system here makes no unnamed files";
  kill(run.pid(), SIGKILL);
  const RunResult r = run.finish();
  EXPECT_EQ(SIGKILL, r.termSignal) << r;
  EXPECT_TRUE(dir.entries("out").empty()) << "left: " << dir.entries("out").front();
}

// ---------------------------------------------------------------------------
// The break key during a write that a stopped reader holds up

// The number of the system call the process is blocked in, -1 if none.
long blockedIn(pid_t pid) {
  long number = -1;
  if (FILE* syscall = std::fopen(("/proc/" + std::to_string(pid) + "/syscall").c_str(), "r")) {
    if (std::fscanf(syscall, "%ld", &number) != 1) number = -1;
    std::fclose(syscall);
  }
  return number;
}

// A stored member is copied a chunk of 108 records at a time.
constexpr int kChunkBytes = 108 * 128;

TEST(WalkBreakInAWrite, OneCtrlCEndsAnExtractionIntoAFifoWhoseReaderHasStopped) {
  // The reader takes nothing, so the pipe fills. The write that finds it
  // full has put part of its bytes in (a pipe holds no whole number of the
  // program's writes) and waits for room: the break must end it there,
  // the first time.
  TempDir dir;
  dir.write("TEST.LBR", LbrWriter()
                            .member("SLOW.TXT", numberedLines(8000, "A line for a reader that has stopped, number "))
                            .member("NEXT.TXT", crlfText({"next"}))
                            .build());
  ASSERT_EQ(0, mkfifo(dir.file("SLOW.TXT").c_str(), 0600));
  const int reader = open(dir.file("SLOW.TXT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  PtySession session(zobrixExe(), {"TEST"}, dir.path());
  ASSERT_TRUE(session.waitFor(kPrompt));
  const std::size_t mark = session.output().size();
  session.type("e\r");
  // Held up: blocked in a write, and the pipe no longer fills.
  int held = -1;
  int before = -2;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((held != before || held <= 0 || blockedIn(session.pid()) != SYS_write) &&
         std::chrono::steady_clock::now() < deadline) {
    before = held;
    session.readSome(4096, 50ms);
    ioctl(reader, FIONREAD, &held);
  }
  ASSERT_EQ(SYS_write, blockedIn(session.pid())) << "the write was never held up";
  ASSERT_NE(0, held % kChunkBytes) << "the write held up has put none of its bytes in";

  session.type("\x03");
  EXPECT_TRUE(session.waitFor("    2. NEXT    .TXT", 5s, mark)) << escaped(session.text().substr(mark));
  EXPECT_EQ(std::string::npos, session.text().find("DONE.", mark));
  close(reader);
  session.type("x");
  EXPECT_EQ(0, session.wait());
}

}  // namespace
}  // namespace zobrix::testing
