// The buffer an ARC member's decoded bytes are kept in for the second
// decode, with a small memory limit so that the spilling is cheap to reach:
// every byte comes back in order whether it stayed in memory or went to
// the temporary file, read a byte at a time or by what the reader shows;
// the file has no name in the temporary folder, before or after; and a
// folder where no file can be made is an error it reports.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/archive/spill_buffer.h"
#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

using cli::SpillBuffer;

// Sets TMPDIR for the life of the object, and gives the old value back.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& path) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~TemporaryFolder() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

 private:
  std::optional<std::string> old_;
};

std::size_t openDescriptors() {
  std::size_t count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = readdir(fds)) count += entry->d_name[0] != '.';
  closedir(fds);
  return count;
}

// Fills the buffer in pieces of 1, 7, 4096 and 300 bytes in turn, single
// bytes through emitByte.
void fill(SpillBuffer& buffer, const Bytes& data) {
  static constexpr std::size_t kPieces[] = {1, 7, 4096, 300};
  std::size_t at = 0;
  for (std::size_t turn = 0; at < data.size(); ++turn) {
    std::size_t count = std::min(kPieces[turn % 4], data.size() - at);
    if (count == 1) {
      buffer.emitByte(data[at]);
    } else {
      buffer.emitBytes(data.data() + at, count);
    }
    at += count;
  }
}

Bytes readByBytes(const SpillBuffer& buffer) {
  SpillBuffer::Reader reader(buffer);
  Bytes back;
  std::uint8_t byte = 0;
  while (reader.nextByte(byte)) back.push_back(byte);
  return back;
}

// By what the reader shows, taking a byte through nextByte whenever it shows none.
Bytes readByPieces(const SpillBuffer& buffer) {
  SpillBuffer::Reader reader(buffer);
  Bytes back;
  for (;;) {
    std::size_t count = 0;
    const std::uint8_t* bytes = reader.buffered(count);
    back.insert(back.end(), bytes, bytes + count);
    reader.skipBuffered(count);
    std::uint8_t byte = 0;
    if (!reader.nextByte(byte)) return back;
    back.push_back(byte);
  }
}

TEST(SpillBuffer, EveryByteComesBackInOrderWhereverItWasKept) {
  const std::size_t limits[] = {0, 1, 1000, SpillBuffer::kPieceSize, SpillBuffer::kMemoryLimit};
  const std::size_t sizes[] = {0, 1, 999, 1000, 1001, 3 * SpillBuffer::kPieceSize + 17};
  TempDir folder;
  TemporaryFolder temporary(folder.path());
  for (std::size_t limit : limits) {
    for (std::size_t size : sizes) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", " + std::to_string(size) + " bytes");
      const Bytes data = randomBytes(size, static_cast<std::uint32_t>(size + limit));
      SpillBuffer buffer(limit);
      fill(buffer, data);
      EXPECT_TRUE(buffer.whole());
      EXPECT_EQ(buffer.size(), size);
      EXPECT_TRUE(sameBytes(data, readByBytes(buffer)));
      EXPECT_TRUE(sameBytes(data, readByPieces(buffer)));
      EXPECT_EQ(folder.entries(), std::vector<std::string>{});
    }
  }
}

TEST(SpillBuffer, ItsTemporaryFileLeavesNothingBehind) {
  TempDir folder;
  TemporaryFolder temporary(folder.path());
  const std::size_t before = openDescriptors();
  {
    SpillBuffer buffer(100);
    fill(buffer, randomBytes(50000, 1));
    ASSERT_TRUE(buffer.whole());
    EXPECT_EQ(openDescriptors(), before + 1);  // the file is open...
    EXPECT_EQ(folder.entries(), std::vector<std::string>{});  // ...and has no name
  }
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{});
}

TEST(SpillBuffer, AFolderWhereNoFileCanBeMadeIsReported) {
  TempDir folder;
  TemporaryFolder temporary(folder.file("missing"));
  SpillBuffer buffer(10);
  fill(buffer, randomBytes(5, 2));
  EXPECT_TRUE(buffer.whole());  // nothing spilled yet
  fill(buffer, randomBytes(50, 3));
  EXPECT_FALSE(buffer.whole());
  EXPECT_EQ(buffer.error(), ENOENT);
  EXPECT_EQ(buffer.size(), 55u);
}

}  // namespace
}  // namespace zobrix::testing
