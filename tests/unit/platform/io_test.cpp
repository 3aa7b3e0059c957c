// The one read loop and the one write loop: a call cut short by a signal is
// made again, a short one goes on where it stopped, and a call that moves
// nothing ends a read (the end of the file) and fails a write (EIO) after
// that one call, never spinning. Then the loops on real descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/io.h"
#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

constexpr ssize_t kInterrupted = -1000;  // the call fails with EINTR
constexpr ssize_t kFails = -2000;        // the call fails with EACCES

struct LoopCase {
  const char* what;
  std::vector<ssize_t> calls;  // what each call moves, in turn
  io::OnNothing nothing;
  std::size_t bytes;           // what the loop comes to
  int error;
  std::size_t callsMade;
};

TEST(IoLoop, EachCallsOutcomeAsTheRuleSays) {
  const LoopCase cases[] = {
      {"all at once", {10}, io::OnNothing::end, 10, 0, 1},
      {"in parts", {3, 4, 3}, io::OnNothing::failure, 10, 0, 3},
      {"a signal, then the rest", {kInterrupted, 6, kInterrupted, 4}, io::OnNothing::failure, 10, 0, 4},
      {"a read that meets the end", {4, 0}, io::OnNothing::end, 4, 0, 2},
      {"a write that takes nothing", {4, 0, 6}, io::OnNothing::failure, 4, EIO, 2},
      {"a failure after a part", {5, kFails, 5}, io::OnNothing::end, 5, EACCES, 2},
  };
  for (const LoopCase& c : cases) {
    std::size_t made = 0;
    std::vector<std::size_t> starts;
    const io::Transfer transfer = io::transferAll(
        [&](std::size_t done) -> ssize_t {
          starts.push_back(done);
          const ssize_t outcome = made < c.calls.size() ? c.calls[made] : 0;
          ++made;
          if (outcome == kInterrupted || outcome == kFails) {
            errno = outcome == kInterrupted ? EINTR : EACCES;
            return -1;
          }
          return outcome;
        },
        10, c.nothing);
    EXPECT_EQ(transfer.bytes, c.bytes) << c.what;
    EXPECT_EQ(transfer.error, c.error) << c.what;
    EXPECT_EQ(made, c.callsMade) << c.what;
    // Each call starts where the bytes moved so far end.
    std::size_t moved = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      EXPECT_EQ(starts[i], moved) << c.what << ", call " << i;
      if (c.calls[i] > 0) moved += static_cast<std::size_t>(c.calls[i]);
    }
  }
}

TEST(IoLoop, RealDescriptors) {
  TempDir dir;
  const Bytes data = numberedLines(100);
  const std::string path = dir.write("DATA", data);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Bytes back(data.size() + 10);
  io::Transfer whole = io::readAllAt(fd, back.data(), back.size(), 0);
  EXPECT_EQ(whole.bytes, data.size());  // fewer than asked: the end of the file
  EXPECT_EQ(whole.error, 0);
  back.resize(whole.bytes);
  EXPECT_TRUE(sameBytes(back, data));
  Bytes tail(20);
  io::Transfer last = io::readAllAt(fd, tail.data(), tail.size(), data.size() - 5);
  EXPECT_EQ(last.bytes, 5u);
  EXPECT_TRUE(io::readAllAt(fd, tail.data(), 5, data.size() - 5).whole(5));
  close(fd);

  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    io::Transfer refused = io::writeAll(full, data.data(), data.size());
    EXPECT_EQ(refused.error, ENOSPC);
    EXPECT_FALSE(refused.whole(data.size()));
    close(full);
  }
}

}  // namespace
}  // namespace zobrix::testing
