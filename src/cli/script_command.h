// The command line for scripts, callable in-process: it reads only its
// arguments and the library, writes only `out`, `err` and (with -x) the
// files it extracts, keeps no state between calls, and gives the exit
// status instead of ending the process (a signal during -x aside).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/archive/member_reading.h"
#include "cli/script_options.h"

namespace zobrix::cli {

// arguments: without the program name. The walk's own options (--, -D) are
// the caller's to run; given here they are a usage error.
int runScriptCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// The same, for a command already parsed; `counts`, when given, receives
// what reading the members cost.
int runScriptCommand(const ParsedCommand& command, std::ostream& out, std::ostream& err,
                     ReadingCounts* counts = nullptr);

}  // namespace zobrix::cli
