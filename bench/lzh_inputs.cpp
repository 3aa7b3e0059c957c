/*
 * Generates the two benchmark originals in memory, writes each to the folder, wraps it in an -lh1-
 * archive built in-process, then has jlha pack the file on disk at three more levels.
 */
#include "lzh_inputs.h"

#include <cstdint>
#include <string>
#include <vector>

#include "bench_text.h"
#include "codec/crc16_arc.h"
#include "support/bytes.h"
#include "support/crlzh_encoder.h"
#include "support/lzh_members.h"
#include "support/lzh_tools.h"
#include "support/process_runner.h"

namespace zobrix::bench {

bool writeLzhInputs(const std::string& folder) {
  using testing::Bytes;
  struct Input {
    const char* stem;
    const char* name;
    Bytes data;
  };
  const std::vector<Input> inputs = {{"VAR", "VAR.TXT", variedText(kLzhBenchSize, 7)},
                                     {"PRG", "PRG.COM", programBinary(kLzhBenchSize)}};
  const bool jlha = testing::installed(testing::kJlhaProgram);
  for (const Input& input : inputs) {
    // Written first because jlha is given this file by name, not the bytes in memory.
    testing::writeFile(folder + "/" + input.name, input.data);
    const Bytes lh1 = testing::lh1Encode(input.data);
    testing::writeFile(folder + "/" + input.stem + "1.LZH",
                       testing::lzhArchive({testing::lzhLevel0Member("-lh1-", input.name, lh1,
                                                                     static_cast<std::uint32_t>(input.data.size()),
                                                                     codec::crc16Arc(input.data))}));
    // Moves on rather than returning, so that without jlha the second input still gets its -lh1-
    // archive.
    if (!jlha) continue;
    for (const char* level : {"5", "6", "7"}) {
      const std::string archive = std::string(input.stem) + level + ".LZH";
      // For VAR at level 5 this runs a2o5 VAR5.LZH VAR.TXT, with bare names beside the folder
      // argument.
      const testing::RunResult made = testing::runProgram(testing::kJlhaProgram, {std::string("a2o") + level, archive, input.name},
                                                          {}, folder, {}, 300);
      if (!made.exitedNormally() || made.exitStatus != 0) return false;
    }
  }
  // Without jlha the result is false even though every -lh1- archive was written.
  return jlha;
}

}  // namespace zobrix::bench
