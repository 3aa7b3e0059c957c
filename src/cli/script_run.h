// One run of a script mode over one archive: its options, the members the
// patterns select (each visited once, in the archive's order, with its
// header read), where its messages go and whether anything failed. Each
// mode is a function over a run, in a file of its own.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/archive.h"
#include "cli/member_reading.h"
#include "cli/script_options.h"

namespace zobrix::cli {

constexpr int kExitGood = 0;
constexpr int kExitFailed = 1;  // a member failed or was skipped, a pattern matched nothing
constexpr int kExitUsage = 2;   // also: the library cannot be opened or is not a library

class ScriptRun {
 public:
  ScriptRun(const ScriptOptions& options, const Archive& archive, std::ostream& out, std::ostream& err)
      : options(options), archive(archive), out(out), err(err), reading(archive), used_(options.members.size()) {}

  const ScriptOptions& options;
  const Archive& archive;
  std::ostream& out;
  std::ostream& err;
  MemberReading reading;

  // "zobrix: SUBJECT: TEXT" on standard error; marks the run failed.
  void fail(const std::string& subject, const std::string& text);
  // The same, without failing the run.
  void note(const std::string& subject, const std::string& text);
  int exitStatus() const { return failed_ ? kExitFailed : kExitGood; }

  // Calls each(view) for every member the patterns select (every member
  // without patterns), in the archive's order, after noting the records it
  // shares with another; then reports each pattern that matched nothing.
  template <class Each>
  void forEachSelected(Each&& each) {
    for (std::size_t i = 0; i < archive.memberCount(); ++i) {
      MemberView view = reading.view(archive.member(i));
      if (!selected(view)) continue;
      notePlacement(view);
      each(view);
    }
    reportUnmatched();
  }

 private:
  bool selected(const MemberView& view);
  void notePlacement(const MemberView& view);
  void reportUnmatched();

  bool failed_ = false;
  std::vector<bool> used_;  // which patterns have matched a member
};

void listMembers(ScriptRun& run);     // -l
void testMembers(ScriptRun& run);     // -t
void extractMembers(ScriptRun& run);  // -x
void printMembers(ScriptRun& run);    // -p

}  // namespace zobrix::cli
