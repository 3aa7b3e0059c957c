// The command line for scripts as a parser and through its in-process
// entry: which command each argument list makes, and the usage errors,
// each a short message on standard error, nothing on standard output, 2.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/script_command.h"
#include "cli/script_options.h"

namespace zobrix::cli {
namespace {

using Arguments = std::vector<std::string>;

// Checks how argument lists become options and how the entry point answers lists it refuses. The
// parsed helper takes a list through the parser, expects it to be accepted and returns the options
// for the tests to look at; it uses EXPECT because a gtest ASSERT cannot stand in a function that
// returns a value. Usage errors, help and version go through runScriptCommand instead, since there
// the exit status and the two streams matter too.
ScriptOptions parsed(const Arguments& arguments) {
  ParsedCommand command = parseScriptCommand(arguments);
  EXPECT_EQ(command.outcome, ParseOutcome::run) << command.message;
  return command.options;
}

// One group sets the mode and six flags, so the test shows that the letters of a group act as if
// each were given alone. The first operand becomes the library and the later ones the member
// patterns, kept in their order.
TEST(CliOptions, GroupedLettersAndTheDirectoryArgument) {
  ScriptOptions options = parsed({"-xfkLnac", "-d", "out/dir", "LIB", "A*", "B.?"});
  EXPECT_EQ(options.mode, Mode::extract);
  EXPECT_TRUE(options.force && options.keepFailed && options.lowerCase && options.asStored &&
              options.text == TextConversion::textMembers && options.creationDates);
  EXPECT_EQ(options.directory, "out/dir");
  EXPECT_EQ(options.library, "LIB");
  EXPECT_EQ(options.members, (Arguments{"A*", "B.?"}));

  // The letter d takes a value: what is left of its group if there is any ("-xdout" gives "out"),
  // otherwise the next argument. Without it the directory is the current one.
  EXPECT_EQ(parsed({"-xdout", "LIB"}).directory, "out");
  EXPECT_EQ(parsed({"-xd", "out", "LIB"}).directory, "out");
  EXPECT_EQ(parsed({"-x", "LIB"}).directory, ".");
}

// Options are recognised before, between and after the operands, and taking them out must not
// disturb the operands' order: here LIB is still the library and A* the one member.
TEST(CliOptions, OptionsStandAnywhereUpToDoubleDash) {
  ScriptOptions options = parsed({"-x", "LIB", "-f", "A*", "--directory", "out", "-q"});
  EXPECT_TRUE(options.force && options.quiet);
  EXPECT_EQ(options.directory, "out");
  EXPECT_EQ(options.library, "LIB");
  EXPECT_EQ(options.members, (Arguments{"A*"}));
  EXPECT_TRUE(parsed({"-l", "LIB", "-v"}).verbose);

  // After the double dash -f is a member pattern, so force stays off. Before it, -READ.1ST would
  // be read as a group of option letters.
  options = parsed({"-x", "CRLZH20.LBR", "--", "-READ.1ST", "-f"});
  EXPECT_FALSE(options.force);
  EXPECT_EQ(options.members, (Arguments{"-READ.1ST", "-f"}));

  // Only the first double dash ends the options. The second is an ordinary operand, and as the
  // library is already named it becomes a member.
  options = parsed({"-l", "--", "-ODD.LBR", "--"});
  EXPECT_EQ(options.library, "-ODD.LBR");
  EXPECT_EQ(options.members, (Arguments{"--"}));

  EXPECT_EQ(parsed({"-p", "-"}).library, "-");  // a lone "-" is an operand: standard input
}

// Long names must set the same fields as the short letters. The value of --directory is joined
// with an equals sign here and given as the next argument in the test above; both forms are
// accepted.
TEST(CliOptions, EveryShortOptionHasALongName) {
  ScriptOptions options = parsed({"--extract", "--force", "--keep", "--lower-case", "--no-decode", "--text",
                                  "--creation-dates", "--directory=out", "--quiet", "LIB"});
  EXPECT_EQ(options.mode, Mode::extract);
  EXPECT_TRUE(options.force && options.keepFailed && options.lowerCase && options.asStored && options.quiet &&
              options.creationDates);
  EXPECT_EQ(options.text, TextConversion::textMembers);
  EXPECT_EQ(options.directory, "out");
  EXPECT_EQ(parsed({"--list", "--verbose", "L"}).mode, Mode::list);
  EXPECT_EQ(parsed({"--test", "L"}).mode, Mode::test);
  EXPECT_EQ(parsed({"--pipe", "L"}).mode, Mode::print);
  EXPECT_TRUE(parsed({"--extract", "--skip-existing", "L"}).skipExisting);
  // The letter a counts: once converts the text members, twice converts all members. The two may
  // stand in one group or apart, even with the library between them, so the parser has to add them
  // up over the whole list.
  EXPECT_EQ(parsed({"-xaa", "L"}).text, TextConversion::allMembers);
  EXPECT_EQ(parsed({"-x", "-a", "L", "-a"}).text, TextConversion::allMembers);
}

// With no mode letter but a double dash, the list asks for the walk. Its operands go to
// walkArguments, not to library and members, and the decoding form fills the same field.
TEST(CliOptions, TheWalkForms) {
  ScriptOptions walk = parsed({"--", "-ODD"});
  EXPECT_EQ(walk.mode, Mode::walk);
  EXPECT_EQ(walk.walkArguments, (Arguments{"-ODD"}));

  for (const Arguments& arguments : {Arguments{"-D", "LIB"}, Arguments{"--decode", "LIB"}}) {
    ScriptOptions decode = parsed(arguments);
    EXPECT_EQ(decode.mode, Mode::decodeAll);
    EXPECT_EQ(decode.walkArguments, (Arguments{"LIB"}));
  }
}

// Combinations that must be accepted, the counterpart of the refusals in the usage table below.
// The last check asks only that some conversion is on.
TEST(CliOptions, EachModeTakesItsOwnOptions) {
  EXPECT_TRUE(parsed({"-lvnc", "--json", "L"}).json);
  EXPECT_TRUE(parsed({"-t", "--json", "L"}).json);
  EXPECT_NE(parsed({"-pna", "L"}).text, TextConversion::none);
}

// Numbers can be given as the next argument, after an equals sign with a long name, or joined to
// the letter as in -lj8. The depth of 64 is the highest allowed; 65 is among the usage errors.
TEST(CliOptions, TheCollectionOptions) {
  ScriptOptions options = parsed({"-tr", "--depth", "3", "-j", "4", "--json-lines", "TREE"});
  EXPECT_TRUE(options.recursive && options.jsonLines);
  EXPECT_EQ(options.depth, 3u);
  EXPECT_EQ(options.jobs, 4u);
  EXPECT_EQ(jobsOf(options), 4u);

  options = parsed({"--extract", "--recursive", "--jobs=2", "--depth=64", "L"});
  EXPECT_TRUE(options.recursive);
  EXPECT_EQ(options.depth, 64u);
  EXPECT_EQ(options.jobs, 2u);
  EXPECT_EQ(parsed({"-lj8", "L"}).jobs, 8u);

  // By default one job without -r, and under -r as many as there are processors.
  EXPECT_EQ(parsed({"-l", "L"}).depth, kDefaultDepth);
  EXPECT_EQ(jobsOf(parsed({"-l", "L"})), 1u);
  // The number of processors depends on the machine, so the test can ask only for at least one
  // job.
  EXPECT_GE(jobsOf(parsed({"-lr", "L"})), 1u);
}

// A refused argument list with the message it must give. The text leaves out the program's name
// and the closing hint, which the loop adds.
struct UsageCase {
  Arguments arguments;
  std::string message;  // the first line on standard error, after "zobrix: "
};

TEST(CliOptions, UsageErrorsGoToStandardErrorWithStatusTwo) {
  // The cases pin the wording as well as the refusal. In "-lQ" only the unknown letter is named,
  // not the group. "-READ.1ST" is read as a group, fails at R and adds the hint about the double
  // dash. In "-j", "-3" the second argument is taken as the value although it begins with a dash,
  // and fails on its range. The ranges are tried just outside their ends: 0 and 65 for the depth,
  // 257 for the jobs, which are reported as -j even when given by the long name.
  const UsageCase cases[] = {
      {{"-l", "-x", "L"}, "only one of -l, -t, -x, -p, -u, --delete and -D may be given"},
      {{"-lt", "L"}, "only one of -l, -t, -x, -p, -u, --delete and -D may be given"},
      {{"-D", "-l", "L"}, "only one of -l, -t, -x, -p, -u, --delete and -D may be given"},
      {{"-l", "-f", "L"}, "-f does not go with -l"},
      {{"-t", "-v", "L"}, "-v does not go with -t"},
      {{"-p", "--json", "L"}, "--json does not go with -p"},
      {{"-x", "--json", "L"}, "--json does not go with -x"},
      {{"-t", "-n", "L"}, "-n does not go with -t"},
      {{"-l", "-a", "L"}, "-a does not go with -l"},
      {{"-p", "-c", "L"}, "-c does not go with -p"},
      {{"-D", "-f", "L"}, "-f does not go with -D"},
      {{"-l"}, "no library given"},
      {{"-x", "--"}, "no library given"},
      {{"-f", "L"}, "no mode given: one of -l, -t, -x, -p, -u, --delete or -D"},
      {{"-Q", "L"}, "unknown option -Q"},
      {{"-lQ", "L"}, "unknown option -Q"},
      {{"--lis", "L"}, "unknown option --lis"},  // long names are never abbreviated
      {{"-x", "L", "-READ.1ST"}, "unknown option -R (a member whose name begins with - goes after --)"},
      {{"-l", "-q", "L"}, "-q does not go with -l"},
      {{"-x", "-f", "-s", "L"}, "-f and -s do not go together"},
      {{"-xd=out", "L"}, "-d=out: write -d out or --directory=out"},
      {{"--json=yes", "-l", "L"}, "--json takes no value"},
      {{"-x", "--directory"}, "--directory needs a value"},
      {{"-x", "-d"}, "-d needs a directory"},
      {{"-x", "-d", "", "L"}, "-d needs a directory"},
      {{"-D", "L", "MEMBER"}, "-D takes one library and no members"},
      {{"-l", "--json", "--json-lines", "L"}, "--json and --json-lines do not go together"},
      {{"-x", "--json-lines", "L"}, "--json-lines does not go with -x"},
      {{"-u", "-r", "L", "F"}, "-r does not go with -u"},
      {{"-t", "--depth", "2", "L"}, "--depth goes with -r"},
      {{"-tr", "--depth", "0", "L"}, "--depth takes a number of levels from 1 to 64"},
      {{"-tr", "--depth=65", "L"}, "--depth takes a number of levels from 1 to 64"},
      {{"-t", "-j", "x", "L"}, "-j takes a number of jobs from 1 to 256"},
      {{"-t", "-j", "-3", "L"}, "-j takes a number of jobs from 1 to 256"},
      {{"-t", "--jobs=257", "L"}, "-j takes a number of jobs from 1 to 256"},
  };
  // Standard error is compared whole, so an extra line or a second message would fail as well.
  for (const UsageCase& usage : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(runScriptCommand(usage.arguments, out, err), 2) << usage.message;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "zobrix: " + usage.message + "\nTry 'zobrix --help'.\n");
  }
}

// Help wins over a complete command: with -x and a library given, the usage text is still all that
// comes out.
TEST(CliOptions, HelpAndVersionGoToStandardOutputWithStatusZero) {
  for (const Arguments& arguments : {Arguments{"--help"}, Arguments{"-h"}, Arguments{"-x", "--help", "L"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(runScriptCommand(arguments, out, err), 0);
    EXPECT_EQ(out.str(), usageText());
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_NE(usageText().find("-D, --decode"), std::string_view::npos);
  // Every line fits a terminal of 80 columns.
  std::istringstream lines{std::string(usageText())};
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  std::ostringstream out, err;
  EXPECT_EQ(runScriptCommand({"--version"}, out, err), 0);
  EXPECT_EQ(out.str(), "zobrix 1.06\n");
}

}  // namespace
}  // namespace zobrix::cli
