// Runs the command line for scripts in process on the fuzzer's input with
// -r, which opens every member whose bytes are an archive in turn: -t, -l
// --json-lines, -p and -x into a fresh folder. After each input the file
// must be unchanged, -x must have made nothing but folders and plain files
// inside its folder (never a link, never a file beside it: the commands
// run with the input's folder as the current directory, so a stray
// relative write shows there too), and every run ends with one of the
// three exit statuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cli/script_command.h"
#include "support/dropping_buffer.h"
#include "support/process_runner.h"

namespace {

namespace fs = std::filesystem;

const char kInputName[] = "FUZZ.LBR";
const char kOutputName[] = "out";

[[noreturn]] void failInvariant(const std::string& what) {
  std::fprintf(stderr, "fuzz_nested: %s\n", what.c_str());
  std::abort();
}

fs::path workFolder() {
  static const zobrix::testing::TempDir folder;
  return folder.path();
}

std::vector<std::uint8_t> readWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void checkFolder(const fs::path& folder, const std::vector<std::uint8_t>& input) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != kInputName && name != kOutputName) failInvariant("written outside the output folder: " + name);
  }
  if (readWhole(folder / kInputName) != input) failInvariant("the input was changed");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / kOutputName)) {
    if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
      failInvariant("neither a folder nor a plain file in the output folder: " + entry.path().string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = workFolder();
  const std::string inputPath = (folder / kInputName).string();
  const std::string outputPath = (folder / kOutputName).string();
  std::vector<std::uint8_t> input(data, data + size);
  {
    std::ofstream file(folder / kInputName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) failInvariant("cannot write the input");
  }
  fs::create_directory(folder / kOutputName);

  zobrix::testing::DroppingBuffer dropped;
  std::ostream out(&dropped);
  std::ostream err(&dropped);
  const std::vector<std::vector<std::string>> commands = {
      {"-t", "-r", "-j1", inputPath},
      {"-l", "-r", "-j1", "--json-lines", inputPath},
      {"-p", "-r", "-j1", inputPath},
      {"-x", "-r", "-j1", "-d", outputPath, inputPath},
  };
  const fs::path fuzzerDirectory = fs::current_path();
  fs::current_path(folder);
  for (const std::vector<std::string>& command : commands) {
    int status = zobrix::cli::runScriptCommand(command, out, err);
    if (status < 0 || status > 2) failInvariant(command[0] + " ended with status " + std::to_string(status));
  }
  fs::current_path(fuzzerDirectory);

  checkFolder(folder, input);
  fs::remove_all(folder / kOutputName);
  return 0;
}
