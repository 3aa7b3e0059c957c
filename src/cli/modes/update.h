// -u and --delete: a library is made or changed only by writing a whole new
// one beside it, checking it by reading it back, and renaming it over the
// old one, so that a failure at any point (a write refused, a full disk, a
// signal) leaves the old library exactly as it was and no file behind.
#pragma once

#include <iosfwd>

#include "cli/script_options.h"

namespace zobrix::cli {

int updateLibrary(const ScriptOptions& options, std::ostream& out, std::ostream& err);  // -u
int removeMembers(const ScriptOptions& options, std::ostream& out, std::ostream& err);  // --delete

}  // namespace zobrix::cli
