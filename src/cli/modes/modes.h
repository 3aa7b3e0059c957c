// The script modes that read an archive, each a function over one run, in
// a file of its own. None of them asks which format the archive is.
#pragma once

#include "cli/script_run.h"

namespace zobrix::cli {

void listMembers(ScriptRun& run);     // -l
void testMembers(ScriptRun& run);     // -t
void extractMembers(ScriptRun& run);  // -x
void printMembers(ScriptRun& run);    // -p

}  // namespace zobrix::cli
