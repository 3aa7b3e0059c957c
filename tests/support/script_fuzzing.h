// What the fuzz targets that run the command line for scripts in process
// share: a folder of their own, the commands run in it with their output
// dropped (each must end with 0, 1 or 2), and the check that -x made
// nothing but plain files and folders inside its folder, never a link,
// and nothing beside the input, which is unchanged. The commands run with
// that folder as the current directory, so a stray relative write shows
// there too; the fuzzer's own current directory is given back, since it
// reads and writes its corpus relative to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {

using ScriptCommands = std::vector<std::vector<std::string>>;

[[noreturn]] void failFuzzInvariant(const char* target, const std::string& what);

// The process's own folder, made on first use and removed at exit.
const TempDir& fuzzFolder();

// Runs each command in `folder`; `beforeEach` and `afterEach`, where
// given, set up and check what the command finds and leaves.
void runScriptCommandsIn(const char* target, const TempDir& folder, const ScriptCommands& commands,
                         const std::function<void(const std::vector<std::string>&)>& beforeEach = {},
                         const std::function<void(const std::vector<std::string>&)>& afterEach = {});

// Writes the input as `inputName` in the fuzz folder beside an empty
// `out`, runs the commands (INPUT and OUT in them stand for the two
// paths), checks the folder and removes `out`.
void fuzzReadingCommands(const char* target, const std::uint8_t* data, std::size_t size, const char* inputName,
                         const ScriptCommands& commands);

}  // namespace zobrix::testing
