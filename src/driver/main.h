// The entry shared by both builds, which differ only in their menu block.
#pragma once

#include "driver/program.h"

namespace zobrix {

// Runs the program on the POSIX platform with this build's menu.
int runMain(int argc, char** argv, MenuBlock menu);

}  // namespace zobrix
