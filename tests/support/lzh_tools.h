// jlha (the Java LHA of jlha-utils) and lhasa run as black boxes for the
// tests that use them as an encoder of -lh5-, -lh6- and -lh7- archives and
// as an oracle (each test skips when its program is missing; lhasa is
// called by its own name, never as the `lha` both packages may provide).
#pragma once

#include <string>
#include <vector>

#include "support/arc_tools.h"
#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {

inline constexpr const char* kJlhaProgram = "/usr/bin/jlha";
inline constexpr const char* kLhasaProgram = "/usr/bin/lhasa";

// Writes the files into `dir` and archives them there with
// `jlha OPTION ARCHIVE NAME...` (OPTION as "a2o7": header level 2,
// -lh7-); the archive's bytes.
Bytes archiveWithJlha(const TempDir& dir, const std::string& option, const std::string& archive,
                      const std::vector<ArcInput>& files);

// Every member's bytes as `lhasa -pq ARCHIVE` prints them, one after another.
Bytes printWithLhasa(const TempDir& dir, const std::string& archive);

}  // namespace zobrix::testing
