// Runs the command line for scripts in process on the fuzzer's input,
// written as a library file: -l, -l -v --json, -t, -p -n, and -x into a
// fresh folder. After each input the library must be unchanged, -x must
// have made nothing but plain files and folders (an LZH member's path)
// inside its folder, no link, and nothing else may have appeared beside
// the library. Every run ends with one of the three exit statuses.
#include <cstddef>
#include <cstdint>

#include "support/script_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zobrix::testing::fuzzReadingCommands("fuzz_cli", data, size, "FUZZ.LBR",
                                       {
                                           {"-l", "INPUT"},
                                           {"-l", "-v", "--json", "INPUT"},
                                           {"-t", "INPUT"},
                                           {"-p", "-n", "INPUT"},
                                           {"-x", "-d", "OUT", "INPUT"},
                                       });
  return 0;
}
