/*
 * Runs script commands in process on one fuzz input and aborts when a rule is broken.
 * fuzzReadingCommands lays out the input and an empty output folder, puts their paths into a copy
 * of the commands, has runScriptCommandsIn run them, then checks the folder and clears the output.
 * The current directory and the fuzz folder belong to the whole process, so calls must not
 * overlap.
 */
#include "support/script_fuzzing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "cli/script_command.h"
#include "support/dropping_buffer.h"

namespace zobrix::testing {

namespace fs = std::filesystem;

namespace {

const char kOutputName[] = "out";

void checkExtraction(const char* target, const TempDir& folder, const std::string& inputName, const Bytes& input) {
  for (const std::string& name : folder.entries()) {
    if (name != inputName && name != kOutputName) failFuzzInvariant(target, "written outside the output folder: " + name);
  }
  if (folder.read(inputName) != input) failFuzzInvariant(target, "the input was changed");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.file(kOutputName))) {
    // is_regular_file and is_directory follow links, so a link to a plain file would pass them;
    // is_symlink has to be asked as well.
    if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
      failFuzzInvariant(target, "neither a folder nor a plain file in the output folder: " + entry.path().string());
  }
}

}  // namespace

// Ends by abort, which runs no static destructors, so the folder of fuzzFolder stays on disk after
// a failure.
void failFuzzInvariant(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

const TempDir& fuzzFolder() {
  static const TempDir folder;
  return folder;
}

void runScriptCommandsIn(const char* target, const TempDir& folder, const ScriptCommands& commands,
                         const std::function<void(const std::vector<std::string>&)>& beforeEach,
                         const std::function<void(const std::vector<std::string>&)>& afterEach) {
  DroppingBuffer dropped;
  std::ostream out(&dropped);
  std::ostream err(&dropped);
  const fs::path fuzzerDirectory = fs::current_path();
  fs::current_path(folder.path());
  for (const std::vector<std::string>& command : commands) {
    if (beforeEach) beforeEach(command);
    const int status = cli::runScriptCommand(command, out, err);
    if (status < 0 || status > 2) failFuzzInvariant(target, command[0] + " ended with status " + std::to_string(status));
    if (afterEach) afterEach(command);
  }
  fs::current_path(fuzzerDirectory);
}

void fuzzReadingCommands(const char* target, const std::uint8_t* data, std::size_t size, const char* inputName,
                         const ScriptCommands& commands) {
  const TempDir& folder = fuzzFolder();
  const Bytes input(data, data + size);
  folder.write(inputName, input);
  fs::create_directory(folder.file(kOutputName));
  const std::string inputPath = folder.file(inputName);
  const std::string outputPath = folder.file(kOutputName);
  ScriptCommands resolved = commands;
  for (std::vector<std::string>& command : resolved)
    for (std::string& argument : command) {
      // Only a whole argument is replaced: INPUT becomes the path, while INPUT.x stays as it is.
      if (argument == "INPUT") argument = inputPath;
      if (argument == "OUT") argument = outputPath;
    }
  runScriptCommandsIn(target, folder, resolved);
  checkExtraction(target, folder, inputName, input);
  // Without this, files from one input would still lie in the output folder when the next is
  // checked.
  fs::remove_all(folder.file(kOutputName));
}

}  // namespace zobrix::testing
