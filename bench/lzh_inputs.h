// The inputs of the LZH benchmarks, in one folder: 4,000,000 bytes of
// varied prose (VAR.TXT) and of machine code (PRG.COM), each in -lh1-
// (VAR1.LZH, PRG1.LZH, the tests' encoder in a level-0 archive) and, made
// by jlha at header level 2, in -lh5-, -lh6- and -lh7- (VAR5.LZH ...
// PRG7.LZH). bench/lzh_compare.sh times lhasa and unar on the same files.
#pragma once

#include <cstddef>
#include <string>

namespace zobrix::bench {

constexpr std::size_t kLzhBenchSize = 4'000'000;

// Writes every input into the folder; the jlha archives only where jlha
// is installed (false when it is not).
bool writeLzhInputs(const std::string& folder);

}  // namespace zobrix::bench
