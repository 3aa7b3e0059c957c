// The temporary files of the modes that write files: an unnamed one has no
// name in its folder until it is placed, and opens again only through its
// descriptor; the named one that stands in for it where there are no
// unnamed files is a ".zobrix-" file of its own; either becomes the target
// by a placement that never replaces a file it must not, and leaves
// nothing behind when it is removed instead.
#include "platform/careful_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_handle.h"
#include "platform/io.h"
#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

using Names = std::vector<std::string>;

constexpr mode_t kMode = 0600;

enum class Kind { unnamed, named };

const char* kindName(Kind kind) { return kind == Kind::unnamed ? "unnamed" : "named"; }

class CarefulFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(folder_.get(), 0); }

  // A temporary file of the kind, holding `bytes` (unnamed: where the file
  // system makes such files).
  TemporaryFile made(Kind kind, const Bytes& bytes) {
    TemporaryFile temporary = kind == Kind::unnamed ? createTemporary(folder_.get(), kMode, random_)
                                                    : createNamedTemporary(folder_.get(), kMode, random_);
    EXPECT_GE(temporary.fd(), 0) << std::strerror(errno);
    EXPECT_TRUE(io::writeAll(temporary.fd(), bytes.data(), bytes.size()).whole(bytes.size()));
    return temporary;
  }

  TempDir dir_;
  FileHandle folder_{open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  std::mt19937 random_{12345};
};

TEST_F(CarefulFiles, AnUnnamedFileIsReachedOnlyThroughItsDescriptorUntilItIsPlaced) {
  TemporaryFile temporary = made(Kind::unnamed, toBytes("new"));
  if (!temporary.unnamed()) GTEST_SKIP() << "this file system makes no unnamed files";
  EXPECT_EQ(dir_.entries(), Names{});
  const std::string path = reopeningPath(temporary, dir_.path());
  EXPECT_EQ(path, "/proc/self/fd/" + std::to_string(temporary.fd()));
  FileHandle again(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  Bytes read(3);
  ASSERT_TRUE(io::readAll(again.get(), read.data(), read.size()).whole(read.size()));
  EXPECT_EQ(read, toBytes("new"));
  EXPECT_EQ(closeNamed(temporary), 0);  // stays open: only its descriptor reaches it
  EXPECT_GE(temporary.fd(), 0);

  ASSERT_TRUE(placeTemporary(folder_.get(), temporary, "T.LBR", false, random_));
  EXPECT_EQ(dir_.entries(), Names{"T.LBR"});
  EXPECT_EQ(dir_.read("T.LBR"), toBytes("new"));
}

TEST_F(CarefulFiles, TheNamedFileIsOneOfItsOwnBesideTheTarget) {
  TemporaryFile temporary = made(Kind::named, toBytes("new"));
  ASSERT_FALSE(temporary.unnamed());
  EXPECT_TRUE(temporary.name.starts_with(".zobrix-" + std::to_string(getpid()) + "-")) << temporary.name;
  EXPECT_EQ(dir_.entries(), Names{temporary.name});
  EXPECT_EQ(reopeningPath(temporary, dir_.path()), dir_.file(temporary.name));
  EXPECT_EQ(closeNamed(temporary), 0);
  EXPECT_LT(temporary.fd(), 0);

  ASSERT_TRUE(placeTemporary(folder_.get(), temporary, "T.LBR", false, random_));
  EXPECT_EQ(dir_.entries(), Names{"T.LBR"});
  EXPECT_EQ(dir_.read("T.LBR"), toBytes("new"));
}

// A file at the target, there before or made meanwhile, is never replaced
// unless the caller says it may go; refused, the temporary file is as it
// was, and removing it leaves the folder as it found it.
TEST_F(CarefulFiles, APlacementReplacesOnlyWhenToldTo) {
  for (Kind kind : {Kind::unnamed, Kind::named}) {
    SCOPED_TRACE(kindName(kind));
    dir_.write("T.LBR", toBytes("old"));
    TemporaryFile refused = made(kind, toBytes("new"));
    errno = 0;
    EXPECT_FALSE(placeTemporary(folder_.get(), refused, "T.LBR", false, random_));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(dir_.read("T.LBR"), toBytes("old"));
    removeTemporary(folder_.get(), refused);
    EXPECT_EQ(dir_.entries(), Names{"T.LBR"});

    TemporaryFile replacing = made(kind, toBytes("new"));
    ASSERT_TRUE(placeTemporary(folder_.get(), replacing, "T.LBR", true, random_));
    EXPECT_EQ(dir_.read("T.LBR"), toBytes("new"));
    EXPECT_EQ(dir_.entries(), Names{"T.LBR"});
    ASSERT_EQ(unlink(dir_.file("T.LBR").c_str()), 0);
  }
}

}  // namespace
}  // namespace zobrix::testing
