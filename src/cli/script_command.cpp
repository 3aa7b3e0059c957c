/*
 * Runs a parsed command and turns its outcome into an exit status. Help, version and usage errors
 * return at once; the other commands write through an OutputWatch. The four reading modes share
 * readArchives(), which gets the mode as a function, while update and remove have calls of their
 * own. Both paths end in withOutputChecked(), which can raise the status.
 */
#include "cli/script_command.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "cli/archive/archive.h"
#include "cli/collection/archive_jobs.h"
#include "cli/archive/file_names.h"
#include "cli/report/messages.h"
#include "cli/modes/modes.h"
#include "cli/script_run.h"
#include "platform/program_name.h"

namespace zobrix::cli {

namespace {

int usageError(std::ostream& err, const std::string& message) {
  Messages messages(err, err, false);
  // The empty list leaves out the subject, so the program's name is followed directly by the text.
  messages.fail({}, message + "\nTry '" + std::string(kProgram) + " --help'.");
  return kExitUsage;
}

// Standard output flushed, and a failure to write it reported with the
// reason of the first write that failed: the run then fails.
int withOutputChecked(int status, OutputWatch& watch, std::ostream& err) {
  // Flushing comes before the test, since buffered bytes may fail to be written only now.
  watch.stream().flush();
  if (watch.failed()) {
    const int error = watch.firstError();
    Messages messages(watch.stream(), err, false);
    messages.fail({"standard output"}, error != 0 ? std::string("cannot be written: ") + std::strerror(error)
                                                  : std::string("cannot be written"));
    // The maximum raises 0 to 1 but leaves a usage status of 2 as it is.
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
  OutputWatch watch(out);
  // The cases that leave the switch by break have set this, so it is not null when readArchives()
  // gets it; the others return from inside the switch.
  ModeRun mode = nullptr;
  switch (options.mode) {
    case Mode::list: mode = listMembers; break;
    case Mode::test: mode = testMembers; break;
    case Mode::extract: mode = extractMembers; break;
    case Mode::print: mode = printMembers; break;
    case Mode::update: return withOutputChecked(updateLibrary(options, watch.stream(), err), watch, err);
    case Mode::remove: return withOutputChecked(removeMembers(options, watch.stream(), err), watch, err);
    case Mode::none:
    case Mode::walk:
    case Mode::decodeAll: return usageError(err, "the interactive walk does not run here");
  }

  const int status = readArchives(options, mode, watch.stream(), err, counts);
  return withOutputChecked(status, watch, err);
}

}  // namespace zobrix::cli
