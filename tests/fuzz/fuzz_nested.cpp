// Runs the command line for scripts in process on the fuzzer's input with
// -r, which opens every member whose bytes are an archive in turn: -t, -l
// --json-lines, -p and -x into a fresh folder. After each input the file
// must be unchanged, -x must have made nothing but folders and plain files
// inside its folder (never a link, never a file beside it), and every run
// ends with one of the three exit statuses.
#include <cstddef>
#include <cstdint>

#include "support/script_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zobrix::testing::fuzzReadingCommands("fuzz_nested", data, size, "FUZZ.LBR",
                                       {
                                           {"-t", "-r", "-j1", "INPUT"},
                                           {"-l", "-r", "-j1", "--json-lines", "INPUT"},
                                           {"-p", "-r", "-j1", "INPUT"},
                                           {"-x", "-r", "-j1", "-d", "OUT", "INPUT"},
                                       });
  return 0;
}
