// The careful I/O of the modes that write files (-x, -u, --delete), written
// once: a new file of the program's own beside the target, which becomes
// the target only by a rename or a link that never replaces a file it must
// not.
//
// Where the file system makes unnamed files (O_TMPFILE) and /proc/self/fd
// reaches them, the new file has no name until the moment it is placed, so
// that a run killed by SIGKILL leaves nothing behind: it is then linked
// through /proc/self/fd/N (AT_SYMLINK_FOLLOW; AT_EMPTY_PATH wants a
// capability that even root may lack) at the target itself when nothing may
// be replaced (a link never replaces), else at a temporary name renamed over
// the target at once. Elsewhere it is named from the start and armed for
// removal on a signal with InterruptCleanup, which the caller has installed.
#pragma once

#include <sys/types.h>

#include <random>
#include <string>

#include "platform/file_handle.h"

namespace zobrix {

struct TemporaryFile {
  FileHandle file;   // open for reading and writing; -1 when none could be made (errno says why)
  std::string name;  // its name in the folder; empty while it has none

  int fd() const { return file.get(); }
  bool unnamed() const { return name.empty(); }
};

// A new file in the folder, never one that was there, with `mode` less the
// umask: unnamed where the file system allows, else named.
TemporaryFile createTemporary(int directoryFd, mode_t mode, std::mt19937& random);
// The named file alone, ".zobrix-PID-RANDOM", armed for removal on a signal:
// what createTemporary falls back to.
TemporaryFile createNamedTemporary(int directoryFd, mode_t mode, std::mt19937& random);

// A path that opens the file: /proc/self/fd/N for an unnamed one, which
// reaches the file itself whatever is renamed in its folder meanwhile;
// `folder`/NAME for a named one, where /proc may not be.
std::string reopeningPath(const TemporaryFile& temporary, const std::string& folder);

// Ends the writing of a named file by closing it, before it is placed: a
// close that fails is a write that failed (a network file system may say
// so only then). An unnamed file stays open until it is placed, since only
// its descriptor reaches it; the file systems that make unnamed files
// report a failed write at the write. 0, or the errno of the close.
int closeNamed(TemporaryFile& temporary);

// Removes the temporary file, closing it and disarming its removal on a signal.
void removeTemporary(int directoryFd, TemporaryFile& temporary);

// Makes the temporary file the target, and closes it. `replacing`: over the
// file there (which the caller has decided may go); otherwise never over
// any file, even one that appeared meanwhile (EEXIST). False, with errno,
// when it did not: the temporary file is then as it was, to be removed.
// Once placed, nothing is left to remove.
bool placeTemporary(int directoryFd, TemporaryFile& temporary, const std::string& target, bool replacing,
                    std::mt19937& random);

}  // namespace zobrix
