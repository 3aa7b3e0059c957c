// The program in a real terminal: keys without Enter, Ctrl-C as break and
// as a key, the terminal given back on every way out, Ctrl-Z, and what a
// terminal is shielded from.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/pty_session.h"
#include "support/squeezer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

using namespace std::chrono_literals;

// How many bytes a terminal takes from its program while nobody reads it.
std::size_t terminalCapacity() {
  int master = -1;
  int slave = -1;
  std::size_t taken = 0;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  const std::string block(1024, 'a');
  for (ssize_t done = 0; (done = write(slave, block.data(), block.size())) > 0;) taken += static_cast<std::size_t>(done);
  close(master);
  close(slave);
  return taken;
}

const char kPrompt[] = "> <\b\b";

// Long enough that writing it to a terminal takes many blocking writes.
Bytes longText() { return numberedLines(40000, "A line of a long member, number "); }

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LbrWriter()
                   .member("BIG.TXT", longText())
                   .member("SMALL.TXT", crlfText({"small"}))
                   .build();
    dir_.write("TEST.LBR", library_);
  }

  std::unique_ptr<PtySession> start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
    auto session = std::make_unique<PtySession>(zobrixExe(), std::vector<std::string>{"TEST"}, dir_.path(), env);
    EXPECT_TRUE(session->waitFor(kPrompt)) << escaped(session->output());
    return session;
  }

  TempDir dir_;
  Bytes library_;
};

TEST_F(TerminalTest, KeysActWithoutEnterAndReturnChoosesTheCurrentDrive) {
  auto session = start();
  EXPECT_TRUE(inKeyMode(session->settings()));
  std::size_t mark = session->output().size();
  session->type(" ");  // skips BIG.TXT at once
  ASSERT_TRUE(session->waitFor("    2. SMALL   .TXT", 5s, mark));
  mark = session->output().size();
  session->type("e\r");
  ASSERT_TRUE(session->waitFor("DONE.", 5s, mark)) << escaped(session->output());
  EXPECT_TRUE(sameBytes(concat({crlfText({"small"}), Bytes(121, 0x1A)}), dir_.read("SMALL.TXT")));
  // "DONE." comes before the keys typed ahead are discarded: wait for the prompt.
  ASSERT_TRUE(session->waitInKeyWait());
  session->type("x");
  EXPECT_EQ(0, session->wait());
  EXPECT_EQ(library_, dir_.read("TEST.LBR"));
}

TEST_F(TerminalTest, CtrlCEndsAViewEarlyAndPresentsTheSameMemberAgain) {
  auto session = start();
  std::size_t mark = session->output().size();
  session->type("v");
  session->readSome(20000);
  session->type("\x03");
  ASSERT_TRUE(session->waitFor("    1. BIG     .TXT", 10s, mark)) << "no member line after the break";
  EXPECT_LT(session->output().size(), longText().size() / 2);
  session->type("x");
  EXPECT_EQ(0, session->wait());
}

TEST_F(TerminalTest, CtrlCDuringExtractionClosesTheFileWithWhatWasWritten) {
  // The output file is a FIFO that the test drains, so that the extraction
  // is still running when the break arrives.
  ASSERT_EQ(0, mkfifo(dir_.file("BIG.TXT").c_str(), 0600));
  int fifo = open(dir_.file("BIG.TXT").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  auto session = start();
  std::size_t mark = session->output().size();
  session->type("e\r");
  // Wait until the extraction has begun, then for the pipe to fill up and
  // the program to block in its write.
  pollfd ready{fifo, POLLIN, 0};
  ASSERT_EQ(1, poll(&ready, 1, 10000));
  std::this_thread::sleep_for(300ms);
  session->type("\x03");
  std::this_thread::sleep_for(200ms);
  fcntl(fifo, F_SETFL, 0);
  std::size_t drained = 0;
  char chunk[65536];
  for (ssize_t n; (n = read(fifo, chunk, sizeof chunk)) > 0;) drained += static_cast<std::size_t>(n);
  close(fifo);
  EXPECT_GT(drained, 0u);
  EXPECT_LT(drained, longText().size());
  ASSERT_TRUE(session->waitFor("    2. SMALL   .TXT", 10s, mark)) << escaped(session->output());
  EXPECT_EQ(std::string::npos, session->text().find("DONE.", mark));
  session->type("x");
  EXPECT_EQ(0, session->wait());
}

TEST_F(TerminalTest, CtrlCDuringAViewStopsTheOutputWithinAFewLines) {
  auto session = start();
  std::size_t mark = session->output().size();
  session->type("v");
  session->readSome(20000);
  // Nothing is read meanwhile, so the terminal fills up and the program
  // waits in a write when the break comes.
  std::this_thread::sleep_for(300ms);
  std::size_t atBreak = session->output().size();
  session->type("\x03");
  ASSERT_TRUE(session->waitFor("    1. BIG     .TXT", 10s, atBreak)) << "no member line after the break";
  // What the program had written but the terminal not yet shown is dropped:
  // the lines that still arrive are those the kernel had already passed to
  // the terminal's side, never the 1,500 or so that the program's 64 KiB
  // buffer and the terminal's queue hold between them.
  std::string after = session->text().substr(atBreak);
  std::size_t lines = 0;
  for (std::size_t at = after.find("A line of a long member"); at != std::string::npos;
       at = after.find("A line of a long member", at + 1))
    ++lines;
  // The kernel's share is at most what a terminal holds unread, measured
  // here, since it differs between machines and with the load.
  std::size_t lineLength = std::string("A line of a long member, number 40000\r\n").size();
  EXPECT_LT(lines, terminalCapacity() / lineLength + 25) << "lines shown after the break";
  EXPECT_GT(atBreak, mark);
  session->type("x");
  EXPECT_EQ(0, session->wait());
}

TEST_F(TerminalTest, CtrlSAndCtrlQAreKeys) {
  auto session = start();
  EXPECT_EQ(0u, session->settings().c_iflag & IXON) << "flow control is on in key mode";
  std::size_t mark = session->output().size();
  session->type("\x13");  // Ctrl-S skips BIG.TXT like any other key
  ASSERT_TRUE(session->waitFor("    2. SMALL   .TXT", 5s, mark)) << escaped(session->text().substr(mark));
  mark = session->output().size();
  session->type("\x11");  // Ctrl-Q skips SMALL.TXT
  ASSERT_TRUE(session->waitFor("    1. BIG     .TXT", 5s, mark)) << escaped(session->text().substr(mark));
  session->type("x");
  EXPECT_EQ(0, session->wait());
}

TEST_F(TerminalTest, CtrlSAtAPagePauseShowsThePage) {
  auto session = start();
  std::size_t mark = session->output().size();
  session->type("p");
  ASSERT_TRUE(session->waitFor("number 21\r", 5s, mark));
  session->type("\x13");
  ASSERT_TRUE(session->waitFor("number 42\r", 5s, mark)) << escaped(session->text().substr(mark));
  EXPECT_EQ(std::string::npos, session->text().find("number 43\r", mark));
  session->type("\x18");
  ASSERT_TRUE(session->waitFor("    1. BIG     .TXT", 5s, mark));
  session->type("x");
  EXPECT_EQ(0, session->wait());
}

TEST_F(TerminalTest, TheShellsPromptStartsOnALineOfItsOwn) {
  auto session = start();
  std::size_t mark = session->output().size();
  session->type("x");
  EXPECT_EQ(0, session->wait());
  session->readToEnd();
  // After the echoed key and the two blanks, a line end (the terminal may
  // add its own CR before the LF).
  std::string after = session->text().substr(mark);
  EXPECT_TRUE(after == "X  \r\n" || after == "X  \r\r\n") << escaped(after);

  // Through a pipe the bytes stay as they are: no line end after X.
  RunResult piped = runProgram(zobrixExe(), {"TEST"}, toBytes("x"), dir_.path());
  EXPECT_TRUE(bytesToString(piped.out).ends_with("> <\b\bX  ")) << piped;
}

TEST_F(TerminalTest, CtrlCAtTheMemberPromptIsAKeyThatSkips) {
  auto session = start();
  // A Ctrl-C that comes while the prompt is still going out is a break,
  // which does nothing at a prompt; only one during the wait is a key.
  ASSERT_TRUE(session->waitInKeyWait());
  std::size_t mark = session->output().size();
  session->type("\x03");
  ASSERT_TRUE(session->waitFor("    2. SMALL   .TXT", 5s, mark));
  EXPECT_EQ(std::string::npos, session->text().find("^C", mark));
  session->type("x");
  EXPECT_EQ(0, session->wait());
}

struct WayOut {
  const char* name;
  int signal;  // 0: the key X
  int status;
};

class TerminalWayOutTest : public TerminalTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(TerminalWayOutTest, GivesTheTerminalBackExactly) {
  const termios fresh = freshTerminalSettings();
  auto session = start();
  ASSERT_TRUE(inKeyMode(session->settings()));
  if (GetParam().signal == 0) {
    session->type("x");
  } else {
    session->signal(GetParam().signal);
  }
  EXPECT_EQ(GetParam().status, session->wait());
  EXPECT_TRUE(sameSettings(fresh, session->settings()));
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, TerminalWayOutTest,
                         ::testing::Values(WayOut{"X", 0, 0}, WayOut{"SIGTERM", SIGTERM, 128 + SIGTERM},
                                           WayOut{"SIGHUP", SIGHUP, 128 + SIGHUP},
                                           WayOut{"SIGQUIT", SIGQUIT, 128 + SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalTest, EndOfInputEndsTheProgram) {
  auto session = start();
  session->closeTerminal();
  EXPECT_NE(-1, session->wait());
}

TEST_F(TerminalTest, CtrlZGivesTheTerminalBackAndResumingTakesItAgain) {
  const termios fresh = freshTerminalSettings();
  auto session = start();
  session->type("\x1a");
  ASSERT_TRUE(session->waitStopped());
  EXPECT_TRUE(sameSettings(fresh, session->settings()));
  session->signal(SIGCONT);
  for (int tries = 0; tries < 100 && !inKeyMode(session->settings()); ++tries) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(inKeyMode(session->settings()));
  std::size_t mark = session->output().size();
  session->type(" ");
  EXPECT_TRUE(session->waitFor("    2. SMALL   .TXT", 5s, mark));
  session->type("x");
  EXPECT_EQ(0, session->wait());
}

TEST_F(TerminalTest, FramedMenuIsDrawnInUtf8OnAUtf8Terminal) {
  auto session = start({{"LC_ALL", "C.UTF-8"}});
  std::string text = session->text();
  EXPECT_NE(std::string::npos, text.find("\t\u250C\u2500\u2500\u2500"));
  EXPECT_NE(std::string::npos, text.find("\u2500\u2510"));
  EXPECT_NE(std::string::npos, text.find("\t\u2502\t\t    COMMANDS\t\t\t\u2502"));
  EXPECT_NE(std::string::npos, text.find("\t\u2514\u2500"));
  EXPECT_NE(std::string::npos, text.find("\u2500\u2518"));
  EXPECT_EQ(std::string::npos, text.find('\xDA'));
  session->type("x");
  session->wait();
}

TEST_F(TerminalTest, FramedMenuKeepsItsBytesOnAnotherTerminal) {
  auto session = start({{"LC_ALL", "C"}});
  EXPECT_NE(std::string::npos, session->text().find("\t\xDA\xC4\xC4"));
  session->type("x");
  session->wait();
}

// And to -D: most real members are crunched or CrLZH, which the plain walk
// copies as stored.
TEST(TerminalUsage, TheBareUsagePointsToDecodingAndTheScriptModes) {
  TempDir dir;
  PtySession session(zobrixExe(), {}, dir.path());
  session.readToEnd();
  EXPECT_EQ(2, session.wait());
  const std::string text = session.text();
  const std::size_t usage = text.find("USAGE: \"ZOBRIX [D:]LibraryName[.LBR]\"");
  const std::size_t hint = text.find(
      "Try 'zobrix -D LIBRARY' to decode crunched and CrLZH members too,\r\n"
      "and 'zobrix --help' for listing, testing and extracting.\r\n");
  ASSERT_NE(std::string::npos, usage) << escaped(text);
  ASSERT_NE(std::string::npos, hint) << escaped(text);
  EXPECT_LT(usage, hint);
}

TEST(TerminalControlBytes, AreShownInCaretNotationOnATerminalOnly) {
  TempDir dir;
  Bytes hostile = toBytes("a\x1b]0;owned\x07 b\x1b[31m c\x0e d\x0f e\x9b" "f\r\n");
  dir.write("TEST.LBR", LbrWriter().member("ESC.TXT", hostile).build());

  PtySession session(zobrixExe(), {"TEST"}, dir.path());
  ASSERT_TRUE(session.waitFor(kPrompt));
  std::size_t mark = session.output().size();
  session.type("v");
  ASSERT_TRUE(session.waitFor("f\r", 5s, mark));
  std::string shown = session.text().substr(mark);
  EXPECT_NE(std::string::npos, shown.find("a^[]0;owned\x07 b^[[31m c^N d^O e^[f")) << escaped(shown);
  EXPECT_EQ(std::string::npos, shown.find('\x1b'));
  session.type("x");
  session.wait();

  // To a pipe every byte goes out as it stands, bit 7 cleared.
  RunResult piped = runProgram(zobrixExe(), {"TEST"}, toBytes("vx"), dir.path());
  EXPECT_NE(std::string::npos, bytesToString(piped.out).find("a\x1b]0;owned\x07 b\x1b[31m c\x0e d\x0f e\x1b" "f\r\n"));
}

TEST(TerminalControlBytes, InAMemberNameAreShownInCaretNotationOnATerminalOnly) {
  // BEL, CR and BS in the name would ring, or write the line over itself;
  // bit 7 is cleared first, so 0x88 is a BS too.
  TempDir dir;
  dir.write("TEST.LBR", LbrWriter().member("A\x07" "B\rC\x88.\x01X", crlfText({"x"})).build());

  PtySession session(zobrixExe(), {"TEST"}, dir.path());
  ASSERT_TRUE(session.waitFor(kPrompt));
  EXPECT_NE(std::string::npos, session.text().find("    1. A^GB^MC^H  .^AX     1k    > <\b\b"))
      << escaped(session.text());
  session.type("x");
  EXPECT_EQ(0, session.wait());

  RunResult piped = runProgram(zobrixExe(), {"TEST"}, toBytes("x"), dir.path());
  EXPECT_NE(std::string::npos, bytesToString(piped.out).find("    1. A\x07" "B\rC\x08  .\x01X     1k    > <\b\b"))
      << piped;
}

TEST(TerminalControlBytes, InAStoredNameAreShownInCaretNotationOnATerminalOnly) {
  // The name a squeezed member stores is shown on its line as it is read.
  TempDir dir;
  dir.write("TEST.LBR", LbrWriter().member("SQ.TQT", squeeze(crlfText({"x"}), "B\x07" "E\rL.TXT")).build());

  PtySession session(zobrixExe(), {"TEST"}, dir.path());
  ASSERT_TRUE(session.waitFor(kPrompt));
  std::size_t mark = session.output().size();
  session.type("v");
  ASSERT_TRUE(session.waitFor("x\r", 5s, mark));
  EXPECT_NE(std::string::npos, session.text().find("  unsqueezing -> B^GE^ML.TXT")) << escaped(session.text());
  session.type("x");
  session.wait();

  RunResult piped = runProgram(zobrixExe(), {"TEST"}, toBytes("vx"), dir.path());
  EXPECT_NE(std::string::npos, bytesToString(piped.out).find("  unsqueezing -> B\x07" "E\rL.TXT")) << piped;
}

TEST(TerminalLineEnds, ABareLineFeedOfAMemberMovesDownWithoutReturning) {
  // The console of DOS adds nothing to a line feed; the terminal's own
  // output processing would add a CR to each.
  TempDir dir;
  dir.write("TEST.LBR", LbrWriter().member("BARE.TXT", toBytes("one\ntwo\n    three\r\n")).build());
  const termios fresh = freshTerminalSettings();

  PtySession session(zobrixExe(), {"TEST"}, dir.path());
  ASSERT_TRUE(session.waitFor(kPrompt));
  EXPECT_EQ(0u, session.settings().c_oflag & OPOST) << "output processing is on in key mode";
  std::size_t mark = session.output().size();
  session.type("v");
  ASSERT_TRUE(session.waitFor("three", 5s, mark));
  ASSERT_TRUE(session.waitFor(kPrompt, 5s, mark));
  EXPECT_EQ(escaped("V  \r\n\r\none\ntwo\n    three\r\n\r\n" + memberLine(1, "BARE", "TXT", 1)),
            escaped(session.text().substr(mark)));
  session.type("x");
  EXPECT_EQ(0, session.wait());
  EXPECT_TRUE(sameSettings(fresh, session.settings()));
}

}  // namespace
}  // namespace zobrix::testing

namespace zobrix::testing {
namespace {

// The open flags of the descriptor through which a process holds a file.
int openFlagsOf(pid_t pid, const std::string& path) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int fd = 0; fd < 64; ++fd) {
    char target[4096];
    std::string link = fds + "/" + std::to_string(fd);
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0 || std::string(target, static_cast<std::size_t>(length)) != path) continue;
    FILE* info = fopen(("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd)).c_str(), "r");
    if (info == nullptr) return -1;
    unsigned flags = 0;
    bool found = false;
    char line[256];
    while (!found && fgets(line, sizeof line, info) != nullptr) found = std::sscanf(line, "flags: %o", &flags) == 1;
    fclose(info);
    return found ? static_cast<int>(flags) : -1;
  }
  return -1;
}

TEST(LibraryAndOutputFiles, TheLibraryIsHeldReadOnlyAndOutputFilesFollowTheUmask) {
  TempDir dir;
  dir.write("TEST.LBR", LbrWriter().member("A.TXT", crlfText({"a"})).build());
  char real[PATH_MAX];
  ASSERT_NE(nullptr, realpath(dir.file("TEST.LBR").c_str(), real));

  mode_t saved = umask(027);
  PtySession session(zobrixExe(), {"TEST"}, dir.path());
  umask(saved);
  ASSERT_TRUE(session.waitFor(kPrompt));
  int flags = openFlagsOf(session.pid(), real);
  ASSERT_NE(-1, flags);
  EXPECT_EQ(O_RDONLY, flags & O_ACCMODE);

  std::size_t mark = session.output().size();
  session.type("e\r");
  ASSERT_TRUE(session.waitFor("DONE.", 5s, mark));
  struct stat status {};
  ASSERT_EQ(0, stat(dir.file("A.TXT").c_str(), &status));
  EXPECT_EQ(0640u, status.st_mode & 0777);
  ASSERT_TRUE(session.waitInKeyWait());  // "DONE." comes before the keys typed ahead are discarded
  session.type("x");
  EXPECT_EQ(0, session.wait());
}

}  // namespace
}  // namespace zobrix::testing

namespace zobrix::testing {
namespace {

TEST(TerminalBreakBeforeAWait, ACtrlCWhileTheScreenCatchesUpIsABreakNotAKey) {
  // A squeezed member of one chunk whose text (some 57 KB) fits the
  // console's buffer but not the terminal: the view puts it all in the
  // buffer, no file service shows it during the command, and the program
  // is still writing it out, once the command has ended, when the break
  // arrives. Outside a command a break does nothing: the prompt waits.
  TempDir dir;
  const Bytes text = numberedLines(800, std::string(60, ' ') + "number ");
  const Bytes squeezed = squeeze(text, "BIG.TXT");
  ASSERT_LT(squeezed.size(), 108u * kLbrRecordSize);
  ASSERT_LT(text.size(), 64u * 1024u);
  dir.write("TEST.LBR", LbrWriter().member("BIG.TXT", squeezed).member("NEXT.TXT", crlfText({"next"})).build());
  PtySession session(zobrixExe(), {"TEST"}, dir.path());
  ASSERT_TRUE(session.waitFor(kPrompt));
  std::size_t mark = session.output().size();
  session.type("v");
  std::this_thread::sleep_for(300ms);
  session.signal(SIGINT);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(session.waitFor("number 800\r", 10s, mark)) << escaped(session.text().substr(mark));
  std::size_t viewEnd = session.text().find("number 800\r", mark);
  ASSERT_TRUE(session.waitFor("    1. BIG     .TXT", 10s, viewEnd));
  session.readSome(1000, 500ms);
  EXPECT_EQ(std::string::npos, session.text().find("    2. NEXT", viewEnd)) << escaped(session.text().substr(viewEnd));
  session.type("x");
  EXPECT_EQ(0, session.wait());
}

TEST(LibraryAndOutputFiles, AMemberNamedAsTheLibraryNeverOpensItForWriting) {
  TempDir dir;
  dir.write("TEST.LBR", LbrWriter().member("TEST.LBR", crlfText({"not the library"})).build());
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.file("TEST.LBR").c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);

  RunResult run = runProgram(zobrixExe(), {"TEST"}, toBytes("E\rQ\rX"), dir.path());
  EXPECT_EQ(0, run.exitStatus) << run;
  std::string out = bytesToString(run.out);
  std::size_t failures = 0;
  for (std::size_t at = out.find("Error making output file"); at != std::string::npos;
       at = out.find("Error making output file", at + 1))
    ++failures;
  EXPECT_EQ(2u, failures);

  alignas(inotify_event) char events[4096];
  EXPECT_LE(read(watch, events, sizeof events), 0) << "the library was opened for writing";
  close(watch);
}

}  // namespace
}  // namespace zobrix::testing
