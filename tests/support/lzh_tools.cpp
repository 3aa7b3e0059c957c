/*
 * Runs the two external programs inside a temporary directory and returns the bytes they produce.
 * A failed run is recorded as a test failure without stopping, so callers still get whatever was
 * read or printed.
 */
#include "support/lzh_tools.h"

namespace zobrix::testing {
namespace {

constexpr int kToolSeconds = 120;

}  // namespace

Bytes archiveWithJlha(const TempDir& dir, const std::string& option, const std::string& archive,
                      const std::vector<ArcInput>& files) {
  std::vector<std::string> args = {option, archive};
  for (const ArcInput& file : files) {
    // The same relative name serves for the file and the argument, because jlha runs with `dir` as
    // its working directory.
    dir.write(file.name, file.data);
    args.push_back(file.name);
  }
  const RunResult r = runProgram(kJlhaProgram, args, {}, dir.path(), {}, kToolSeconds);
  EXPECT_TRUE(r.exitedNormally() && r.exitStatus == 0) << "jlha " << option << ": " << r;
  return dir.read(archive);
}

Bytes printWithLhasa(const TempDir& dir, const std::string& archive) {
  const RunResult r = runProgram(kLhasaProgram, {"-pq", archive}, {}, dir.path(), {}, kToolSeconds);
  EXPECT_TRUE(r.exitedNormally() && r.exitStatus == 0) << "lhasa -pq " << archive << ": " << r;
  return r.out;
}

}  // namespace zobrix::testing
