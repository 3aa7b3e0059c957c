// --delete, from its patterns to its last message: the members the
// patterns select, found as every mode finds them, are left out of the new
// library; every other is copied record for record with its entry.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/library_writing/library_change.h"
#include "cli/modes/modes.h"

namespace zobrix::cli {

int removeMembers(const ScriptOptions& options, std::ostream& out, std::ostream& err) {
  LibraryChange change(options, out, err);
  int status = kExitGood;
  if (!change.open(status)) return status;
  const OldLibrary& old = change.old;
  if (!old.archive) {
    change.failLibrary(std::strerror(ENOENT));
    return kExitUsage;
  }
  // The selection's messages (a pattern that matches nothing) are the
  // change's own, and fail it as they fail any mode.
  std::vector<bool> selected(old.members.size(), false);
  ScriptRun run(options, *old.archive, change.messages);
  std::size_t at = 0;
  run.forEachSelected([&](const MemberView& view) {
    while (at < old.members.size() && old.members[at].member.slot != view.member.slot) ++at;
    if (at < old.members.size()) selected[at] = true;
  });
  if (std::find(selected.begin(), selected.end(), true) == selected.end()) return kExitFailed;

  std::vector<Planned> plan;
  Counts counts;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < old.members.size(); ++i) {
    const MemberView& member = old.members[i];
    if (selected[i]) {
      lines.push_back(oldLine("deleted", member));
      ++counts.deleted;
    } else {
      plan.push_back({&member, nullptr});
      lines.push_back(oldLine("kept", member));
      ++counts.kept;
    }
  }
  return change.finish(plan, counts, lines);
}

}  // namespace zobrix::cli
