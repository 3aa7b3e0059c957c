// What the process needs before anything else, whichever front end runs.
#pragma once

namespace zobrix {

// Opens each of the standard descriptors 0, 1 and 2 that is closed on
// /dev/null, read-only, before anything else is opened, so that no later
// file takes its number: the library would be read as keys, or an output
// file would receive the console. Read-only keeps a closed standard output
// a write that fails, which the program reports.
void openClosedStandardDescriptors();

// Ignores SIGXFSZ, so that a file reaching its size limit (ulimit -f) is a
// write that fails with EFBIG, which each front end reports and goes on
// from, instead of the end of the program.
void ignoreFileSizeSignal();

}  // namespace zobrix
