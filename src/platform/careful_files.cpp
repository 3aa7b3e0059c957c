#include "platform/careful_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/interrupt_cleanup.h"

namespace zobrix {

namespace {

constexpr int kTemporaryAttempts = 100;

std::string temporaryName(std::mt19937& random) {
  char name[64];
  std::snprintf(name, sizeof name, ".zobrix-%ld-%08lx", static_cast<long>(getpid()),
                static_cast<unsigned long>(random() & 0xFFFFFFFFu));
  return name;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in the folder, or -1 where the file system makes none
// or /proc/self/fd does not lead to it (no /proc), so that it could never
// be given a name.
int createUnnamed(int directoryFd, mode_t mode) {
  FileHandle file(openat(directoryFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (file.get() < 0) return -1;
  struct stat opened {};
  struct stat reached {};
  if (fstat(file.get(), &opened) != 0 || stat(procPath(file.get()).c_str(), &reached) != 0 ||
      opened.st_dev != reached.st_dev || opened.st_ino != reached.st_ino) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return file.release();
}

// What O_TMPFILE fails with where the file system or the kernel has no
// unnamed files; any other failure (a folder that cannot be written, a
// full disk) would fail a named file too.
bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Renames a named temporary file to the target, as placeTemporary says.
bool renameNamed(int directoryFd, const std::string& temporary, const std::string& target, bool replacing) {
  if (replacing) return renameat(directoryFd, temporary.c_str(), directoryFd, target.c_str()) == 0;
  if (renameat2(directoryFd, temporary.c_str(), directoryFd, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link refuses to replace, too.
  if (linkat(directoryFd, temporary.c_str(), directoryFd, target.c_str(), 0) != 0) return false;
  unlinkat(directoryFd, temporary.c_str(), 0);
  return true;
}

// Gives an unnamed file its name, as placeTemporary says.
bool linkUnnamed(int directoryFd, int fd, const std::string& target, bool replacing, std::mt19937& random) {
  const std::string open = procPath(fd);
  if (!replacing) return linkat(AT_FDCWD, open.c_str(), directoryFd, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = temporaryName(random);
    if (linkat(AT_FDCWD, open.c_str(), directoryFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (renameat(directoryFd, name.c_str(), directoryFd, target.c_str()) == 0) return true;
    const int error = errno;
    unlinkat(directoryFd, name.c_str(), 0);
    errno = error;
    return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

TemporaryFile createTemporary(int directoryFd, mode_t mode, std::mt19937& random) {
  const int unnamed = createUnnamed(directoryFd, mode);
  if (unnamed >= 0 || !noUnnamedFiles(errno)) {
    TemporaryFile temporary;
    temporary.file = FileHandle(unnamed);
    return temporary;
  }
  return createNamedTemporary(directoryFd, mode, random);
}

TemporaryFile createNamedTemporary(int directoryFd, mode_t mode, std::mt19937& random) {
  TemporaryFile temporary;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = temporaryName(random);
    InterruptCleanup::Hold hold;
    int fd = openat(directoryFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      InterruptCleanup::arm(directoryFd, name.c_str());
      temporary.file = FileHandle(fd);
      temporary.name = name;
      return temporary;
    }
    if (errno != EEXIST) break;
  }
  return temporary;
}

std::string reopeningPath(const TemporaryFile& temporary, const std::string& folder) {
  return temporary.unnamed() ? procPath(temporary.fd()) : folder + "/" + temporary.name;
}

int closeNamed(TemporaryFile& temporary) {
  if (temporary.unnamed() || temporary.fd() < 0) return 0;
  return close(temporary.file.release()) == 0 ? 0 : errno;
}

void removeTemporary(int directoryFd, TemporaryFile& temporary) {
  InterruptCleanup::Hold hold;
  temporary.file = FileHandle();
  if (temporary.unnamed()) return;
  unlinkat(directoryFd, temporary.name.c_str(), 0);
  InterruptCleanup::disarm();
}

bool placeTemporary(int directoryFd, TemporaryFile& temporary, const std::string& target, bool replacing,
                    std::mt19937& random) {
  InterruptCleanup::Hold hold;
  const bool placed = temporary.unnamed() ? linkUnnamed(directoryFd, temporary.fd(), target, replacing, random)
                                          : renameNamed(directoryFd, temporary.name, target, replacing);
  if (!placed) return false;
  temporary.file = FileHandle();
  if (!temporary.unnamed()) InterruptCleanup::disarm();
  return true;
}

}  // namespace zobrix
