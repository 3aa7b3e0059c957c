// The folder walk over trees the tests build: every entry in byte order of
// its folder's names, depth first; what cannot or must not be read passed
// over with its reason; folders moved, replaced or removed while walked
// never leading it out of the tree; a bind-mounted folder read once; the
// -x target left out; and a deep tree walked with few descriptors.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/collection/folder_walk.h"
#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

using cli::FolderWalk;
using cli::WalkEntry;
using cli::WalkEntryKind;
using cli::WalkReason;

void makeFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path << ": " << std::strerror(errno); }
void makeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path << ": " << std::strerror(errno);
}
void makeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path << ": " << std::strerror(errno); }

// A socket file at the path, when the path fits an address.
bool makeSocket(const std::string& path) {
  sockaddr_un address {};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  bool made = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return made;
}

std::string kindWord(WalkEntryKind kind) {
  switch (kind) {
    case WalkEntryKind::file: return "file";
    case WalkEntryKind::passedOver: return "passed over";
    case WalkEntryKind::unreadable: return "unreadable";
  }
  return "";
}

// A file as its bytes read through openWalkedFile ("a/x = text"); anything
// else as its kind and reason ("fifo: passed over: a FIFO (it could block)").
std::string described(const WalkEntry& entry) {
  std::string shown = entry.relative + (entry.throughLink ? " (link)" : "");
  if (entry.kind != WalkEntryKind::file) return shown + ": " + kindWord(entry.kind) + ": " + cli::reasonText(entry);
  cli::WalkedFile file = cli::openWalkedFile(entry);
  if (file.reason != WalkReason::none) return shown + ": cannot open: " + cli::reasonText(file.reason, file.error);
  std::string bytes;
  char piece[256];
  for (ssize_t got; (got = read(file.handle.get(), piece, sizeof piece)) > 0;) bytes.append(piece, static_cast<std::size_t>(got));
  return shown + " = " + bytes;
}

// Every entry, described; `between` is called after each with what was
// described so far, to change the tree while the walk is under way.
std::vector<std::string> walked(FolderWalk& walk,
                                const std::function<void(const std::vector<std::string>&)>& between = {}) {
  std::vector<std::string> entries;
  while (std::optional<WalkEntry> entry = walk.next()) {
    entries.push_back(described(*entry));
    if (between) between(entries);
  }
  return entries;
}

std::vector<std::string> walked(const std::string& operand) {
  FolderWalk walk(operand);
  return walked(walk);
}

void writeText(const TempDir& dir, const std::string& name, const std::string& text) { dir.write(name, toBytes(text)); }

std::size_t openDescriptors() {
  std::size_t count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = readdir(fds)) count += entry->d_name[0] != '.';
  closedir(fds);
  return count;
}

TEST(FolderWalk, WalksEachFolderInByteOrderOfItsNamesDepthFirst) {
  TempDir dir;
  makeFolder(dir.file("tree"));
  // Upper case before lower case, "-" and "." before letters, a folder's
  // entries at its place among its folder's names, a name of bytes past ASCII last.
  for (const char* name : {"b", "B", "a-b", "a.txt", "\xc3\xa9t\xc3\xa9"}) writeText(dir, std::string("tree/") + name, name);
  makeFolder(dir.file("tree/a"));
  writeText(dir, "tree/a/y", "a/y");
  writeText(dir, "tree/a/X", "a/X");
  makeFolder(dir.file("tree/a/empty"));
  makeFolder(dir.file("tree/a/sub"));
  writeText(dir, "tree/a/sub/deep", "a/sub/deep");
  makeFolder(dir.file("tree/c"));

  const std::vector<std::string> expected = {
      "B = B",          "a/X = a/X", "a/sub/deep = a/sub/deep", "a/y = a/y", "a-b = a-b", "a.txt = a.txt",
      "b = b",          "\xc3\xa9t\xc3\xa9 = \xc3\xa9t\xc3\xa9",
  };
  EXPECT_EQ(walked(dir.file("tree")), expected);
  // The names as shown follow the operand as given.
  for (const std::string& operand : {dir.file("tree"), dir.file("tree/")}) {
    FolderWalk walk(operand);
    std::optional<WalkEntry> first = walk.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, dir.file("tree/B"));
    EXPECT_EQ(first->relative, "B");
  }
}

TEST(FolderWalk, PassesOverWhatCouldBlockOrLeadOutOfTheTree) {
  TempDir dir;
  makeFolder(dir.file("tree"));
  makeFolder(dir.file("tree/sub"));
  writeText(dir, "tree/sub/file", "in sub");
  writeText(dir, "outside", "outside the tree");
  makeFifo(dir.file("tree/fifo"));
  makeLink("fifo", dir.file("tree/fifo-link"));
  makeLink("sub/file", dir.file("tree/file-link"));
  makeLink(dir.file("outside"), dir.file("tree/outside-link"));
  makeLink("..", dir.file("tree/sub/up"));  // would walk the tree again, and again
  makeLink(dir.path(), dir.file("tree/out-of-tree"));
  makeLink("nothing-here", dir.file("tree/dangling"));
  makeLink("loop", dir.file("tree/loop"));
  std::vector<std::string> expected = {
      "dangling (link): passed over: a dangling symbolic link",
      "fifo: passed over: a FIFO (it could block)",
      "fifo-link (link): passed over: a FIFO (it could block)",
      "file-link (link) = in sub",
      "loop (link): passed over: a symbolic link that loops",
      "out-of-tree (link): passed over: a symbolic link to a folder (not followed)",
      "outside-link (link) = outside the tree",
  };
  if (makeSocket(dir.file("tree/socket"))) expected.push_back("socket: passed over: a socket (it could block)");
  expected.push_back("sub/file = in sub");
  expected.push_back("sub/up (link): passed over: a symbolic link to a folder (not followed)");
  // Making a device takes privilege: as root, one that reads as /dev/null.
  if (mknod(dir.file("tree/zero-device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    expected.push_back("zero-device: passed over: a character device (it could block)");
  EXPECT_EQ(walked(dir.file("tree")), expected);
}

TEST(FolderWalk, UnreadableFolderIsReportedAndTheWalkGoesOn) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any folder";
  TempDir dir;
  makeFolder(dir.file("tree"));
  makeFolder(dir.file("tree/closed"));
  writeText(dir, "tree/closed/hidden", "never read");
  makeFolder(dir.file("tree/listed"));  // its names can be read, not what they name
  writeText(dir, "tree/listed/file", "never read");
  writeText(dir, "tree/z", "z");
  ASSERT_EQ(chmod(dir.file("tree/closed").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.file("tree/listed").c_str(), 0444), 0);
  const std::vector<std::string> expected = {
      "closed: unreadable: Permission denied",
      "listed/file: unreadable: Permission denied",
      "z = z",
  };
  EXPECT_EQ(walked(dir.file("tree")), expected);
  chmod(dir.file("tree/closed").c_str(), 0755);
  chmod(dir.file("tree/listed").c_str(), 0755);
}

TEST(FolderWalk, FolderRemovedDuringTheWalkIsReportedAndTheWalkGoesOn) {
  TempDir dir;
  makeFolder(dir.file("tree"));
  writeText(dir, "tree/a", "a");
  makeFolder(dir.file("tree/b"));
  writeText(dir, "tree/b/gone", "gone");
  writeText(dir, "tree/c", "c");
  FolderWalk walk(dir.file("tree"));
  const std::vector<std::string> entries = walked(walk, [&](const std::vector<std::string>& so_far) {
    if (so_far.size() != 1) return;
    std::remove(dir.file("tree/b/gone").c_str());
    rmdir(dir.file("tree/b").c_str());
  });
  const std::vector<std::string> expected = {"a = a", "b: unreadable: No such file or directory", "c = c"};
  EXPECT_EQ(entries, expected);
}

// The walk is in a/b when a is moved away and something else put in its
// place. Holding a open, the walk finishes the folder it entered, wherever
// it now stands; having given a's descriptor up, it finds the name changed
// and leaves a. Either way nothing of what now stands at a is read.
TEST(FolderWalk, FolderReplacedDuringTheWalkNeverLeadsOutOfTheTree) {
  struct Case {
    const char* replacement;
    std::size_t openFolders;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> heldOpen = {"a/b/f1 = f1", "a/b/f2 = f2", "a/c/g = g", "z = z"};
  const std::vector<std::string> givenUp = {"a/b/f1 = f1", "a/b/f2 = f2",
                                            "a: unreadable: moved or replaced while the walk was under way", "z = z"};
  const Case cases[] = {
      {"link", FolderWalk::kOpenFolders, heldOpen},
      {"folder", FolderWalk::kOpenFolders, heldOpen},
      {"link", 2, givenUp},
      {"folder", 2, givenUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.replacement) + ", " + std::to_string(c.openFolders) + " open folders");
    TempDir dir;
    makeFolder(dir.file("tree"));
    makeFolder(dir.file("tree/a"));
    makeFolder(dir.file("tree/a/b"));
    writeText(dir, "tree/a/b/f1", "f1");
    writeText(dir, "tree/a/b/f2", "f2");
    makeFolder(dir.file("tree/a/c"));
    writeText(dir, "tree/a/c/g", "g");
    writeText(dir, "tree/z", "z");
    makeFolder(dir.file("elsewhere"));
    makeFolder(dir.file("elsewhere/c"));
    writeText(dir, "elsewhere/c/g", "outside the tree");
    FolderWalk walk(dir.file("tree"), {}, c.openFolders);
    const std::vector<std::string> entries = walked(walk, [&](const std::vector<std::string>& so_far) {
      if (so_far.size() != 1) return;
      ASSERT_EQ(rename(dir.file("tree/a").c_str(), dir.file("tree/moved").c_str()), 0);
      if (std::string(c.replacement) == "link") {
        makeLink(dir.file("elsewhere"), dir.file("tree/a"));
      } else {
        ASSERT_EQ(rename(dir.file("elsewhere").c_str(), dir.file("tree/a").c_str()), 0);
      }
    });
    EXPECT_EQ(entries, c.expected);
  }
}

// Unmounts what the test mounted before its folder is removed.
class BindMount {
 public:
  BindMount(const std::string& from, const std::string& to) : to_(to) {
    mounted_ = mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted_) umount2(to_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string to_;
  bool mounted_ = false;
};

TEST(FolderWalk, FolderReachedTwiceIsReadOnce) {
  TempDir dir;
  makeFolder(dir.file("tree"));
  makeFolder(dir.file("tree/a"));
  writeText(dir, "tree/a/x", "x");
  makeFolder(dir.file("tree/again"));
  makeFolder(dir.file("tree/a/loop"));
  BindMount same(dir.file("tree/a"), dir.file("tree/again"));
  if (!same.mounted()) GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  BindMount loop(dir.file("tree"), dir.file("tree/a/loop"));  // the tree inside itself
  ASSERT_TRUE(loop.mounted()) << std::strerror(errno);
  const std::vector<std::string> expected = {
      "a/loop: passed over: a folder already read under another name (the same device and inode)",
      "a/x = x",
      "again: passed over: a folder already read under another name (the same device and inode)",
  };
  EXPECT_EQ(walked(dir.file("tree")), expected);
}

TEST(FolderWalk, TheExtractionTargetIsNeverWalked) {
  TempDir dir;
  makeFolder(dir.file("tree"));
  writeText(dir, "tree/a", "a");
  makeFolder(dir.file("tree/out"));
  writeText(dir, "tree/out/A.TXT", "written by -x");
  makeFolder(dir.file("tree/sub"));
  makeLink("../out", dir.file("tree/sub/out-link"));
  struct stat status {};
  ASSERT_EQ(stat(dir.file("tree/out").c_str(), &status), 0);
  const FileIdentity target = FileIdentity::of(status);

  FolderWalk walk(dir.file("tree"), target);
  const std::vector<std::string> expected = {
      "a = a",
      "out: passed over: the folder -x writes to (not walked)",
      "sub/out-link (link): passed over: a symbolic link to a folder (not followed)",
  };
  EXPECT_EQ(walked(walk), expected);

  FolderWalk itself(dir.file("tree/out"), target);
  EXPECT_EQ(walked(itself), std::vector<std::string>{": passed over: the folder -x writes to (not walked)"});
}

TEST(FolderWalk, OperandIsOpenedAsNamed) {
  TempDir dir;
  makeFolder(dir.file("tree"));
  writeText(dir, "tree/a", "a");
  writeText(dir, "file", "not a folder");
  makeLink("tree", dir.file("link"));
  struct Case {
    const char* operand;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"link", {"a = a"}},  // named by the user, so followed
      {"missing", {": unreadable: No such file or directory"}},
      {"file", {": unreadable: Not a directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    EXPECT_EQ(walked(dir.file(c.operand)), c.expected);
  }
}

// Between the walk giving a file and the caller opening it, the name is
// given to something else: the open neither blocks nor follows a link.
TEST(FolderWalk, FileReplacedBeforeItIsOpenedIsRefused) {
  struct Case {
    const char* replacement;
    std::function<void(const std::string&)> replace;
  };
  const Case cases[] = {
      {"fifo", [](const std::string& path) { makeFifo(path); }},
      {"link", [](const std::string& path) { makeLink("/etc/passwd", path); }},
      {"folder", [](const std::string& path) { makeFolder(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    TempDir dir;
    makeFolder(dir.file("tree"));
    writeText(dir, "tree/a", "a");
    FolderWalk walk(dir.file("tree"));
    std::optional<WalkEntry> entry = walk.next();
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->kind, WalkEntryKind::file);
    ASSERT_EQ(std::remove(dir.file("tree/a").c_str()), 0);
    c.replace(dir.file("tree/a"));
    cli::WalkedFile file = cli::openWalkedFile(*entry);
    EXPECT_EQ(file.reason, WalkReason::changedDuringWalk);
    EXPECT_LT(file.handle.get(), 0);
    EXPECT_EQ(cli::reasonText(file.reason), "moved or replaced while the walk was under way");
  }
}

// A chain of folders forty deep, each holding a file after its subfolder,
// so that the walk comes back to every folder: walked with 3 descriptors
// held at most, it gives what it gives with the default number.
TEST(FolderWalk, DeepTreeIsWalkedWithBoundedDescriptors) {
  TempDir dir;
  constexpr int kDepth = 40;
  std::string folder = dir.file("tree");
  std::vector<std::string> expected(kDepth);
  std::string relative;  // "d/" for each folder above
  for (int level = 0; level < kDepth; ++level) {
    makeFolder(folder);
    writeText(dir, folder.substr(dir.path().size() + 1) + "/f", std::to_string(level));
    expected[static_cast<std::size_t>(kDepth - 1 - level)] = relative + "f = " + std::to_string(level);
    folder += "/d";
    relative += "d/";
  }
  for (std::size_t open : {std::size_t{3}, FolderWalk::kOpenFolders}) {
    SCOPED_TRACE(std::to_string(open) + " open folders");
    const std::size_t before = openDescriptors();
    std::size_t most = before;
    FolderWalk walk(dir.file("tree"), {}, open);
    std::vector<std::string> entries =
        walked(walk, [&](const std::vector<std::string>&) { most = std::max(most, openDescriptors()); });
    EXPECT_EQ(entries, expected);
    EXPECT_LE(most - before, open);
  }
}

}  // namespace
}  // namespace zobrix::testing
