// The careful I/O of the modes that write files (-x, -u, --delete), written
// once: a new file of the program's own beside the target, armed for
// removal on a signal, which becomes the target only by a rename that
// never replaces a file it must not.
#pragma once

#include <sys/types.h>

#include <random>
#include <string>

namespace zobrix::cli {

struct TemporaryFile {
  int fd = -1;       // -1 when it could not be made (errno says why)
  std::string name;  // in the folder it was made in
};

// A new file in the folder, never one that was there, armed with
// InterruptCleanup (which the caller has installed).
TemporaryFile createTemporary(int directoryFd, mode_t mode, std::mt19937& random);

// Removes a temporary file, and disarms its removal on a signal.
void removeTemporary(int directoryFd, const std::string& name);

// Renames the temporary file to the target. `replacing`: over the file
// there (which the caller has decided may go); otherwise never over any
// file, even one that appeared meanwhile (EEXIST). Disarms on success.
bool placeTemporary(int directoryFd, const std::string& temporary, const std::string& target, bool replacing);

}  // namespace zobrix::cli
