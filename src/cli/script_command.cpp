#include "cli/script_command.h"

#include <fnmatch.h>

#include <ostream>

#include "cli/member_names.h"
#include "cli/script_modes.h"

namespace zobrix::cli {

namespace {

constexpr const char* kProgram = "zobrix";

int usageError(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << message << "\n" << "Try '" << kProgram << " --help'.\n";
  return kExitUsage;
}

bool matches(const std::string& pattern, const std::string& name) {
  return !name.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// A member is selected by a pattern that matches its directory name, its
// decoded name, or the last component of that (the name -x writes).
bool selectedBy(const std::string& pattern, const MemberView& view) {
  if (matches(pattern, view.member->directoryName)) return true;
  const std::string& stored = view.header.name;
  if (matches(pattern, stored)) return true;
  return matches(pattern, outputName(stored, false).name);
}

void selectMembers(ScriptRun& run, const std::vector<MemberView>& views) {
  const std::vector<std::string>& patterns = run.options.members;
  std::vector<bool> used(patterns.size(), false);
  for (const MemberView& view : views) {
    bool wanted = patterns.empty();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (selectedBy(patterns[i], view)) wanted = used[i] = true;
    }
    if (wanted) run.selected.push_back(view);
  }
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (!used[i]) run.fail(shownText(patterns[i]), "no member matches");
  }
}

void notePlacement(ScriptRun& run) {
  for (const MemberView& view : run.selected) {
    const LibraryMember& member = *view.member;
    if (member.placement == Placement::overlapsMember)
      run.note(shownText(member.directoryName), "shares records with " + shownText(member.overlapped));
  }
}

}  // namespace

void ScriptRun::fail(const std::string& subject, const std::string& text) {
  note(subject, text);
  failed = true;
}

void ScriptRun::note(const std::string& subject, const std::string& text) {
  err << kProgram << ": " << subject << ": " << text << "\n";
}

int runScriptCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return runScriptCommand(parseScriptCommand(arguments), out, err);
}

int runScriptCommand(const ParsedCommand& command, std::ostream& out, std::ostream& err) {
  switch (command.outcome) {
    case ParseOutcome::help: out << usageText(); return kExitGood;
    case ParseOutcome::version: out << versionText() << "\n"; return kExitGood;
    case ParseOutcome::usageError: return usageError(err, command.message);
    case ParseOutcome::run: break;
  }
  const ScriptOptions& options = command.options;
  if (options.mode == Mode::walk || options.mode == Mode::walkDecode)
    return usageError(err, "the interactive walk does not run here");

  OpenedLibrary opened = openScriptLibrary(options.library);
  if (opened.status != OpenStatus::ok) {
    err << kProgram << ": " << shownText(opened.message) << "\n";
    return kExitUsage;
  }
  const ScriptLibrary& library = opened.library;
  std::vector<MemberView> views;
  views.reserve(library.members.size());
  for (const LibraryMember& member : library.members) views.push_back(viewMember(library, member));

  ScriptRun run{options, library, {}, out, err};
  selectMembers(run, views);
  notePlacement(run);
  switch (options.mode) {
    case Mode::list: listMembers(run); break;
    case Mode::test: testMembers(run); break;
    case Mode::extract: extractMembers(run); break;
    case Mode::print: printMembers(run); break;
    default: break;
  }
  out.flush();
  if (!out) run.fail("standard output", "cannot be written");
  return run.exitStatus();
}

}  // namespace zobrix::cli
