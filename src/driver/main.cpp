#include "driver/main.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/script_command.h"
#include "platform/posix_dos.h"
#include "platform/process_start.h"
#include "platform/program_name.h"

namespace zobrix {

namespace {

// Decided once: what a terminal on standard output needs.
ConsoleTranslation consoleTranslation() {
  ConsoleTranslation translation;
  if (!isatty(STDOUT_FILENO)) return translation;
  translation.caretControls = true;
  std::setlocale(LC_CTYPE, "");
  translation.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  return translation;
}

int runWalk(const std::vector<std::string>& arguments, MenuBlock menu, WalkOptions options) {
  PosixDos dos(arguments, drivesFromEnvironment(), consoleTranslation());
  return runProgram(dos, menu, options);
}

}  // namespace

int runMain(int argc, char** argv, MenuBlock menu) {
  openClosedStandardDescriptors();
  ignoreFileSizeSignal();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (arguments.empty()) {
    // The usage text is the walk's, unchanged; a person at a terminal is
    // also told of -D (most real members are crunched or CrLZH, which the
    // plain walk copies as stored) and where the script modes are described.
    int status = runWalk(arguments, menu, {});
    if (isatty(STDERR_FILENO))
      std::cerr << "Try '" << kProgram << " -D LIBRARY' to decode crunched and CrLZH members too,\n"
                << "and '" << kProgram << " --help' for listing, testing and extracting.\n";
    return status;
  }
  if (arguments.front().empty() || arguments.front()[0] != '-') return runWalk(arguments, menu, {});

  cli::ParsedCommand command = cli::parseScriptCommand(arguments);
  if (command.outcome == cli::ParseOutcome::run) {
    const cli::ScriptOptions& options = command.options;
    if (options.mode == cli::Mode::walk) return runWalk(options.walkArguments, menu, {});
    if (options.mode == cli::Mode::decodeAll)
      return runWalk(options.walkArguments, menu, WalkOptions{.decodeAll = true});
  }
  // Bulk output goes through cout in large pieces; stdio is not used alongside.
  std::ios::sync_with_stdio(false);
  return cli::runScriptCommand(command, std::cout, std::cerr);
}

}  // namespace zobrix
