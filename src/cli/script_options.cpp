#include "cli/script_options.h"

#include <array>
#include <optional>

#ifndef ZOBRIX_VERSION
#define ZOBRIX_VERSION "0"
#endif

namespace zobrix::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: zobrix LIBRARY                 walk through the library, one member at a time\n"
    "       zobrix -D LIBRARY              the same walk; E, V and P decode every method\n"
    "       zobrix -l [-v] [--json] [-n] [-c] LIBRARY [MEMBER...]   list\n"
    "       zobrix -t [--json] LIBRARY [MEMBER...]                  test\n"
    "       zobrix -x [-d DIR] [-f] [-k] [-L] [-n] [-a] [-c] LIBRARY [MEMBER...]\n"
    "                                                               extract\n"
    "       zobrix -p [-n] [-a] LIBRARY [MEMBER...]   decoded bytes to standard output\n"
    "       zobrix -- LIBRARY              the walk, for a library whose name begins with -\n"
    "\n"
    "Modes (exactly one):\n"
    "  -l         list the members: name, size, method, decoded name, date\n"
    "  -t         test the directory's and each member's CRC and decode every member\n"
    "  -x         extract the members, decoded, into DIR\n"
    "  -p         write the members' decoded bytes to standard output\n"
    "  -D, --decode  run the interactive walk, decoding crunched and CrLZH members\n"
    "Options:\n"
    "  -v         (-l) also slot, first record, records, pad count, CRC and comment\n"
    "  --json     (-l, -t) one JSON document\n"
    "  -n         (-l, -x, -p) no decoding: members as stored, under their directory names\n"
    "  -a         (-x, -p) text: end at the first 0x1A, CR LF becomes LF\n"
    "  -c         (-l, -x) creation dates instead of last-change dates\n"
    "  -d DIR     (-x) extract into DIR (default: the current directory)\n"
    "  -f         (-x) replace existing files\n"
    "  -k         (-x) keep what a failing member gave instead of removing it\n"
    "  -L         (-x) lower-case file names\n"
    "  -h, --help this text;  --version  the version\n"
    "Options end at the first operand or at --; short options may be grouped (-xf).\n"
    "LIBRARY is a path; NAME without an extension also finds NAME.lbr and NAME.LBR.\n"
    "MEMBER is a pattern (*, ?, [...]), case-insensitive, matched against the\n"
    "directory name and the decoded name. No MEMBER: every member.\n"
    "Exit status: 0 all good; 1 a member failed, was skipped or a pattern matched\n"
    "nothing; 2 usage error, or the library cannot be opened or is not a library.\n"
    "The walk keeps its own status: 1 when the library is not found.\n";

// Which modes an option belongs to.
struct ModeSet {
  bool list = false, test = false, extract = false, print = false;
  bool has(Mode mode) const {
    return (mode == Mode::list && list) || (mode == Mode::test && test) || (mode == Mode::extract && extract) ||
           (mode == Mode::print && print);
  }
};

enum class Flag : std::uint8_t { verbose, json, asStored, text, creationDates, force, keepFailed, lowerCase, directory };

struct OptionRule {
  Flag flag;
  char letter;  // 0: long form only
  std::string_view longName;
  ModeSet modes;
};

constexpr std::array<OptionRule, 9> kOptions = {{
    {Flag::verbose, 'v', "", {.list = true}},
    {Flag::json, 0, "json", {.list = true, .test = true}},
    {Flag::asStored, 'n', "", {.list = true, .extract = true, .print = true}},
    {Flag::text, 'a', "", {.extract = true, .print = true}},
    {Flag::creationDates, 'c', "", {.list = true, .extract = true}},
    {Flag::force, 'f', "", {.extract = true}},
    {Flag::keepFailed, 'k', "", {.extract = true}},
    {Flag::lowerCase, 'L', "", {.extract = true}},
    {Flag::directory, 'd', "", {.extract = true}},
}};

std::optional<Mode> modeLetter(char letter) {
  switch (letter) {
    case 'l': return Mode::list;
    case 't': return Mode::test;
    case 'x': return Mode::extract;
    case 'p': return Mode::print;
    case 'D': return Mode::walkDecode;
    default: return std::nullopt;
  }
}

std::string modeSpelling(Mode mode) {
  switch (mode) {
    case Mode::list: return "-l";
    case Mode::test: return "-t";
    case Mode::extract: return "-x";
    case Mode::print: return "-p";
    case Mode::walkDecode: return "-D";
    default: return "";
  }
}

std::string optionSpelling(const OptionRule& rule) {
  return rule.letter != 0 ? std::string("-") + rule.letter : "--" + std::string(rule.longName);
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParsedCommand parse() {
    if (!arguments_.empty() && arguments_[0] == "--") {
      result_.options.mode = Mode::walk;
      result_.options.walkArguments.assign(arguments_.begin() + 1, arguments_.end());
      return outcome(ParseOutcome::run);
    }
    std::size_t at = 0;
    for (; at < arguments_.size(); ++at) {
      const std::string& argument = arguments_[at];
      if (argument == "--") {
        ++at;
        break;
      }
      if (argument.size() < 2 || argument[0] != '-') break;  // "-" alone is an operand
      bool ok = argument[1] == '-' ? longOption(argument.substr(2)) : shortOptions(argument, at);
      if (!ok) return result_;
    }
    if (help_) return outcome(ParseOutcome::help);
    if (version_) return outcome(ParseOutcome::version);
    return finishOptions(at);
  }

 private:
  ParsedCommand& outcome(ParseOutcome kind) {
    result_.outcome = kind;
    return result_;
  }
  bool fail(std::string message) {
    result_.outcome = ParseOutcome::usageError;
    result_.message = std::move(message);
    return false;
  }

  bool setMode(Mode mode) {
    Mode& current = result_.options.mode;
    if (current != Mode::none && current != mode)
      return fail("only one of -l, -t, -x, -p and -D may be given");
    current = mode;
    return true;
  }

  bool longOption(const std::string& name) {
    if (name == "help") return help_ = true;
    if (name == "version") return version_ = true;
    if (name == "decode") return setMode(Mode::walkDecode);
    for (const OptionRule& rule : kOptions) {
      if (!rule.longName.empty() && rule.longName == name) return take(rule, "");
    }
    return fail("unknown option --" + name);
  }

  // A group such as -xfd DIR: every letter is an option; -d takes the rest
  // of the group, or the next argument when the group ends with it.
  bool shortOptions(const std::string& group, std::size_t& at) {
    for (std::size_t i = 1; i < group.size(); ++i) {
      char letter = group[i];
      if (letter == 'h') {
        help_ = true;
        continue;
      }
      if (std::optional<Mode> mode = modeLetter(letter)) {
        if (!setMode(*mode)) return false;
        continue;
      }
      const OptionRule* rule = findLetter(letter);
      if (rule == nullptr) return fail(std::string("unknown option -") + letter);
      if (rule->flag != Flag::directory) {
        if (!take(*rule, "")) return false;
        continue;
      }
      std::string value = group.substr(i + 1);
      if (value.empty()) {
        if (at + 1 >= arguments_.size()) return fail("-d needs a directory");
        value = arguments_[++at];
      }
      return take(*rule, value);
    }
    return true;
  }

  static const OptionRule* findLetter(char letter) {
    for (const OptionRule& rule : kOptions) {
      if (rule.letter == letter) return &rule;
    }
    return nullptr;
  }

  bool take(const OptionRule& rule, const std::string& value) {
    given_.push_back(&rule);
    ScriptOptions& options = result_.options;
    switch (rule.flag) {
      case Flag::verbose: options.verbose = true; break;
      case Flag::json: options.json = true; break;
      case Flag::asStored: options.asStored = true; break;
      case Flag::text: options.text = true; break;
      case Flag::creationDates: options.creationDates = true; break;
      case Flag::force: options.force = true; break;
      case Flag::keepFailed: options.keepFailed = true; break;
      case Flag::lowerCase: options.lowerCase = true; break;
      case Flag::directory:
        if (value.empty()) return fail("-d needs a directory");
        options.directory = value;
        break;
    }
    return true;
  }

  ParsedCommand finishOptions(std::size_t at) {
    ScriptOptions& options = result_.options;
    if (options.mode == Mode::none) {
      fail("no mode given: one of -l, -t, -x, -p or -D");
      return result_;
    }
    for (const OptionRule* rule : given_) {
      if (!rule->modes.has(options.mode)) {
        fail(optionSpelling(*rule) + " does not go with " + modeSpelling(options.mode));
        return result_;
      }
    }
    if (at >= arguments_.size()) {
      fail("no library given");
      return result_;
    }
    options.library = arguments_[at];
    options.members.assign(arguments_.begin() + static_cast<std::ptrdiff_t>(at) + 1, arguments_.end());
    if (options.mode == Mode::walkDecode) {
      if (!options.members.empty()) {
        fail("-D takes one library and no members");
        return result_;
      }
      options.walkArguments = {options.library};
    }
    return outcome(ParseOutcome::run);
  }

  const std::vector<std::string>& arguments_;
  ParsedCommand result_;
  std::vector<const OptionRule*> given_;
  bool help_ = false;
  bool version_ = false;
};

}  // namespace

ParsedCommand parseScriptCommand(const std::vector<std::string>& arguments) { return Parser(arguments).parse(); }

std::string_view usageText() { return kUsage; }

std::string versionText() { return std::string("zobrix ") + ZOBRIX_VERSION; }

}  // namespace zobrix::cli
