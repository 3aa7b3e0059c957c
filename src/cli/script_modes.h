// The four script modes, each over the members a command selected.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/member_check.h"
#include "cli/script_library.h"
#include "cli/script_options.h"

namespace zobrix::cli {

constexpr int kExitGood = 0;
constexpr int kExitFailed = 1;  // a member failed or was skipped, a pattern matched nothing
constexpr int kExitUsage = 2;   // also: the library cannot be opened or is not a library

struct ScriptRun {
  const ScriptOptions& options;
  const ScriptLibrary& library;
  std::vector<MemberView> selected;  // in directory order
  std::ostream& out;
  std::ostream& err;
  bool failed = false;

  // "zobrix: SUBJECT: TEXT" on standard error; marks the run failed.
  void fail(const std::string& subject, const std::string& text);
  // The same, without failing the run.
  void note(const std::string& subject, const std::string& text);
  int exitStatus() const { return failed ? kExitFailed : kExitGood; }
};

void listMembers(ScriptRun& run);     // -l
void testMembers(ScriptRun& run);     // -t
void extractMembers(ScriptRun& run);  // -x
void printMembers(ScriptRun& run);    // -p

}  // namespace zobrix::cli
