#include "cli/script_run.h"

#include <fnmatch.h>

#include <ostream>

#include "cli/file_names.h"

namespace zobrix::cli {

namespace {

constexpr const char* kProgram = "zobrix";

bool matches(const std::string& pattern, const std::string& name) {
  return !name.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// A member is selected by a pattern that matches its directory name, its
// decoded name, or the last component of that (the name -x writes).
bool selectedBy(const std::string& pattern, const MemberView& view) {
  if (matches(pattern, view.member.name)) return true;
  const std::string& stored = view.header.name;
  if (matches(pattern, stored)) return true;
  return matches(pattern, targetName(stored, false).name);
}

}  // namespace

void ScriptRun::fail(const std::string& subject, const std::string& text) {
  note(subject, text);
  failed_ = true;
}

void ScriptRun::note(const std::string& subject, const std::string& text) {
  err << kProgram << ": " << subject << ": " << text << "\n";
}

bool ScriptRun::selected(const MemberView& view) {
  const std::vector<std::string>& patterns = options.members;
  bool wanted = patterns.empty();
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (selectedBy(patterns[i], view)) wanted = used_[i] = true;
  }
  return wanted;
}

void ScriptRun::notePlacement(const MemberView& view) {
  if (view.member.placement == Placement::overlapsMember)
    note(shownText(view.member.name), "shares records with " + shownText(view.member.overlapped));
}

void ScriptRun::reportUnmatched() {
  for (std::size_t i = 0; i < used_.size(); ++i) {
    if (!used_[i]) fail(shownText(options.members[i]), "no member matches");
  }
}

}  // namespace zobrix::cli
