// The command line called in-process, as a fuzzer calls it: the same
// command gives the same output every time, and nothing of one call
// reaches the next.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/script_command.h"
#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

// Runs the command line inside the test process and checks that one call leaves nothing behind for
// the next. The run helper gives each call fresh streams and gathers the exit status and both
// outputs in one Output. The test builds a small library in a temporary folder, runs each argument
// list twice and compares the pairs. It then checks some results outright, because two equal
// failures would pass the comparison.
struct Output {
  int status;
  std::string out, err;
};

Output run(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  int status = cli::runScriptCommand(arguments, out, err);
  return {status, out.str(), err.str()};
}

TEST(CliInProcess, RepeatedCallsGiveTheSameResults) {
  TempDir dir;
  std::string library = dir.write("IN.LBR", LbrWriter()
                                                .member("A.TQT", squeeze(numberedLines(50), "A.TXT"))
                                                .member("B.TXT", toBytes("b"))
                                                .build());
  std::string out = dir.file("out");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-l", "-v", library}, {"-t", "--json", library}, {"-p", library, "a*"},
        {"-x", "-f", "-d", out, library}, {"-l", library, "NONE"}}) {
    // The extracting list carries -f because its second run finds A.TXT and B.TXT already there
    // from the first.
    Output first = run(arguments);
    Output second = run(arguments);
    EXPECT_EQ(first.status, second.status) << arguments[0];
    EXPECT_EQ(first.out, second.out) << arguments[0];
    EXPECT_EQ(first.err, second.err) << arguments[0];
  }
  // The lower-case pattern a* still matches A.TQT, which prints unpacked.
  EXPECT_EQ(run({"-p", library, "a*"}).out, bytesToString(numberedLines(50)));
  EXPECT_EQ(dir.entries("out"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(run({"-l", library, "NONE"}).status, 1);
}

}  // namespace
}  // namespace zobrix::testing
