/*
 * Parses the script command line into a ParsedCommand and supplies the usage text, the version and
 * the default number of jobs. One table, kOptions, gives each option's spellings, whether it takes
 * a value and which modes it goes with. Parser works in two passes: it first reads the arguments,
 * storing options and collecting operands, and then finish() checks the combination, since a mode
 * may come after the options that depend on it. The first error ends the parse with a message.
 */
#include "cli/script_options.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "lbr/library_image.h"
#include "platform/program_name.h"

#ifndef ZOBRIX_VERSION
// Used when the build defines no version; whatever it defines must be something that can be
// appended to a std::string, as versionText() does.
#define ZOBRIX_VERSION "0"
#endif

namespace zobrix::cli {

namespace {

// The usage, its program name from the one constant; every line within 80
// columns.
std::string makeUsage() {
  const std::string name(kProgram);
  // Blanks as wide as the name, so that a continued line stays aligned under the one above
  // whatever the name's length.
  const std::string more(name.size(), ' ');
  return "Usage: " + name + " LIBRARY          walk through the library, one member at a time\n"
         "       " + name + " -D LIBRARY       the same walk; E, V and P decode every method\n"
         "       " + name + " -l [-v] [--json|--json-lines] [-n] [-c] [-r] ARCHIVE [MEMBER...]\n"
         "                               list\n"
         "       " + name + " -t [-q] [--json|--json-lines] [-r] ARCHIVE [MEMBER...]\n"
         "                               test\n"
         "       " + name + " -x [-d DIR] [-f|-s] [-k] [-L] [-n] [-a] [-c] [-q] [-r]\n"
         "       " + more + "    ARCHIVE [MEMBER...]\n"
         "                               extract\n"
         "       " + name + " -p [-n] [-a] [-q] [-r] ARCHIVE [MEMBER...]\n"
         "                               decoded bytes to standard output\n"
         "       " + name + " -u [-z METHOD] [--slots N] [-q] LIBRARY FILE...\n"
         "                               add files, or make the library\n"
         "       " + name + " --delete [-q] LIBRARY MEMBER...\n"
         "                               take members out\n"
         "       " + name + " -- LIBRARY       the walk, for a library whose name begins with -\n"
         "\n"
         "Modes (exactly one):\n"
         "  -l, --list      list the members: name, size, method, decoded name, date\n"
         "  -t, --test      test the directory's and each member's CRC and decode every\n"
         "                  member\n"
         "  -x, --extract   extract the members, decoded, into DIR\n"
         "  -p, --pipe      write the members' decoded bytes to standard output\n"
         "  -D, --decode    run the interactive walk, decoding crunched and CrLZH members\n"
         "  -u, --update    make LIBRARY, or add each FILE to it (as NAME.EXT=FILE under\n"
         "                  that name), replacing members of the same name\n"
         "  --delete        take the members the patterns select out of LIBRARY\n"
         "Options:\n"
         "  -v, --verbose   (-l) also slot, first record, records, pad, CRC, decoded size,\n"
         "                  ratio and comment; with --json, those fields and any fault\n"
         "  --json          (-l, -t) one JSON document\n"
         "  --json-lines    (-l, -t) one JSON object per line, as the work goes: each\n"
         "                  member (with -l -v's fields and the SHA-256 of its decoded\n"
         "                  bytes), each archive opened, each file or member passed over\n"
         "  -r, --recursive (-l, -t, -x, -p) a member that is a library, an archive or a\n"
         "                  packed file is opened in turn, its members named by their\n"
         "                  chain (S.LBR/X.ARK/Y.DOC; -x writes them in X.ARK/); ARCHIVE\n"
         "                  may be a folder, whose archives are read, in name order\n"
         "  --depth N       (-r) open at most N levels below ARCHIVE (default 8)\n"
         "  -j N, --jobs=N  (-l, -t, -x, -p) read N archives at once, printing as one at\n"
         "                  a time would (default: the processors under -r, else 1)\n"
         "  -n, --no-decode (-l, -x, -p) no decoding: members as stored, under their\n"
         "                  directory names (-l still names each member's method; an\n"
         "                  ARC archive's own packing is still undone); with -r, only\n"
         "                  members whose stored bytes are a library or archive open\n"
         "  -a, --text      (-x, -p) members that are text: end at the first 0x1A, CR LF\n"
         "                  becomes LF, bit 7 cleared; -aa: every member\n"
         "  -c, --creation-dates\n"
         "                  (-l, -x) creation dates instead of last-change dates\n"
         "  -d DIR, --directory=DIR\n"
         "                  (-x) extract into DIR (default: the current directory)\n"
         "  -f, --force     (-x) replace files that existed before the run\n"
         "  -s, --skip-existing\n"
         "                  (-x) leave existing files alone, without failing the run\n"
         "  -k, --keep      (-x) keep what a failing member gave instead of removing it\n"
         "  -L, --lower-case\n"
         "                  (-x) lower-case file names\n"
         "  -q, --quiet     (-t, -x, -p, -u, --delete) print nothing but errors\n"
         "  -z METHOD, --compress=METHOD\n"
         "                  (-u) squeeze, crunch or crlzh each file, where that makes it\n"
         "                  smaller\n"
         "  --slots N       (-u, --delete) a directory of N slots, room to grow\n"
         "  -h, --help      this text;  --version  the version\n"
         "Options may stand anywhere after the first one, up to --; short options may\n"
         "be grouped (-xf). A member whose name begins with - goes after --.\n"
         "ARCHIVE is an LBR library, a standalone squeezed, crunched or CrLZH file, or an\n"
         "ARC or ARK archive (whose members may be such files in turn, decoded once\n"
         "more), told by its content. It is a path, or - for standard input; NAME\n"
         "without an extension also finds NAME.LBR in any case, and an ARCHIVE holding\n"
         "* or ? that names no file selects every file it matches.\n"
         "MEMBER is a pattern (*, ?, [...]), case-insensitive, matched against the\n"
         "directory name and the decoded name. No MEMBER: every member. With -r it\n"
         "matches the last name of a chain, or the whole chain when it holds /; one that\n"
         "matches a library or archive selects all of its members.\n"
         "Exit status: 0 all good; 1 a member failed, was skipped or a pattern matched\n"
         "nothing; 2 usage error, or the archive cannot be opened or is not one.\n"
         "The walk keeps its own status: 1 when the library is not found.\n";
}

// Everything the command line takes, modes and options alike.
enum class Option : std::uint8_t {
  // A new option needs a value here, a row in kOptions and a case in Parser::take(). The order
  // here need not match the table's, because entryOf() searches by value.
  list, test, extract, print, decode, update, remove,
  verbose, json, jsonLines, recursive, depth, jobs, noDecode, text, creationDates, directory, force,
  skipExisting, keep, lowerCase, quiet, compress, slots, help, version,
};

// The most slots a directory may have: its records, 4 slots each, stay
// within the 16 bits of a slot count.
constexpr std::uint32_t kMostSlots = kMaxDirectoryRecords * kEntriesPerRecord;

// A mode's numeric value is its bit position, so a mode with value 3 gives 8. The values must stay
// below the number of bits in an unsigned.
constexpr unsigned modeBit(Mode mode) { return 1u << static_cast<unsigned>(mode); }

// Masks of one bit each, joined with | in the table to name the modes an option is allowed with.
constexpr unsigned kListing = modeBit(Mode::list);
constexpr unsigned kTesting = modeBit(Mode::test);
constexpr unsigned kExtracting = modeBit(Mode::extract);
constexpr unsigned kPrinting = modeBit(Mode::print);
constexpr unsigned kUpdating = modeBit(Mode::update);
constexpr unsigned kRemoving = modeBit(Mode::remove);
// With all bits set, the mode check in finish() passes whatever the mode is.
constexpr unsigned kAnyMode = ~0u;

// One row of the option table. The parser keeps pointers to rows, which stay valid because the
// table has static storage.
struct OptionEntry {
  Option option;
  char letter;            // 0: a long name only
  std::string_view name;  // the long name, without "--"
  bool takesValue;
  Mode selects;           // a mode option's mode; Mode::none for the others
  unsigned modes;         // the modes an option goes with (a bit per Mode)
};

// The modes that read archives and change none; recursion, depth and jobs belong to them.
constexpr unsigned kReading = kListing | kTesting | kExtracting | kPrinting;

// finish() tests the last column against the chosen mode: -v allows kListing alone, so "-t -v" is
// refused with "-v does not go with -t". Mode options are not put to that test, and their kAnyMode
// is there to fill the column.
constexpr std::array<OptionEntry, 26> kOptions = {{
    {Option::list, 'l', "list", false, Mode::list, kAnyMode},
    {Option::test, 't', "test", false, Mode::test, kAnyMode},
    {Option::extract, 'x', "extract", false, Mode::extract, kAnyMode},
    {Option::print, 'p', "pipe", false, Mode::print, kAnyMode},
    {Option::decode, 'D', "decode", false, Mode::decodeAll, kAnyMode},
    {Option::update, 'u', "update", false, Mode::update, kAnyMode},
    {Option::remove, 0, "delete", false, Mode::remove, kAnyMode},
    {Option::verbose, 'v', "verbose", false, Mode::none, kListing},
    {Option::json, 0, "json", false, Mode::none, kListing | kTesting},
    {Option::jsonLines, 0, "json-lines", false, Mode::none, kListing | kTesting},
    {Option::recursive, 'r', "recursive", false, Mode::none, kReading},
    {Option::depth, 0, "depth", true, Mode::none, kReading},
    {Option::jobs, 'j', "jobs", true, Mode::none, kReading},
    {Option::noDecode, 'n', "no-decode", false, Mode::none, kListing | kExtracting | kPrinting},
    {Option::text, 'a', "text", false, Mode::none, kExtracting | kPrinting},
    {Option::creationDates, 'c', "creation-dates", false, Mode::none, kListing | kExtracting},
    {Option::directory, 'd', "directory", true, Mode::none, kExtracting},
    {Option::force, 'f', "force", false, Mode::none, kExtracting},
    {Option::skipExisting, 's', "skip-existing", false, Mode::none, kExtracting},
    {Option::keep, 'k', "keep", false, Mode::none, kExtracting},
    {Option::lowerCase, 'L', "lower-case", false, Mode::none, kExtracting},
    {Option::quiet, 'q', "quiet", false, Mode::none, kTesting | kExtracting | kPrinting | kUpdating | kRemoving},
    {Option::compress, 'z', "compress", true, Mode::none, kUpdating},
    {Option::slots, 0, "slots", true, Mode::none, kUpdating | kRemoving},
    {Option::help, 'h', "help", false, Mode::none, kAnyMode},
    {Option::version, 0, "version", false, Mode::none, kAnyMode},
}};

// No letter and no long name twice in the table.
constexpr bool eachSpellingOnce() {
  // Compares each pair of rows once. Letter 0 is skipped, since several options have a long name
  // only and would otherwise count as duplicates.
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    for (std::size_t j = i + 1; j < kOptions.size(); ++j) {
      if (kOptions[i].letter != 0 && kOptions[i].letter == kOptions[j].letter) return false;
      if (kOptions[i].name == kOptions[j].name) return false;
    }
  }
  return true;
}
// findLetter() and findName() return the first match, so a second row with the same spelling could
// not be reached; this stops the build instead.
static_assert(eachSpellingOnce(), "two options share a letter or a long name");

// Letters are case-sensitive: -d is the directory and -D the decoding walk. Null means that no
// option has this letter.
const OptionEntry* findLetter(char letter) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.letter == letter) return &entry;
  }
  return nullptr;
}

// The name must match in full: "verb" does not find "verbose". Null means an unknown name.
const OptionEntry* findName(std::string_view name) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Each Option has a row, so the loop finds it; the last return only gives the function a value on
// every path.
const OptionEntry& entryOf(Option option) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.option == option) return entry;
  }
  return kOptions[0];
}

// "-x", or "--json" for an option without a letter.
std::string spelling(const OptionEntry& entry) {
  // The short form is preferred, so an error about --force names it "-f" even if the long form was
  // typed.
  return entry.letter != 0 ? std::string("-") + entry.letter : "--" + std::string(entry.name);
}

// Mode::none is excluded because the non-mode rows carry it: without the test, the first of them
// would match and give "-v". A mode without a row, such as the walk, gives an empty string.
std::string modeSpelling(Mode mode) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.selects == mode && mode != Mode::none) return spelling(entry);
  }
  return "";
}

// A count from 1 to `most`, written in decimal digits alone.
std::optional<unsigned> count(const std::string& value, unsigned most) {
  // strtoul() would accept leading blanks and a sign, and turn "-1" into a huge number, so
  // anything but digits is refused first. Leading zeros pass, within ten characters: "007" is 7.
  if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  // The limit is tested on the unsigned long, before the cast to unsigned, so a number such as
  // 4294967297 is refused and can't wrap round to 1.
  unsigned long number = std::strtoul(value.c_str(), nullptr, 10);
  if (number == 0 || number > most) return std::nullopt;
  return static_cast<unsigned>(number);
}

// Parses one command line, once: its members collect state that parse() does not reset. It holds a
// reference to the arguments, which must outlive it.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParsedCommand parse() {
    // A leading "--" selects the walk, and what follows is copied unread, so "-- -ODD.LBR" can
    // name a library that begins with a dash. Further on, "--" only ends the options.
    if (!arguments_.empty() && arguments_[0] == "--") {
      result_.options.mode = Mode::walk;
      result_.options.walkArguments.assign(arguments_.begin() + 1, arguments_.end());
      return outcome(ParseOutcome::run);
    }
    for (at_ = 0; at_ < arguments_.size(); ++at_) {
      const std::string& argument = arguments_[at_];
      if (argument == "--") {
        // Everything after "--" is an operand, dashes or not; the 1 skips the "--" itself.
        operands_.insert(operands_.end(), arguments_.begin() + static_cast<std::ptrdiff_t>(at_) + 1,
                         arguments_.end());
        break;
      }
      // The size test comes first, so an empty argument is an operand too and argument[1] below is
      // known to exist.
      if (argument.size() < 2 || argument[0] != '-') {  // "-" alone is an operand
        operands_.push_back(argument);
        continue;
      }
      // Either call may move at_ on past a value it took from the next argument, so the loop does
      // not read that value again as an option or operand.
      bool ok = argument[1] == '-' ? longOption(argument.substr(2)) : shortOptions(argument);
      // On false, fail() has already put the usage error and its message in result_.
      if (!ok) return result_;
    }
    // Tested before finish(), so -h and --version need neither a mode nor a library. They still
    // lose to an error met while reading the arguments, and help wins when both are given.
    if (help_) return outcome(ParseOutcome::help);
    if (version_) return outcome(ParseOutcome::version);
    return finish();
  }

 private:
  ParsedCommand& outcome(ParseOutcome kind) {
    result_.outcome = kind;
    return result_;
  }
  // Returns false so that a caller can record the error and stop in a single "return fail(...)".
  bool fail(std::string message) {
    result_.outcome = ParseOutcome::usageError;
    result_.message = std::move(message);
    return false;
  }
  // An unknown option after an operand may be a member whose name begins with "-".
  bool unknown(const std::string& shown) {
    std::string message = "unknown option " + shown;
    // The hint appears only once an operand has been read, because before that the argument is
    // less likely to be a member's name.
    if (!operands_.empty()) message += " (a member whose name begins with - goes after --)";
    return fail(message);
  }

  bool longOption(const std::string& text) {
    // "--depth=3" arrives as "depth=3": the '=' is at 5, the name is "depth" and the value "3".
    // Without '=', find() gives npos and substr() takes the whole text as the name.
    std::size_t equals = text.find('=');
    std::string name = text.substr(0, equals);
    const OptionEntry* entry = findName(name);
    if (entry == nullptr) return unknown("--" + name);
    if (!entry->takesValue) {
      // Tests for the '=' and not for a value, so "--json=" is refused as well.
      if (equals != std::string::npos) return fail("--" + name + " takes no value");
      return take(*entry, "");
    }
    // The value may be empty, as in "--depth="; take() decides whether that is an error.
    if (equals != std::string::npos) return take(*entry, text.substr(equals + 1));
    if (at_ + 1 >= arguments_.size()) return fail("--" + name + " needs a value");
    // The next argument is taken whatever it looks like, even with a leading dash. Moving at_ on
    // marks it as used.
    return take(*entry, arguments_[++at_]);
  }

  // A group such as -xfd DIR: every letter is an option; one that takes a
  // value takes the rest of the group, or the next argument when the group
  // ends with it.
  bool shortOptions(const std::string& group) {
    // Starts at 1 to skip the dash. Options before a bad letter have already been stored, which
    // does no harm since the usage error ends the parse.
    for (std::size_t i = 1; i < group.size(); ++i) {
      const OptionEntry* entry = findLetter(group[i]);
      if (entry == nullptr) return unknown(std::string("-") + group[i]);
      if (!entry->takesValue) {
        if (!take(*entry, "")) return false;
        continue;
      }
      // What follows the letter in the group is its value: "-j4" gives "4", and "-xdOUT" extracts
      // into OUT.
      std::string value = group.substr(i + 1);
      // "-j=4" would otherwise pass "=4" as the value; the message offers "-j 4" or "--jobs=4"
      // instead.
      if (!value.empty() && value[0] == '=')
        return fail(spelling(*entry) + "=" + value.substr(1) + ": write " + spelling(*entry) + " " + value.substr(1) +
                    " or --" + std::string(entry->name) + "=" + value.substr(1));
      if (value.empty()) {
        if (at_ + 1 >= arguments_.size())
          return fail(spelling(*entry) + (entry->option == Option::directory ? " needs a directory" : " needs a value"));
        // An empty argument can arrive here too, as from -d "", so the options that take a value
        // check it again in take().
        value = arguments_[++at_];
      }
      // The value used up the rest of the group, so no letters are left to read.
      return take(*entry, value);
    }
    return true;
  }

  // Stores one option; longOption() and shortOptions() both end here, so a value is checked the
  // same way for either spelling. When an option with a value is repeated, the last value stands.
  bool take(const OptionEntry& entry, const std::string& value) {
    // Mode options return before being recorded, so given_ holds only options that finish() has to
    // check against the mode.
    if (entry.selects != Mode::none) return setMode(entry.selects);
    given_.push_back(&entry);
    ScriptOptions& options = result_.options;
    // There is no default case, so a compiler that checks switches over enums can report an option
    // that has no case.
    switch (entry.option) {
      case Option::verbose: options.verbose = true; break;
      case Option::json: options.json = true; break;
      case Option::jsonLines: options.jsonLines = true; break;
      case Option::recursive: options.recursive = true; break;
      case Option::depth: {
        std::optional<unsigned> depth = count(value, kMostDepth);
        if (!depth) return fail("--depth takes a number of levels from 1 to " + std::to_string(kMostDepth));
        options.depth = *depth;
        // Kept apart from the value, because "--depth 8" equals the default and could not
        // otherwise be told from no --depth at all.
        depthGiven_ = true;
        break;
      }
      case Option::jobs: {
        // count() refuses 0, which jobsOf() takes to mean that no number was given.
        std::optional<unsigned> jobs = count(value, kMostJobs);
        if (!jobs) return fail(spelling(entry) + " takes a number of jobs from 1 to " + std::to_string(kMostJobs));
        options.jobs = *jobs;
        break;
      }
      case Option::noDecode: options.asStored = true; break;
      case Option::text:
        // The first -a selects text members and a second one all members, whether written -aa or
        // -a -a; further ones change nothing.
        options.text = options.text == TextConversion::none ? TextConversion::textMembers : TextConversion::allMembers;
        break;
      case Option::creationDates: options.creationDates = true; break;
      case Option::force: options.force = true; break;
      case Option::skipExisting: options.skipExisting = true; break;
      case Option::keep: options.keepFailed = true; break;
      case Option::lowerCase: options.lowerCase = true; break;
      case Option::quiet: options.quiet = true; break;
      case Option::directory:
        // Reached with an empty value by "--directory=" or by an empty argument after -d.
        if (value.empty()) return fail(spelling(entry) + " needs a directory");
        options.directory = value;
        break;
      case Option::compress:
        // The names are compared exactly, so "Crunch" is refused.
        if (value == "squeeze") options.compression = Compression::squeeze;
        else if (value == "crunch") options.compression = Compression::crunch;
        else if (value == "crlzh") options.compression = Compression::crlzh;
        else return fail(spelling(entry) + " takes squeeze, crunch or crlzh, not '" + value + "'");
        break;
      case Option::slots: {
        // Bounded by what a directory can hold, so the number is refused here and not when the
        // library is written.
        std::optional<unsigned> slots = count(value, kMostSlots);
        if (!slots) return fail("--slots takes a number of slots from 1 to " + std::to_string(kMostSlots));
        options.slots = *slots;
        break;
      }
      case Option::help: help_ = true; break;
      case Option::version: version_ = true; break;
      case Option::list:
      case Option::test:
      case Option::extract:
      case Option::print:
      case Option::decode:
      case Option::update:
      case Option::remove: break;  // modes: set above
    }
    return true;
  }

  bool setMode(Mode mode) {
    Mode& current = result_.options.mode;
    // Repeating the same mode is accepted, as in "-l --list"; a different second one is an error.
    if (current != Mode::none && current != mode)
      return fail("only one of -l, -t, -x, -p, -u, --delete and -D may be given");
    current = mode;
    return true;
  }

  // Checks what can be judged only after all arguments are read, then fills in the library and
  // members. The first check that fails supplies the message, so their order decides which of
  // several errors is told.
  ParsedCommand finish() {
    ScriptOptions& options = result_.options;
    // Must come first, since the checks below test options against the mode and name it in their
    // messages.
    if (options.mode == Mode::none) {
      fail("no mode given: one of -l, -t, -x, -p, -u, --delete or -D");
      return result_;
    }
    // Goes in command-line order, so the first misfit is the one named: "-t -n -v" complains of
    // -n. -D is in none of the narrower masks, so it accepts no such option.
    for (const OptionEntry* entry : given_) {
      if ((entry->modes & modeBit(options.mode)) == 0) {
        fail(spelling(*entry) + " does not go with " + modeSpelling(options.mode));
        return result_;
      }
    }
    if (options.json && options.jsonLines) {
      fail("--json and --json-lines do not go together");
      return result_;
    }
    // The loop above has already refused --depth outside the reading modes; what remains is a
    // reading mode without -r.
    if (depthGiven_ && !options.recursive) {
      fail("--depth goes with -r");
      return result_;
    }
    if (options.force && options.skipExisting) {
      fail(spelling(entryOf(Option::force)) + " and " + spelling(entryOf(Option::skipExisting)) + " do not go together");
      return result_;
    }
    // Guards operands_.front() below, which needs at least one operand.
    if (operands_.empty()) {
      fail("no library given");
      return result_;
    }
    // These two modes need the library and at least one more operand. The reading modes accept the
    // library alone, which selects every member.
    if ((options.mode == Mode::update || options.mode == Mode::remove) && operands_.size() < 2) {
      fail(modeSpelling(options.mode) + (options.mode == Mode::update ? " needs the files to add" : " needs the members to take out"));
      return result_;
    }
    // The first operand is the library wherever the options stand: "LIB.LBR -l A.DOC" and "-l
    // LIB.LBR A.DOC" give the same result.
    options.library = operands_.front();
    options.members.assign(operands_.begin() + 1, operands_.end());
    if (options.mode == Mode::decodeAll) {
      if (!options.members.empty()) {
        fail("-D takes one library and no members");
        return result_;
      }
      // The walk receives the library alone; -D itself is expressed by the mode.
      options.walkArguments = {options.library};
    }
    return outcome(ParseOutcome::run);
  }

  const std::vector<std::string>& arguments_;
  // Moved on by the loop in parse() and by options that take their value from the next argument.
  std::size_t at_ = 0;  // the argument being read
  ParsedCommand result_;
  // The library first, then members or files, in the order given.
  std::vector<std::string> operands_;
  // Rows of kOptions, not owned, in the order given; a repeated option appears again.
  std::vector<const OptionEntry*> given_;
  bool help_ = false;
  bool version_ = false;
  bool depthGiven_ = false;
};

}  // namespace

// Each call has a Parser of its own, so nothing carries over from one command to the next.
ParsedCommand parseScriptCommand(const std::vector<std::string>& arguments) { return Parser(arguments).parse(); }

unsigned jobsOf(const ScriptOptions& options) {
  // A number given with -j wins, even without -r or above the processor count.
  if (options.jobs != 0) return options.jobs;
  if (!options.recursive) return 1;
  // The processors this process may run on, as nproc counts them.
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts the processors allowed to this process, which may be fewer than the
  // machine has. If the call fails, the library's estimate is used instead.
  unsigned processors = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                                     : std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when it can't tell, so the lower bound keeps at least one
  // job; the upper one is the limit -j has as well.
  return std::clamp(processors, 1u, kMostJobs);
}

std::string_view usageText() {
  // Built on the first call and kept until the program ends, so the returned view stays valid; a
  // local string would leave it dangling.
  static const std::string usage = makeUsage();
  return usage;
}

// Without a line end, which the caller adds.
std::string versionText() { return std::string(kProgram) + " " + ZOBRIX_VERSION; }

}  // namespace zobrix::cli
