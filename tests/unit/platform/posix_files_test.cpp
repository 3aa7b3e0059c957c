// The file half of the DOS services on Linux, called directly: what the
// console has gathered is shown before a file is closed, as before every
// other file service, and a device that is full gives the short write of
// a full disk.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix_files.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

// A console that shows nothing, but notes whether the file under watch was
// still open each time it was asked to show what it holds.
class WatchingConsole final : public ConsoleServices {
 public:
  void characterOutput(std::uint8_t) override {}
  void blockOutput(const std::uint8_t*, std::size_t) override {}
  std::uint8_t directInput() override { return 0; }
  void flushKeyboard() override {}
  void flushOutput() override {
    ++flushes;
    if (watched >= 0 && fcntl(watched, F_GETFD) != -1) ++flushesWhileOpen;
  }

  int watched = -1;           // the descriptor of the output file
  int flushes = 0;            // requests to show what the console holds
  int flushesWhileOpen = 0;   // of them, those that came while the file was open
};

DriveMap driveAt(const std::string& directory) {
  DriveMap drives;
  drives[0] = directory;
  return drives;
}

TEST(PosixFilesClose, ShowsTheConsoleWhileTheFileIsStillOpen) {
  // "DONE." and the failure messages of an extraction are gathered just
  // before the file is closed: they reach the screen first.
  TempDir dir;
  BreakNotice breaks;
  WatchingConsole console;
  PosixFiles files(driveAt(dir.path()), breaks, console);
  std::optional<Handle> handle = files.create(0, "OUT.TXT");
  ASSERT_TRUE(handle);
  console.watched = *handle;
  const int before = console.flushes;
  files.close(*handle);
  EXPECT_EQ(1, console.flushes - before);
  EXPECT_EQ(1, console.flushesWhileOpen);
  EXPECT_EQ(-1, fcntl(*handle, F_GETFD)) << "the file was not closed";
}

TEST(PosixFilesWrite, AFullDeviceIsAShortWrite) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "/dev/full is not available";
  BreakNotice breaks;
  WatchingConsole console;
  PosixFiles files(driveAt("."), breaks, console);
  const std::uint8_t bytes[3] = {'a', 'b', 'c'};
  EXPECT_EQ(WriteOutcome::kShort, files.write(full, bytes, sizeof bytes));
  close(full);
}

}  // namespace
}  // namespace zobrix::testing
