// The archives one command of -l, -t, -x or -p reads: the files its
// ARCHIVE operand names, or, under -r, the files of a folder it names,
// walked in name order. Each archive is one job of OrderedJobs (-j N): read
// at once with others, its output handed on in order, so that what is
// printed and written is what one job at a time gives; -x writes its files
// in each job's turn, on the calling thread, in that same order, so that
// NAME_1 goes to the member -j 1 gives it.
//
// A folder's run ends with one line: archives read (at every depth),
// members, faults, and files passed over (no archive, or not a regular
// file, which could block).
#pragma once

#include <iosfwd>

#include "cli/archive/member_reading.h"
#include "cli/modes/modes.h"
#include "cli/script_options.h"

namespace zobrix::cli {

// The mode over every archive of the command; the exit status. `counts`,
// when given, receives what reading the last archive's members cost.
int readArchives(const ScriptOptions& options, ModeRun mode, std::ostream& out, std::ostream& err,
                 ReadingCounts* counts);

}  // namespace zobrix::cli
