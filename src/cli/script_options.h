// The command line for scripts: which mode, which options, which library
// and members. A script command begins with "-"; its options may then stand
// anywhere on the line, as getopt_long takes them, up to "--", after which
// everything is an operand (a member named "-READ.1ST" goes there). The
// first operand is the library, the rest are member patterns. Modes and
// options are one table (script_options.cpp), so that two wanting the same
// letter or name cannot both be in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zobrix::cli {

enum class Mode : std::uint8_t {
  none,
  walk,        // "--" first: the interactive walk of the operand
  decodeAll,   // -D / --decode: the walk, decoding every method
  list,        // -l / --list
  test,        // -t / --test
  extract,     // -x / --extract
  print,       // -p / --pipe
  update,      // -u / --update: add files to a library, or make one
  remove,      // --delete: take members out of a library
};

// How -u stores each file.
enum class Compression : std::uint8_t { none, squeeze, crunch, crlzh };

// How -a treats a member's text.
enum class TextConversion : std::uint8_t {
  none,
  textMembers,  // -a: members whose bytes look like text
  allMembers,   // -aa: every member
};

// How deep -r opens members, by default: far more than real collections
// nest, few enough that a chain made to run away ends soon.
constexpr unsigned kDefaultDepth = 8;
constexpr unsigned kMostDepth = 64;
constexpr unsigned kMostJobs = 256;

struct ScriptOptions {
  Mode mode = Mode::none;
  bool verbose = false;         // -v
  bool json = false;            // --json
  bool jsonLines = false;       // --json-lines: one JSON object per line, streamed
  bool recursive = false;       // -r: members that are archives opened in turn; folders walked
  unsigned depth = kDefaultDepth;  // --depth N: levels opened below an operand under -r
  unsigned jobs = 0;            // -j N: archives read at once (0: the processors under -r, else 1)
  bool asStored = false;        // -n: no decoding, directory names
  TextConversion text = TextConversion::none;  // -a, -aa: end at 0x1A, CR LF to LF, bit 7 cleared
  bool creationDates = false;   // -c
  bool force = false;           // -f: replace files that existed before the run
  bool keepFailed = false;      // -k: keep what a failing member gave
  bool lowerCase = false;       // -L
  bool quiet = false;           // -q: nothing but errors
  bool skipExisting = false;    // -s: leave existing files alone, and say so only in the summary
  std::string directory = ".";  // -d DIR
  std::uint32_t slots = 0;      // --slots N: the directory's slots (0: as few as the members need)
  Compression compression = Compression::none;  // -z METHOD
  std::string library;
  std::vector<std::string> members;        // glob patterns (-u: the files to add); none = every member
  std::vector<std::string> walkArguments;  // walk and decodeAll: what the walk is given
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

// -j's N as the run takes it: as given, else the processors under -r, else 1.
unsigned jobsOf(const ScriptOptions& options);

// Reads arguments (without the program name; the first begins with "-").
ParsedCommand parseScriptCommand(const std::vector<std::string>& arguments);

// The full usage, for --help.
std::string_view usageText();
// "zobrix 1.06", for --version.
std::string versionText();

}  // namespace zobrix::cli
