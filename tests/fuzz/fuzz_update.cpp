// Runs --delete and -u in process on the fuzzer's input, written as a
// library file, with one small file to add. Output goes to streams that
// drop it. After each command the library must be either exactly the
// input or a library written as the format says (the tests' own reader
// judges it), and nothing else may have appeared beside it: no temporary
// file is ever left. Every run ends with one of the three exit statuses.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/script_command.h"
#include "support/lbr_reader.h"

namespace {

namespace fs = std::filesystem;

const char kLibraryName[] = "FUZZ.LBR";
const char kFileName[] = "add.txt";
const char kFileBytes[] = "A file to add.\r\n";

class DroppingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

[[noreturn]] void failInvariant(const std::string& what) {
  std::fprintf(stderr, "fuzz_update: %s\n", what.c_str());
  std::abort();
}

// The process's own folder with the file to add, made on first use and
// removed at exit.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = (fs::temp_directory_path() / "zobrix-fuzz-update.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) failInvariant("cannot make a temporary folder");
    path_ = pattern;
    std::ofstream file(path_ / kFileName, std::ios::binary);
    file << kFileBytes;
    if (!file) failInvariant("cannot write the file to add");
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& workFolder() {
  static const WorkFolder folder;
  return folder.path();
}

std::vector<std::uint8_t> readWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeWhole(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) failInvariant("cannot write the library");
}

void checkFolder(const fs::path& folder, const std::vector<std::uint8_t>& library, const std::string& command) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != kLibraryName && name != kFileName) failInvariant(command + " left " + name);
  }
  const std::vector<std::uint8_t> now = readWhole(folder / kLibraryName);
  if (now != library && !zobrix::testing::isWrittenLibrary(now))
    failInvariant(command + " wrote a library that is not one: " + zobrix::testing::isWrittenLibrary(now).message());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& folder = workFolder();
  const std::vector<std::uint8_t> library(data, data + size);
  DroppingBuffer dropped;
  std::ostream out(&dropped);
  std::ostream err(&dropped);
  const std::vector<std::vector<std::string>> commands = {
      {"--delete", kLibraryName, "*.T*"},
      {"-u", kLibraryName, kFileName},
  };
  // The fuzzer reads and writes its corpus between inputs, relative to its
  // own current directory: that is given back before returning.
  const fs::path fuzzerDirectory = fs::current_path();
  fs::current_path(folder);
  for (const std::vector<std::string>& command : commands) {
    writeWhole(folder / kLibraryName, library);
    int status = zobrix::cli::runScriptCommand(command, out, err);
    if (status < 0 || status > 2) failInvariant(command[0] + " ended with status " + std::to_string(status));
    checkFolder(folder, library, command[0]);
  }
  fs::current_path(fuzzerDirectory);
  return 0;
}
