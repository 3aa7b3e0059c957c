// Runs --delete and -u in process on the fuzzer's input, written as a
// library file, with one small file to add. Output goes to streams that
// drop it. After each command the library must be either exactly the
// input or a library written as the format says (the tests' own reader
// judges it), and nothing else may have appeared beside it: no temporary
// file is ever left. Every run ends with one of the three exit statuses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/lbr_reader.h"
#include "support/script_fuzzing.h"

namespace {

namespace zt = zobrix::testing;

const char kLibraryName[] = "FUZZ.LBR";
const char kFileName[] = "add.txt";
const char kFileBytes[] = "A file to add.\r\n";

void checkFolder(const zt::TempDir& folder, const zt::Bytes& library,
                 const std::string& command) {
  for (const std::string& name : folder.entries()) {
    if (name != kLibraryName && name != kFileName) zt::failFuzzInvariant("fuzz_update", command + " left " + name);
  }
  const zt::Bytes now = folder.read(kLibraryName);
  if (now == library) return;
  const ::testing::AssertionResult written = zt::isWrittenLibrary(now);
  if (!written) zt::failFuzzInvariant("fuzz_update", command + " wrote a library that is not one: " + written.message());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zt::TempDir& folder = zt::fuzzFolder();
  const zt::Bytes library(data, data + size);
  folder.write(kFileName, zt::toBytes(kFileBytes));
  zt::runScriptCommandsIn(
      "fuzz_update", folder, {{"--delete", kLibraryName, "*.T*"}, {"-u", kLibraryName, kFileName}},
      [&](const std::vector<std::string>&) { folder.write(kLibraryName, library); },
      [&](const std::vector<std::string>& command) { checkFolder(folder, library, command[0]); });
  return 0;
}
