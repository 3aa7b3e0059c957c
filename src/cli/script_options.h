// The command line for scripts: which mode, which options, which library
// and members. Options are read only while arguments begin with "-"; the
// first operand or "--" ends them, so a member named "-READ.1ST" is an
// operand wherever it stands after the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zobrix::cli {

enum class Mode : std::uint8_t {
  none,
  walk,        // "--" first: the interactive walk of the operand
  walkDecode,  // -D / --decode: the walk, decoding every method
  list,        // -l
  test,        // -t
  extract,     // -x
  print,       // -p
};

struct ScriptOptions {
  Mode mode = Mode::none;
  bool verbose = false;         // -v
  bool json = false;            // --json
  bool asStored = false;        // -n: no decoding, directory names
  bool text = false;            // -a: end at 0x1A, CR LF to LF
  bool creationDates = false;   // -c
  bool force = false;           // -f: replace existing files
  bool keepFailed = false;      // -k: keep what a failing member gave
  bool lowerCase = false;       // -L
  std::string directory = ".";  // -d DIR
  std::string library;
  std::vector<std::string> members;  // glob patterns; none = every member
  std::vector<std::string> walkArguments;  // walk and walkDecode: what the walk is given
};

enum class ParseOutcome : std::uint8_t {
  run,         // options holds the command
  help,        // --help: the usage to standard output, exit 0
  version,     // --version
  usageError,  // message says why; exit 2
};

struct ParsedCommand {
  ParseOutcome outcome = ParseOutcome::usageError;
  ScriptOptions options;
  std::string message;  // for usageError: one line, no program name
};

// Reads arguments (without the program name; the first begins with "-").
ParsedCommand parseScriptCommand(const std::vector<std::string>& arguments);

// The full usage, for --help.
std::string_view usageText();
// "zobrix 1.06", for --version.
std::string versionText();

}  // namespace zobrix::cli
