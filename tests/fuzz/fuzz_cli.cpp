// Runs the command line for scripts in process on the fuzzer's input,
// written as a library file: -l, -l -v --json, -t, -p -n, and -x into a
// fresh folder. Output goes to streams that drop it. After each input the
// library must be unchanged, -x must have made nothing but plain files and
// folders (an LZH member's path) inside its folder, no link, and nothing
// else may have appeared beside
// the library: the commands run with that folder as the current directory,
// so a stray relative write shows there too. Every run ends with one of
// the three exit statuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/script_command.h"
#include "support/dropping_buffer.h"
#include "support/process_runner.h"

namespace {

namespace fs = std::filesystem;

const char kLibraryName[] = "FUZZ.LBR";
const char kOutputName[] = "out";

[[noreturn]] void failInvariant(const std::string& what) {
  std::fprintf(stderr, "fuzz_cli: %s\n", what.c_str());
  std::abort();
}

// The process's own folder, made on first use and removed at exit.
fs::path workFolder() {
  static const zobrix::testing::TempDir folder;
  return folder.path();
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::uint8_t> readWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void checkFolder(const fs::path& folder, const std::vector<std::uint8_t>& library) {
  for (const std::string& name : namesIn(folder)) {
    if (name != kLibraryName && name != kOutputName) failInvariant("written outside the output folder: " + name);
  }
  if (readWhole(folder / kLibraryName) != library) failInvariant("the library was changed");
  // Folders an archive's paths need, made below it; links never.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / kOutputName)) {
    if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory())) {
      failInvariant("not a plain file or folder in the output folder: " + entry.path().string());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = workFolder();
  const std::string libraryPath = (folder / kLibraryName).string();
  const std::string outputPath = (folder / kOutputName).string();
  std::vector<std::uint8_t> library(data, data + size);
  {
    std::ofstream file(folder / kLibraryName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) failInvariant("cannot write the library");
  }
  fs::create_directory(folder / kOutputName);

  zobrix::testing::DroppingBuffer dropped;
  std::ostream out(&dropped);
  std::ostream err(&dropped);
  const std::vector<std::vector<std::string>> commands = {
      {"-l", libraryPath},
      {"-l", "-v", "--json", libraryPath},
      {"-t", libraryPath},
      {"-p", "-n", libraryPath},
      {"-x", "-d", outputPath, libraryPath},
  };
  // The fuzzer reads and writes its corpus between inputs, relative to its
  // own current directory: that is given back before returning.
  const fs::path fuzzerDirectory = fs::current_path();
  fs::current_path(folder);
  for (const std::vector<std::string>& command : commands) {
    int status = zobrix::cli::runScriptCommand(command, out, err);
    if (status < 0 || status > 2) failInvariant(command[0] + " ended with status " + std::to_string(status));
  }
  fs::current_path(fuzzerDirectory);

  checkFolder(folder, library);
  fs::remove_all(folder / kOutputName);
  return 0;
}
