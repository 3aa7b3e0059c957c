// The program's temporary files, as the tests of -x, -u and --delete look
// for them: named ".zobrix-*" beside the target, or (where the file system
// makes them) unnamed, which only the running process reaches, through its
// descriptors.
#pragma once

#include <sys/types.h>

#include <string>

namespace zobrix::testing {

// The name of a named temporary file in the folder, or "": what a run left.
std::string temporaryFileIn(const std::string& folder);

// Whether process `pid` has a temporary file in the folder, named or unnamed.
bool holdsTemporaryFile(pid_t pid, const std::string& folder);

}  // namespace zobrix::testing
