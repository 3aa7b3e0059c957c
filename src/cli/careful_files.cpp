#include "cli/careful_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/interrupt_cleanup.h"

namespace zobrix::cli {

namespace {

constexpr int kTemporaryAttempts = 100;

}  // namespace

TemporaryFile createTemporary(int directoryFd, mode_t mode, std::mt19937& random) {
  TemporaryFile temporary;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".zobrix-%ld-%08lx", static_cast<long>(getpid()),
                  static_cast<unsigned long>(random() & 0xFFFFFFFFu));
    // Taken before the file exists, so that creating and arming are covered together; otherwise a
    // signal between them could leave the file behind.
    InterruptCleanup::Hold hold;
    int fd = openat(directoryFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      InterruptCleanup::arm(directoryFd, name);
      temporary.fd = fd;
      temporary.name = name;
      return temporary;
    }
    // Only a taken name is worth another random one; a missing permission, say, would fail every
    // time.
    if (errno != EEXIST) break;
  }
  return temporary;
}

void removeTemporary(int directoryFd, const std::string& name) {
  InterruptCleanup::Hold hold;
  unlinkat(directoryFd, name.c_str(), 0);
  InterruptCleanup::disarm();
}

bool placeTemporary(int directoryFd, const std::string& temporary, const std::string& target, bool replacing) {
  InterruptCleanup::Hold hold;
  int result;
  if (replacing) {
    result = renameat(directoryFd, temporary.c_str(), directoryFd, target.c_str());
  } else {
    result = renameat2(directoryFd, temporary.c_str(), directoryFd, target.c_str(), RENAME_NOREPLACE);
    // EEXIST is not among these, so an existing target fails at once without trying the link.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the flag: a hard link refuses to replace, too.
      result = linkat(directoryFd, temporary.c_str(), directoryFd, target.c_str(), 0);
      // The link gave the file a second name; dropping the first leaves only the target.
      if (result == 0) unlinkat(directoryFd, temporary.c_str(), 0);
    }
  }
  if (result != 0) return false;
  InterruptCleanup::disarm();
  return true;
}

}  // namespace zobrix::cli
