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

// Checks a command line whose options end at the first operand, so that whatever follows the
// library is a member. The parsed helper runs the parser, records a failure if the list is refused
// and hands back the options either way. The tests of accepted lists read those options; the usage
// errors, help and version call runScriptCommand and look at its status and both streams.
ScriptOptions parsed(const Arguments& arguments) {
  ParsedCommand command = parseScriptCommand(arguments);
  EXPECT_EQ(command.outcome, ParseOutcome::run) << command.message;
  return command.options;
}

// The letters of one group are applied together, and text conversion is a plain on or off here. A
// value for d is looked for first in the rest of its group, then in the next argument, and the
// directory is "." when d is absent.
TEST(CliOptions, GroupedLettersAndTheDirectoryArgument) {
  ScriptOptions options = parsed({"-xfkLnac", "-d", "out/dir", "LIB", "A*", "B.?"});
  EXPECT_EQ(options.mode, Mode::extract);
  EXPECT_TRUE(options.force && options.keepFailed && options.lowerCase && options.asStored && options.text &&
              options.creationDates);
  EXPECT_EQ(options.directory, "out/dir");
  EXPECT_EQ(options.library, "LIB");
  EXPECT_EQ(options.members, (Arguments{"A*", "B.?"}));

  EXPECT_EQ(parsed({"-xdout", "LIB"}).directory, "out");
  EXPECT_EQ(parsed({"-xd", "out", "LIB"}).directory, "out");
  EXPECT_EQ(parsed({"-x", "LIB"}).directory, ".");
}

// The library ends the options by itself. Both -READ.1ST and -f come after it and are kept as
// members, so force stays off without any double dash.
TEST(CliOptions, OptionsStopAtTheFirstOperandOrAtDoubleDash) {
  ScriptOptions options = parsed({"-x", "CRLZH20.LBR", "-READ.1ST", "-f"});
  EXPECT_FALSE(options.force);
  EXPECT_EQ(options.members, (Arguments{"-READ.1ST", "-f"}));

  // A library whose own name begins with a dash does need the double dash. The next one comes
  // after the options have ended and is taken as a member name.
  options = parsed({"-l", "--", "-ODD.LBR", "--"});
  EXPECT_EQ(options.library, "-ODD.LBR");
  EXPECT_EQ(options.members, (Arguments{"--"}));

  EXPECT_EQ(parsed({"-p", "-"}).library, "-");  // a lone "-" is an operand
}

// A double dash with no mode asks for the walk, while -D and --decode ask for the decoding walk.
// In each the operand is kept in walkArguments.
TEST(CliOptions, TheWalkForms) {
  ScriptOptions walk = parsed({"--", "-ODD"});
  EXPECT_EQ(walk.mode, Mode::walk);
  EXPECT_EQ(walk.walkArguments, (Arguments{"-ODD"}));

  for (const Arguments& arguments : {Arguments{"-D", "LIB"}, Arguments{"--decode", "LIB"}}) {
    ScriptOptions decode = parsed(arguments);
    EXPECT_EQ(decode.mode, Mode::walkDecode);
    EXPECT_EQ(decode.walkArguments, (Arguments{"LIB"}));
  }
}

// These lists must pass the check that refuses an option its mode does not take; the table below
// holds the refused ones.
TEST(CliOptions, EachModeTakesItsOwnOptions) {
  EXPECT_TRUE(parsed({"-lvnc", "--json", "L"}).json);
  EXPECT_TRUE(parsed({"-t", "--json", "L"}).json);
  EXPECT_TRUE(parsed({"-pna", "L"}).text);
}

// One refused list and the text expected of it, without the prefix and the hint that the loop puts
// around it.
struct UsageCase {
  Arguments arguments;
  std::string message;  // the first line on standard error, after "zobrix: "
};

TEST(CliOptions, UsageErrorsGoToStandardErrorWithStatusTwo) {
  // The cases cover two modes at once, options the mode does not take, missing operands, unknown
  // options and a directory that is absent or empty. For "-lq" the message names just the letter
  // q, because the l before it is known.
  const UsageCase cases[] = {
      {{"-l", "-x", "L"}, "only one of -l, -t, -x, -p and -D may be given"},
      {{"-lt", "L"}, "only one of -l, -t, -x, -p and -D may be given"},
      {{"-D", "-l", "L"}, "only one of -l, -t, -x, -p and -D may be given"},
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
      {{"-f", "L"}, "no mode given: one of -l, -t, -x, -p or -D"},
      {{"-q", "L"}, "unknown option -q"},
      {{"-lq", "L"}, "unknown option -q"},
      {{"--list", "L"}, "unknown option --list"},
      {{"-x", "-d"}, "-d needs a directory"},
      {{"-x", "-d", "", "L"}, "-d needs a directory"},
      {{"-D", "L", "MEMBER"}, "-D takes one library and no members"},
  };
  // The list goes through the entry point, not the parser alone, so that the status and the choice
  // of stream are checked along with the message.
  for (const UsageCase& usage : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(runScriptCommand(usage.arguments, out, err), 2) << usage.message;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "zobrix: " + usage.message + "\nTry 'zobrix --help'.\n");
  }
}

TEST(CliOptions, HelpAndVersionGoToStandardOutputWithStatusZero) {
  // In the third list --help stands among the arguments of an extraction and must take precedence
  // over it.
  for (const Arguments& arguments : {Arguments{"--help"}, Arguments{"-h"}, Arguments{"-x", "--help", "L"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(runScriptCommand(arguments, out, err), 0);
    EXPECT_EQ(out.str(), usageText());
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_NE(usageText().find("-D, --decode"), std::string_view::npos);
  std::ostringstream out, err;
  EXPECT_EQ(runScriptCommand({"--version"}, out, err), 0);
  EXPECT_EQ(out.str(), "zobrix 1.06\n");
}

}  // namespace
}  // namespace zobrix::cli
