// Debian's ARC 5.21q, nomarch and unar run as black boxes for the tests
// that use them as an encoder or as oracles (each test skips when its
// program is missing), and the inputs those tests archive: text, a file
// big enough to fill the LZW tables, random bytes, runs, skewed bytes
// (which ARC squeezes), an empty file and a single byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {

inline constexpr const char* kArcProgram = "/usr/bin/arc";
inline constexpr const char* kNomarchProgram = "/usr/bin/nomarch";
inline constexpr const char* kUnarProgram = "/usr/bin/unar";

bool installed(const char* program);

struct ArcInput {
  std::string name;  // as ARC stores it
  Bytes data;
};

std::vector<ArcInput> arcToolInputs();

// Writes the inputs into `dir` and archives them there with
// `arc <command> ARCHIVE NAME...` ("a": ARC picks stored, packed, squeezed
// or crunched itself; "aq": squashed); the archive's bytes.
Bytes archiveWithArc(const TempDir& dir, const std::string& command, const std::string& archive,
                     const std::vector<ArcInput>& files);

// One member as a peer extracts it to its standard output: unar by its
// index (it may crash extracting several in one run), nomarch by its name
// (-U keeps the stored case).
Bytes extractWithPeer(const char* program, const TempDir& dir, const std::string& archive, std::size_t index,
                      const std::string& name);

}  // namespace zobrix::testing
