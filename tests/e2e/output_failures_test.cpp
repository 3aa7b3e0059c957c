// Output files that fail under the program the way Linux makes them fail: a
// file size limit, a FIFO whose reader goes away, a link at the name. Each
// is a message and the walk goes on. A console whose reader has gone ends the
// program as it ends any filter.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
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

const Bytes kNextText = crlfText({"next"});

// A member and a small one after it, so that the walk can be seen going on.
Bytes twoMembers(const std::string& name, const Bytes& member) {
  return LbrWriter().member(name, member).member("NEXT.TXT", kNextText).build();
}

// The console after the summary from the first command's answer on: the
// message, the line end, the next member's line and X.
std::string afterFirstCommand(const RunResult& r, const std::string& firstLine) {
  std::string out = bytesToString(afterSummary(r.out));
  return out.size() >= firstLine.size() ? out.substr(firstLine.size()) : out;
}

class OutputFailures : public ::testing::Test {
 protected:
  // The program started by a shell that first runs `prelude`.
  RunResult runWithShell(const std::string& prelude, const Bytes& library, std::string_view keys) {
    dir_.write("TEST.LBR", library);
    return runProgram("/bin/sh", {"-c", prelude + "; exec \"$0\" TEST", zobrixExe()}, toBytes(keys), dir_.path());
  }

  TempDir dir_;
};

TEST_F(OutputFailures, AFileSizeLimitIsAFullDiskAndTheWalkGoesOn) {
  const Bytes member = numberedLines(1000, "A line of a member of 27 KB, number ");  // > 3 chunks
  const Bytes library = twoMembers("BIG.TXT", member);
  const std::string line = memberLine(1, "BIG", "TXT", kilobytesOf(member.size()));
  for (const char* keys : {"Q\r ", "E\r "}) {
    const RunResult r = runWithShell("ulimit -f 8", library, std::string(keys) + "X");
    ASSERT_TRUE(r.exitedNormally()) << r;
    EXPECT_EQ(0, r.exitStatus) << r;
    const std::string expected = std::string(1, keys[0]) + "  " + kDestinationPrompt + (keys[0] == 'E' ? "\r\n" : "") +
                                 "\r\n" + kDiskFull + "\r\n" + memberLine(2, "NEXT", "TXT", 1) + "   \r\n\r\n" + line +
                                 "X  ";
    EXPECT_EQ(escaped(expected), escaped(afterFirstCommand(r, line))) << keys;
    const Bytes written = dir_.read("BIG.TXT");
    EXPECT_GT(written.size(), 0u) << keys;
    EXPECT_TRUE(sameBytes(Bytes(member.begin(), member.begin() + static_cast<std::ptrdiff_t>(written.size())), written))
        << keys;
  }
}

// A link at the name is not followed, not even to a device: the name
// cannot be made. (A full device reached another way is a full disk: the
// platform's own tests write to one.)
TEST_F(OutputFailures, ALinkToAFullDeviceIsAnOutputFileThatCannotBeMade) {
  ASSERT_EQ(0, symlink("/dev/full", dir_.file("NOTE.TXT").c_str()));
  const Bytes member = crlfText({"a note"});
  const RunResult r = runWithShell(":", twoMembers("NOTE.TXT", member), "Q\r X");
  ASSERT_TRUE(r.exitedNormally()) << r;
  const std::string line = memberLine(1, "NOTE", "TXT", 1);
  EXPECT_EQ(escaped("Q  " + kDestinationPrompt + "\r\n" + kCannotMake + "\r\n" + memberLine(2, "NEXT", "TXT", 1) +
                    "   \r\n\r\n" + line + "X  "),
            escaped(afterFirstCommand(r, line)));
}

TEST_F(OutputFailures, AFifoWhoseReaderGoesIsAFailedWriteAndTheWalkGoesOn) {
  // The member is larger than a pipe holds, so the program is still writing
  // when the reader, having seen the first bytes, goes away.
  const Bytes member = numberedLines(8000, "A line for a reader that leaves, number ");
  const Bytes squeezed = squeeze(member, "PIPE.TXT");
  ASSERT_EQ(0, mkfifo(dir_.file("PIPE.TXT").c_str(), 0600));
  for (const char* keys : {"Q\r ", "E\r "}) {
    int reader = open(dir_.file("PIPE.TXT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::thread leave([reader] {
      pollfd ready{reader, POLLIN, 0};
      poll(&ready, 1, 10000);
      close(reader);
    });
    const bool unsqueeze = keys[0] == 'E';
    const Bytes library = unsqueeze ? twoMembers("PIPE.TQT", squeezed) : twoMembers("PIPE.TXT", member);
    const RunResult r = runWithShell(":", library, std::string(keys) + "X");
    leave.join();
    ASSERT_TRUE(r.exitedNormally()) << keys << r;
    EXPECT_EQ(0, r.exitStatus) << r;
    const std::string line =
        memberLine(1, "PIPE", unsqueeze ? "TQT" : "TXT", kilobytesOf((unsqueeze ? squeezed : member).size()));
    const std::string expected = std::string(1, keys[0]) + "  " + kDestinationPrompt +
                                 (unsqueeze ? kUnsqueezing + "PIPE.TXT\r\n" : "") + "\r\n" + kWriteFailed + "\r\n" +
                                 memberLine(2, "NEXT", "TXT", 1) + "   \r\n\r\n" + line + "X  ";
    EXPECT_EQ(escaped(expected), escaped(afterFirstCommand(r, line))) << keys;
  }
}

TEST_F(OutputFailures, AConsoleWhoseReaderHasGoneEndsTheProgramByTheSignal) {
  // The shell reports the program's status on its own standard output; the
  // program's goes into a pipe whose reader ends at once.
  dir_.write("TEST.LBR", LbrWriter().member("BIG.TXT", numberedLines(20000, "A line nobody reads, number ")).build());
  const RunResult r = runProgram(
      "/bin/sh", {"-c", "exec 3>&1; { \"$0\" TEST; echo \"status $?\" >&3; } | true", zobrixExe()}, toBytes("VX"),
      dir_.path());
  ASSERT_TRUE(r.exitedNormally()) << r;
  EXPECT_EQ("status " + std::to_string(128 + SIGPIPE) + "\n", bytesToString(r.out)) << r;
}

// The program's message for a squeezed member is on the terminal before
// the member's bytes go to the output file: the file is a FIFO that
// nobody reads, so the program blocks on it once the pipe is full, and the
// message must already be out.
TEST(OutputComesFirst, TheUnsqueezingLineIsShownBeforeTheFileIsWritten) {
  TempDir dir;
  const Bytes member = numberedLines(20000, "A line that waits for its reader, number ");
  dir.write("TEST.LBR", LbrWriter().member("SLOW.TQT", squeeze(member, "SLOW.TXT")).build());
  ASSERT_EQ(0, mkfifo(dir.file("SLOW.TXT").c_str(), 0600));
  int reader = open(dir.file("SLOW.TXT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  PtySession session(zobrixExe(), {"TEST"}, dir.path());
  ASSERT_TRUE(session.waitFor("> <\b\b"));
  std::size_t mark = session.output().size();
  session.type("e\r");
  pollfd ready{reader, POLLIN, 0};
  ASSERT_EQ(1, poll(&ready, 1, 10000)) << "nothing reached the output file";
  EXPECT_TRUE(session.waitFor(kUnsqueezing + "SLOW.TXT", std::chrono::seconds(3), mark))
      << "the message waits behind the blocked write: " << escaped(session.text().substr(mark));

  fcntl(reader, F_SETFL, 0);
  char chunk[65536];
  std::size_t drained = 0;
  for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;) drained += static_cast<std::size_t>(n);
  close(reader);
  EXPECT_EQ(member.size(), drained);
  EXPECT_TRUE(session.waitFor("DONE.", std::chrono::seconds(10), mark));
  ASSERT_TRUE(session.waitInKeyWait());  // "DONE." comes before the keys typed ahead are discarded
  session.type("x");
  EXPECT_EQ(0, session.wait());
}

}  // namespace
}  // namespace zobrix::testing
