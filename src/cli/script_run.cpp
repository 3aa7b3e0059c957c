#include "cli/script_run.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <ostream>

#include "cli/archive/file_names.h"

namespace zobrix::cli {

namespace {

bool matches(const std::string& pattern, const std::string& name) {
  return !name.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// A member is selected by a pattern that matches any name it answers to.
bool selectedBy(const std::string& pattern, const MemberView& view) {
  for (const std::string& name : memberNames(view)) {
    if (matches(pattern, name)) return true;
  }
  return false;
}

bool namesAFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

ScriptRun::ScriptRun(const ScriptOptions& options, const Archive& archive, std::ostream& out, std::ostream& err)
    : own_(std::in_place, out, err, options.quiet),
      options(options),
      archive(archive),
      messages(*own_),
      out(out),
      reading(archive),
      shownLibrary_(shownText(archive.file().path)),
      used_(options.members.size()) {}

ScriptRun::ScriptRun(const ScriptOptions& options, const Archive& archive, Messages& messages)
    : options(options),
      archive(archive),
      messages(messages),
      out(messages.out),
      reading(archive),
      shownLibrary_(shownText(archive.file().path)),
      used_(options.members.size()) {}

bool ScriptRun::convertsText(const MemberView& view, Reading reading) {
  switch (options.text) {
    case TextConversion::none: return false;
    case TextConversion::allMembers: return true;
    case TextConversion::textMembers: {
      TextJudge judge;
      this->reading.check(view, reading, &judge);
      return judge.isText();
    }
  }
  return false;
}

bool ScriptRun::selected(const MemberView& view) {
  const std::vector<std::string>& patterns = options.members;
  bool wanted = patterns.empty();
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (selectedBy(patterns[i], view)) wanted = used_[i] = true;
  }
  return wanted;
}

void ScriptRun::noteWarning(const MemberView& view, const MemberCheck& check) {
  if (!check.warning.empty()) note(shownName(view.member.name, view.member.slot), check.warning);
}

void ScriptRun::reportProblems() {
  for (const ArchiveProblem& problem : archive.problems()) {
    if (problem.fails) {
      failLibrary(problem.text);
    } else {
      messages.note({shownLibrary_}, problem.text);
    }
  }
}

// A pattern that names a file was most likely meant as a second library.
void ScriptRun::reportUnmatched() {
  for (std::size_t i = 0; i < used_.size(); ++i) {
    if (used_[i]) continue;
    const std::string& pattern = options.members[i];
    if (namesAFile(pattern)) {
      messages.fail({}, shownText(pattern) + " matches no member of " + shownLibrary_ +
                            " (one library per command, or quote a wildcard)");
    } else {
      fail(shownText(pattern), "no member matches");
    }
  }
}

}  // namespace zobrix::cli
