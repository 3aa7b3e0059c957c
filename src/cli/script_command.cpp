#include "cli/script_command.h"

#include <ostream>

#include "cli/archive.h"
#include "cli/file_names.h"
#include "cli/script_run.h"

namespace zobrix::cli {

namespace {

constexpr const char* kProgram = "zobrix";

int usageError(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << message << "\n" << "Try '" << kProgram << " --help'.\n";
  return kExitUsage;
}

}  // namespace

int runScriptCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return runScriptCommand(parseScriptCommand(arguments), out, err);
}

int runScriptCommand(const ParsedCommand& command, std::ostream& out, std::ostream& err, ReadingCounts* counts) {
  switch (command.outcome) {
    case ParseOutcome::help: out << usageText(); return kExitGood;
    case ParseOutcome::version: out << versionText() << "\n"; return kExitGood;
    case ParseOutcome::usageError: return usageError(err, command.message);
    case ParseOutcome::run: break;
  }
  const ScriptOptions& options = command.options;
  void (*mode)(ScriptRun&) = nullptr;
  switch (options.mode) {
    case Mode::list: mode = listMembers; break;
    case Mode::test: mode = testMembers; break;
    case Mode::extract: mode = extractMembers; break;
    case Mode::print: mode = printMembers; break;
    case Mode::none:
    case Mode::walk:
    case Mode::walkDecode: return usageError(err, "the interactive walk does not run here");
  }

  OpenedArchive opened = openArchive(options.library);
  if (opened.status != OpenStatus::ok) {
    err << kProgram << ": " << shownText(opened.message) << "\n";
    return kExitUsage;
  }
  ScriptRun run(options, *opened.archive, out, err);
  mode(run);
  out.flush();
  if (!out) run.fail("standard output", "cannot be written");
  if (counts != nullptr) *counts = run.reading.counts();
  return run.exitStatus();
}

}  // namespace zobrix::cli
