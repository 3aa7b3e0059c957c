#include "cli/script_command.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli/archive/archive.h"
#include "cli/archive/find_libraries.h"
#include "cli/report/file_names.h"
#include "cli/library_update.h"
#include "cli/script_run.h"

namespace zobrix::cli {

namespace {

int usageError(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << message << "\n" << "Try '" << kProgram << " --help'.\n";
  return kExitUsage;
}

using ModeRun = void (*)(ScriptRun&);

// One library: opened, and the mode run over it.
int runOn(const std::string& path, ModeRun mode, const ScriptOptions& options, std::ostream& out, std::ostream& err,
          ReadingCounts* counts, int& outputError) {
  OpenedArchive opened = openArchive(path);
  if (opened.status != OpenStatus::ok) {
    err << kProgram << ": " << shownText(opened.message) << "\n";
    return kExitUsage;
  }
  ScriptRun run(options, *opened.archive, out, err);
  mode(run);
  if (counts != nullptr) *counts = run.reading.counts();
  if (outputError == 0) outputError = run.outputError();
  return run.exitStatus();
}

// Standard output flushed, and a failure to write it reported (its first
// reason, where a mode kept one): the run then fails.
int withOutputChecked(int status, int outputError, std::ostream& out, std::ostream& err) {
  errno = 0;
  out.flush();
  if (!out) {
    int error = outputError != 0 ? outputError : errno;
    err << kProgram << ": standard output: cannot be written" << (error != 0 ? ": " : "")
        << (error != 0 ? std::strerror(error) : "") << "\n";
    status = std::max(status, kExitFailed);
  }
  return status;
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
  ModeRun mode = nullptr;
  switch (options.mode) {
    case Mode::list: mode = listMembers; break;
    case Mode::test: mode = testMembers; break;
    case Mode::extract: mode = extractMembers; break;
    case Mode::print: mode = printMembers; break;
    case Mode::update: return withOutputChecked(updateLibrary(options, out, err), 0, out, err);
    case Mode::remove: return withOutputChecked(removeMembers(options, out, err), 0, out, err);
    case Mode::none:
    case Mode::walk:
    case Mode::decodeAll: return usageError(err, "the interactive walk does not run here");
  }

  std::string failure;
  std::vector<std::string> libraries = findLibraries(options.library, failure);
  if (libraries.empty()) {
    err << kProgram << ": " << shownText(failure) << "\n";
    return kExitUsage;
  }
  // Several libraries, each under a line naming it, where a reader sees lines.
  bool headed = libraries.size() > 1 && !options.json && !options.quiet && options.mode != Mode::print;
  int status = kExitGood;
  int outputError = 0;
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    if (headed) out << (i > 0 ? "\n" : "") << shownText(libraries[i]) << ":\n";
    status = std::max(status, runOn(libraries[i], mode, options, out, err, counts, outputError));
  }
  return withOutputChecked(status, outputError, out, err);
}

}  // namespace zobrix::cli
