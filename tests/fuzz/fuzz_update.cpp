// Runs --delete and -u in process on the fuzzer's input, written as a
// library file, with one small file to add. Output goes to streams that
// drop it. After each command the library must be either exactly the
// input or a library written as the format says (the tests' own reader
// judges it), and nothing else may have appeared beside it: no temporary
// file is ever left. Every run ends with one of the three exit statuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/script_command.h"
#include "support/dropping_buffer.h"
#include "support/lbr_reader.h"
#include "support/process_runner.h"

namespace {

namespace fs = std::filesystem;

const char kLibraryName[] = "FUZZ.LBR";
const char kFileName[] = "add.txt";
const char kFileBytes[] = "A file to add.\r\n";

[[noreturn]] void failInvariant(const std::string& what) {
  std::fprintf(stderr, "fuzz_update: %s\n", what.c_str());
  std::abort();
}

// The process's own folder, made on first use and removed at exit.
const zobrix::testing::TempDir& workFolder() {
  static const zobrix::testing::TempDir folder;
  return folder;
}

void checkFolder(const zobrix::testing::TempDir& folder, const zobrix::testing::Bytes& library,
                 const std::string& command) {
  for (const std::string& name : folder.entries()) {
    if (name != kLibraryName && name != kFileName) failInvariant(command + " left " + name);
  }
  const zobrix::testing::Bytes now = folder.read(kLibraryName);
  if (now == library) return;
  const ::testing::AssertionResult written = zobrix::testing::isWrittenLibrary(now);
  if (!written) failInvariant(command + " wrote a library that is not one: " + written.message());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zobrix::testing::TempDir& folder = workFolder();
  const zobrix::testing::Bytes library(data, data + size);
  zobrix::testing::DroppingBuffer dropped;
  std::ostream out(&dropped);
  std::ostream err(&dropped);
  const std::vector<std::vector<std::string>> commands = {
      {"--delete", kLibraryName, "*.T*"},
      {"-u", kLibraryName, kFileName},
  };
  // The fuzzer reads and writes its corpus between inputs, relative to its
  // own current directory: that is given back before returning.
  const fs::path fuzzerDirectory = fs::current_path();
  fs::current_path(folder.path());
  folder.write(kFileName, zobrix::testing::toBytes(kFileBytes));
  for (const std::vector<std::string>& command : commands) {
    folder.write(kLibraryName, library);
    int status = zobrix::cli::runScriptCommand(command, out, err);
    if (status < 0 || status > 2) failInvariant(command[0] + " ended with status " + std::to_string(status));
    checkFolder(folder, library, command[0]);
  }
  fs::current_path(fuzzerDirectory);
  return 0;
}
