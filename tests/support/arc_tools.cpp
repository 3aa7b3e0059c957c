/*
 * Builds repeatable inputs from fixed seeds and runs outside archivers on them. The programs run
 * with the temporary directory as their working directory, so files are written there first and
 * named without a path. A new archive is read back from disk, while an extracted member is taken
 * from the program's standard output.
 */
#include "support/arc_tools.h"

#include <unistd.h>

#include "support/sample_text.h"

namespace zobrix::testing {
namespace {

constexpr int kToolSeconds = 60;

Bytes wordsText(std::size_t n, std::uint32_t seed) {
  static const WordTextShape kShape{{"arc", "the", "squashed", "member", "of", "a", "CP/M", "file", "is", "crunched",
                                     "\r\n", "1989", "\tTAB", "PACKED", "DONE."},
                                    70};
  return wordText(kShape, n, seed);
}

// i stays below 200, so the modulo changes nothing: run lengths go from 3 to 202, one for each
// byte value 0 to 199, 20500 bytes in all. Value 0x90, the repeat layer's own marker, is among
// them.
Bytes runs() {
  Bytes data;
  for (int i = 0; i < 200; ++i) data.insert(data.end(), static_cast<std::size_t>(i % 300 + 3), static_cast<std::uint8_t>(i));
  return data;
}

// Few byte values, unevenly: ARC squeezes this.
Bytes skewed(std::size_t n, std::uint32_t seed) {
  // Repeats are weights: 0 fills five of the twelve places. Since 256 % 12 is 4, the first four
  // places come up slightly more often, which makes 0 about 43% of the output.
  const Bytes values = {0, 0, 0, 0, 0, 1, 2, 3, 0x90, 0xFF, 'A', 'A'};
  const Bytes picks = randomBytes(n, seed);
  Bytes data;
  for (std::uint8_t pick : picks) data.push_back(values[pick % values.size()]);
  return data;
}

}  // namespace

// False both for a missing file and for one this user may not execute.
bool installed(const char* program) { return access(program, X_OK) == 0; }

std::vector<ArcInput> arcToolInputs() {
  return {
      {"TEXT.TXT", wordsText(100000, 1)},
      {"BIG.TXT", concat({wordsText(300000, 2), randomBytes(50000, 3), wordsText(200000, 4)})},
      {"BINARY.BIN", randomBytes(20000, 5)},
      {"RUNS.DAT", runs()},
      {"SKEW.BIN", skewed(20000, 6)},
      {"SKEW2.BIN", skewed(60000, 7)},
      {"EMPTY.TXT", {}},
      {"ONE.TXT", toBytes("x")},
  };
}

Bytes archiveWithArc(const TempDir& dir, const std::string& command, const std::string& archive,
                     const std::vector<ArcInput>& files) {
  std::vector<std::string> args = {command, archive};
  for (const ArcInput& file : files) {
    dir.write(file.name, file.data);
    args.push_back(file.name);
  }
  const RunResult r = runProgram(kArcProgram, args, {}, dir.path(), {}, kToolSeconds);
  // Records a failure but doesn't stop, so the archive is still read afterwards.
  EXPECT_TRUE(r.exitedNormally() && r.exitStatus == 0) << "arc " << command << ": " << r;
  return dir.read(archive);
}

Bytes extractWithPeer(const char* program, const TempDir& dir, const std::string& archive, std::size_t index,
                      const std::string& name) {
  // Compared as a string, since two const char* would compare addresses. Any program other than
  // unar gets nomarch's arguments.
  const bool unar = std::string(program) == kUnarProgram;
  const std::vector<std::string> args = unar ? std::vector<std::string>{"-q", "-o", "-", "-i", archive, std::to_string(index)}
                                             : std::vector<std::string>{"-U", "-p", archive, name};
  const RunResult r = runProgram(program, args, {}, dir.path(), {}, kToolSeconds);
  // Unlike for arc, the exit status is not checked, so the caller has to judge the output itself.
  EXPECT_TRUE(r.exitedNormally()) << program << " " << name << ": " << r;
  return r.out;
}

}  // namespace zobrix::testing
