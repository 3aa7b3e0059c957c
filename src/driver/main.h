// The entry shared by both builds, which differ only in their menu block.
#pragma once

#include "driver/program.h"

namespace zobrix {

// Runs the program on the POSIX platform with this build's menu: the
// command line for scripts when the first argument begins with "-",
// otherwise the interactive walk.
int runMain(int argc, char** argv, MenuBlock menu);

}  // namespace zobrix
