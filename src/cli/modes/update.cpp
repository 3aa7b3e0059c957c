// -u and --delete, from their operands to their last message. The old
// library's members that stay are copied record for record with their
// entries (dates, CRCs and all, damaged or not); files are added under
// CP/M names, squeezed, crunched or CrLZH-packed on request where that makes
// them smaller. The whole new library is made in memory (a library is at
// most 65,535 records) and put in the old one's place by installLibrary,
// under a lock that keeps any other run of -u or --delete out of its folder
// from the first look at it to the last. What is held is what the new
// library needs: a file packed smaller is kept only packed, the read-back
// judges every member by a digest, and the files stop being read as soon
// as they pass what a library can hold.
#include "cli/modes/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "cli/archive/archive.h"
#include "lbr/entry_dates.h"
#include "cli/archive/extent_reader.h"
#include "cli/archive/file_names.h"
#include "cli/library_writing/library_install.h"
#include "cli/archive/member_reading.h"
#include "cli/report/member_report.h"
#include "cli/script_run.h"
#include "cli/report/text_columns.h"
#include "codec/crlzh_encoder.h"
#include "codec/crunch_encoder.h"
#include "codec/squeeze_encoder.h"
#include "lbr/library_image.h"
#include "lbr/member_name.h"
#include "platform/ascii.h"
#include "platform/exit_status.h"
#include "platform/sha256.h"

namespace zobrix::cli {

namespace {

constexpr std::uint64_t kLibraryBytes = std::uint64_t{kMaxLibraryRecords} * kRecordSize;
// No file larger than a library, before any packing: it is read whole to be packed.
constexpr std::uint64_t kLargestFile = kLibraryBytes;
constexpr std::size_t kReadPiece = 64 * 1024;
// The most slots an old directory passes on: as many as the readers count.
constexpr std::uint64_t kMostKeptSlots = std::uint64_t{kMaxDirectoryRecords} * kEntriesPerRecord;
constexpr char kExplicitName = '=';  // NAME.EXT=FILE

// Messages as every script mode gives them, naming the library as given,
// and the mode's lines.
class Report {
 public:
  Report(const ScriptOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), library_(shownText(options.library)), out_(out), err_(err) {}

  void fail(const std::string& member, const std::string& text) {
    err_ << kProgram << ": " << library_ << ": " << member << ": " << text << "\n";
    failed_ = true;
  }
  void failLibrary(const std::string& text) {
    err_ << kProgram << ": " << library_ << ": " << text << "\n";
    failed_ = true;
  }
  void line(const std::string& text) {
    if (!options_.quiet) out_ << text << "\n";
  }
  int status() const { return failed_ ? kExitFailed : kExitGood; }

 private:
  const ScriptOptions& options_;
  std::string library_;
  std::ostream& out_;
  std::ostream& err_;
  bool failed_ = false;
};

// The old library, when there is one: its entry 0, its directory's slots
// and its active members with the headers they begin with, whose records
// are read only once they are known to stay.
struct OldLibrary {
  std::unique_ptr<Archive> archive;  // null when the library is made anew
  DirectoryEntry entry0;
  std::uint64_t slots = 0;
  std::vector<MemberView> members;  // in directory order
};

// A file to add, as the library will hold it.
struct NewMember {
  std::string operand;               // as given
  std::string path;                  // the file
  MemberName name;                   // the member's name
  std::string shown;                 // NAME.EXT
  std::string original;              // NAME.EXT before -z renamed it: the file's name, which a packed file's header holds
  std::string packedShown;           // under -z, the name it takes if packing makes it smaller
  std::vector<std::uint8_t> stored;  // what the member holds: the file, or the file packed
  bool packed = false;
  Sha256::Digest digest{};           // of the file
  std::uint64_t fileBytes = 0;
  std::string_view method = codec::methodName(codec::Method::stored);  // as -l names it
  EntryDates dates;
  bool placed = false;  // it has taken the place of an old member

  bool named() const { return name.fits(); }
};

// One member of the new library: a copy of an old one, or a file.
struct Planned {
  const MemberView* old = nullptr;  // the member copied
  const NewMember* file = nullptr;  // else the file added
};

// What was done, for the summary.
struct Counts {
  std::size_t added = 0;
  std::size_t replaced = 0;  // old members a file took the place of
  std::size_t kept = 0;
  std::size_t deleted = 0;   // by a pattern, or a second old member holding a file's name
};

// The 11 bytes of a member's name, bit 7 cleared and folded to upper case,
// as two members are compared.
std::string nameKey(const std::array<std::uint8_t, 8>& name, const std::array<std::uint8_t, 3>& extension) {
  std::string key;
  for (std::uint8_t c : name) key += ascii::upper(static_cast<char>(ascii::sevenBit(c)));
  for (std::uint8_t c : extension) key += ascii::upper(static_cast<char>(ascii::sevenBit(c)));
  return key;
}

std::string nameKey(const MemberName& name) { return nameKey(name.name, name.extension); }

std::string nameText(const MemberName& name) {
  DirectoryEntry entry;
  entry.name = name.name;
  entry.extension = name.extension;
  return directoryName(entry);
}

// The middle letter of the extension becomes Q, Z or Y, as CP/M's packers
// name what they write: NOTES.TXT -> NOTES.TQT, NOTES -> NOTES.QQQ, A.C -> A.CQ.
void packedName(MemberName& name, std::uint8_t letter) {
  std::array<std::uint8_t, 3>& extension = name.extension;
  if (extension[0] == ' ') {
    extension.fill(letter);
  } else {
    extension[1] = letter;  // the middle letter, or the second of a one-letter extension
  }
}

struct Packing {
  std::vector<std::uint8_t> (*pack)(std::span<const std::uint8_t>, std::string_view);  // none for -z's absence
  std::uint8_t letter;   // the extension's new middle letter
  codec::Method method;  // what the packed file decodes as
};

std::vector<std::uint8_t> crlzh(std::span<const std::uint8_t> data, std::string_view name) {
  return codec::crlzhFile(data, name);
}

Packing packingOf(Compression compression) {
  switch (compression) {
    case Compression::squeeze: return {codec::squeezeFile, 'Q', codec::Method::squeezed};
    case Compression::crunch: return {codec::crunchFile, 'Z', codec::Method::crunched2};
    case Compression::crlzh: return {crlzh, 'Y', codec::Method::crlzh2};
    case Compression::none: break;
  }
  return {nullptr, 0, codec::Method::stored};
}

// Whether the member holds a file of this CP/M name: stored under it, or
// packed with it in its header (the names patterns select it by).
bool holdsFileNamed(const MemberView& member, const std::string& name) {
  const std::vector<std::string> names = memberNames(member);
  return std::any_of(names.begin(), names.end(), [&](const std::string& own) { return ascii::upper(own) == name; });
}

// Whether a file's reading has seen it change: its size or modification
// time moved, or (a size that is not a pseudo-file's 0) it did not give as
// many bytes as it has.
bool changedWhileRead(const struct stat& before, const struct stat& after, std::uint64_t bytes) {
  return before.st_size != after.st_size || before.st_mtim.tv_sec != after.st_mtim.tv_sec ||
         before.st_mtim.tv_nsec != after.st_mtim.tv_nsec ||
         (after.st_size != 0 && bytes != static_cast<std::uint64_t>(after.st_size));
}

// The file's bytes, read to its end whatever stat says of its size (a
// /proc file says 0), and its modification time; false with `why` when it
// is not a regular file that can be read, is the library itself, is larger
// than a library, or changes while it is read. It is opened without
// waiting, so that a FIFO cannot hold the run up before it is refused.
bool readFile(const std::string& path, const LibraryPlace& place, std::vector<std::uint8_t>& bytes,
              std::time_t& modified, std::string& why) {
  FileHandle file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat before {};
  if (file.get() < 0 || fstat(file.get(), &before) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(before.st_mode)) {
    why = "not a regular file";
    return false;
  }
  if (place.exists && FileIdentity::of(place.status).is(before)) {
    why = "is the library itself";
    return false;
  }
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(before.st_size), kLargestFile) + 1));
  for (;;) {
    // One byte past the largest file tells that it is larger.
    const std::size_t at = bytes.size();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, kLargestFile + 1 - at));
    bytes.resize(at + want);
    const ssize_t got = read(file.get(), bytes.data() + at, want);
    if (got < 0 && errno == EINTR) {
      bytes.resize(at);
      continue;
    }
    if (got < 0) {
      why = std::strerror(errno);
      return false;
    }
    bytes.resize(at + static_cast<std::size_t>(got));
    if (bytes.size() > kLargestFile) {
      why = "larger than a library can hold";
      return false;
    }
    if (got == 0) break;
  }
  struct stat after {};
  if (fstat(file.get(), &after) != 0 || changedWhileRead(before, after, bytes.size())) {
    why = "it changed while it was read";
    return false;
  }
  modified = before.st_mtime;
  return true;
}

EntryDates datesOf(std::time_t when) {
  EntryDates dates;
  if (std::optional<EntryWords> words = entryWords(when)) {
    dates.createdDate = dates.changedDate = words->day;
    dates.createdTime = dates.changedTime = words->time;
  }
  return dates;
}

// One FILE operand named; false (the refusal reported) when its name
// cannot be a member's.
bool nameNewMember(const ScriptOptions& options, const std::string& operand, NewMember& member, Report& report) {
  member.operand = operand;
  member.path = operand;
  // NAME.EXT=FILE, where NAME.EXT holds no path separator.
  std::optional<std::string> explicitName;
  const std::size_t equals = operand.find(kExplicitName);
  if (equals != std::string::npos && operand.substr(0, equals).find('/') == std::string::npos) {
    explicitName = operand.substr(0, equals);
    member.path = operand.substr(equals + 1);
  }
  const std::size_t slash = member.path.rfind('/');
  member.name = memberName(explicitName ? *explicitName
                                        : member.path.substr(slash == std::string::npos ? 0 : slash + 1));
  if (!member.name.fits()) {
    report.fail(shownText(operand), "its name does not fit CP/M: " + nameRuleText(member.name) +
                                        (explicitName ? "" : " (NAME.EXT=FILE gives it another)") +
                                        "; nothing is written");
    return false;
  }
  member.original = member.shown = nameText(member.name);
  const Packing packing = packingOf(options.compression);
  if (packing.pack != nullptr) {
    MemberName packed = member.name;
    packedName(packed, packing.letter);
    member.packedShown = nameText(packed);
  }
  return true;
}

// One named file read, packed where asked and where that makes it
// smaller; false (the refusal reported) when it cannot be added.
bool readNewMember(const ScriptOptions& options, const LibraryPlace& place, NewMember& member, Report& report) {
  std::vector<std::uint8_t> file;
  std::string why;
  std::time_t modified = 0;
  if (!readFile(member.path, place, file, modified, why)) {
    report.fail(shownText(member.operand), why + "; nothing is written");
    return false;
  }
  member.dates = datesOf(modified);
  member.fileBytes = file.size();
  Sha256 digest;
  digest.update(file);
  member.digest = digest.final();
  const Packing packing = packingOf(options.compression);
  if (packing.pack != nullptr) {
    std::vector<std::uint8_t> packed = packing.pack(file, member.original);
    // A file that would not get smaller is stored as it is.
    if (packed.size() < file.size()) {
      member.stored = std::move(packed);
      member.packed = true;
      member.method = codec::methodName(packing.method);
      packedName(member.name, packing.letter);
      member.shown = nameText(member.name);
      return true;
    }
  }
  member.stored = std::move(file);
  return true;
}

// The records the new library takes whatever the files turn out to be:
// the directory for the old members no file can replace and every file,
// and those members' records. The files' own records are added to it as
// they are read.
std::uint64_t recordsSureToStay(const OldLibrary& old, const std::vector<NewMember>& added, std::uint32_t askedSlots) {
  std::uint64_t members = added.size();
  std::uint64_t records = 0;
  for (const MemberView& member : old.members) {
    const bool replaceable = std::any_of(added.begin(), added.end(), [&](const NewMember& file) {
      return file.named() && (holdsFileNamed(member, file.original) ||
                              (!file.packedShown.empty() && holdsFileNamed(member, file.packedShown)));
    });
    if (replaceable) continue;
    ++members;
    records += member.member.entry.length;
  }
  const std::uint64_t slots = imageSlots(members, askedSlots != 0 ? askedSlots : static_cast<std::uint32_t>(old.slots));
  return records + slots / kEntriesPerRecord;
}

// Every FILE operand; false (every refusal reported) when any cannot be
// added: nothing is then written. Files stop being read as soon as those
// read, with what is sure to stay, pass what a library can hold, unless
// the last has been read: then the whole is counted exactly, before the
// old records are read.
bool readNewMembers(const ScriptOptions& options, const LibraryPlace& place, const OldLibrary& old,
                    std::vector<NewMember>& added, Report& report) {
  bool good = true;
  added.resize(options.members.size());
  for (std::size_t i = 0; i < added.size(); ++i) good = nameNewMember(options, options.members[i], added[i], report) && good;
  std::uint64_t records = recordsSureToStay(old, added, options.slots);
  for (std::size_t i = 0; i < added.size(); ++i) {
    NewMember& member = added[i];
    if (!member.named()) continue;
    if (!readNewMember(options, place, member, report)) {
      good = false;
      continue;
    }
    records += recordsHolding(member.stored.size());
    if (records > kMaxLibraryRecords && i + 1 < added.size()) {
      report.failLibrary("not written: the files up to " + shownText(member.operand) + " already take it past the " +
                         std::to_string(kMaxLibraryRecords) + " records a library can hold; " +
                         (place.exists ? "the library is left as it was" : "no library was made"));
      return false;
    }
  }
  if (!good) return false;
  // Two files of one name would leave only one of them. Names are compared
  // as packing has made them, where two files may meet that did not before.
  for (std::size_t i = 0; i < added.size(); ++i) {
    for (std::size_t j = i + 1; j < added.size(); ++j) {
      if (nameKey(added[i].name) != nameKey(added[j].name)) continue;
      report.fail(shownText(added[j].operand), "would be " + shownText(added[j].shown) + ", as " +
                                                   shownText(added[i].operand) + " is; nothing is written");
      good = false;
    }
  }
  return good;
}

std::string refusalText(const LibraryImage& image, std::size_t members, const ScriptOptions& options) {
  switch (image.refusal) {
    case ImageRefusal::none: return "";
    case ImageRefusal::badName: return "a member's name does not fit CP/M: " + nameRuleText(image.name);
    case ImageRefusal::recordsMismatch: return "a member's records are not as long as its entry says";
    case ImageRefusal::tooManyMembers:
      return "its " + std::to_string(members) + " members do not fit in the directory of " +
             std::to_string(imageSlots(0, options.slots)) + " slots that --slots " + std::to_string(options.slots) +
             " asks for";
    case ImageRefusal::tooManySlots:
      return "a directory of " + std::to_string(image.slots) + " slots is more than a library can count";
    case ImageRefusal::tooManyRecords:
      return "it would take " + std::to_string(image.records) + " records, more than the " +
             std::to_string(kMaxLibraryRecords) + " a library can hold";
  }
  return "";
}

std::string memberLine(const char* action, const std::string& name, std::uint64_t bytes, const std::string& what) {
  return padded(action, 9) + padded(shownText(name), 12) + " " + rightAligned(std::to_string(bytes), 9) +
         (what.empty() ? "" : "  " + what);
}

std::string fileLine(const char* action, const NewMember& file) {
  return memberLine(action, file.shown, file.stored.size(), std::string(file.method) + " (" + shownText(file.path) + ")");
}

std::string oldName(const MemberView& member) { return shownName(member.member.name, member.member.slot); }

std::string oldLine(const char* action, const MemberView& member) {
  return memberLine(action, oldName(member), member.member.storedBytes, "");
}

// The directory's slots: as --slots asks; else as many as the old library
// had, since its free slots were left for growing, and never fewer than the
// members need.
std::uint32_t directorySlots(const ScriptOptions& options, const OldLibrary& old, std::size_t members) {
  if (options.slots != 0) return options.slots;
  return static_cast<std::uint32_t>(imageSlots(members, static_cast<std::uint32_t>(old.slots)));
}

// What the plan would take, counted before the old records are read: no
// more of them is read than a library can hold.
LibraryImage refusalBeforeReading(const std::vector<Planned>& plan, std::uint32_t slots) {
  LibraryImage image;
  image.slots = imageSlots(plan.size(), slots);
  image.records = image.slots / kEntriesPerRecord;
  for (const Planned& member : plan)
    image.records += member.old != nullptr ? member.old->member.entry.length : recordsHolding(member.file->stored.size());
  if (image.records > kMaxLibraryRecords) image.refusal = ImageRefusal::tooManyRecords;
  return image;
}

// The old records of every member copied; false (each failure reported)
// when one cannot be read whole, as from a library cut short, or lies
// inside the directory, where its records are the directory's.
bool readKeptRecords(const OldLibrary& old, const std::vector<Planned>& plan,
                     std::vector<std::vector<std::uint8_t>>& records, Report& report) {
  bool whole = true;
  records.resize(plan.size());
  const int fd = old.archive ? old.archive->file().fd() : -1;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].old == nullptr) continue;
    const ArchiveMember& member = plan[i].old->member;
    if (liesInsideDirectory(member.entry, old.entry0.length)) {
      report.fail(oldName(*plan[i].old), "its records lie inside the directory, so it cannot be kept (--delete takes "
                                         "it out); nothing is written");
      whole = false;
      continue;
    }
    records[i].resize(static_cast<std::size_t>(member.extentBytes));
    if (!records[i].empty() && !readExactly(fd, records[i].data(), records[i].size(), member.offset)) {
      report.fail(oldName(*plan[i].old), "its records run past the end of the library, so it cannot be kept "
                                         "(--delete takes it out); nothing is written");
      whole = false;
    }
  }
  return whole;
}

EntryDates libraryDates(const OldLibrary& old) {
  EntryDates dates;
  if (const std::optional<EntryWords> now = entryWords(std::time(nullptr))) {
    dates.changedDate = now->day;
    dates.changedTime = now->time;
  }
  const bool created = old.archive && old.entry0.createdDate != 0;
  dates.createdDate = created ? old.entry0.createdDate : dates.changedDate;
  dates.createdTime = created ? old.entry0.createdTime : dates.changedTime;
  return dates;
}

// "N members: A added, R replaced, K kept, D deleted".
std::string summary(const Counts& counts) {
  const std::size_t total = counts.added + counts.replaced + counts.kept + counts.deleted;
  return std::to_string(total) + (total == 1 ? " member: " : " members: ") + std::to_string(counts.added) +
         " added, " + std::to_string(counts.replaced) + " replaced, " + std::to_string(counts.kept) + " kept, " +
         std::to_string(counts.deleted) + " deleted";
}

Sha256::Digest digestOf(std::span<const std::uint8_t> bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.final();
}

// Builds, writes and reports: the last steps both modes share. The lines
// tell what was done, so they come only once it is.
int finish(const ScriptOptions& options, const LibraryPlace& place, const OldLibrary& old,
           const std::vector<Planned>& plan, const Counts& counts, const std::vector<std::string>& lines,
           Report& report) {
  const std::string unchanged = place.exists ? "the library is left as it was" : "no library was made";
  const std::uint32_t slots = directorySlots(options, old, plan.size());
  const LibraryImage tooLarge = refusalBeforeReading(plan, slots);
  if (!tooLarge.written()) {
    report.failLibrary("not written: " + refusalText(tooLarge, plan.size(), options) + "; " + unchanged);
    return kExitFailed;
  }
  std::vector<std::vector<std::uint8_t>> records;
  if (!readKeptRecords(old, plan, records, report)) return kExitFailed;

  std::vector<ImageMember> members;
  std::vector<ExpectedMember> expected;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (const MemberView* kept = plan[i].old) {
      members.push_back(copiedMember(kept->member.entry, records[i]));
      expected.push_back({ExpectedMember::Kind::copied, digestOf(records[i]), records[i].size(), {}});
      continue;
    }
    const NewMember& file = *plan[i].file;
    members.push_back(packedMember(file.shown, file.stored, file.dates));
    expected.push_back(file.packed ? ExpectedMember{ExpectedMember::Kind::packed, file.digest, file.fileBytes, file.original}
                                   : ExpectedMember{ExpectedMember::Kind::stored, file.digest, file.fileBytes, {}});
  }
  const LibraryImage image = buildLibraryImage(members, {libraryDates(old), slots});
  if (!image.written()) {
    report.failLibrary("not written: " + refusalText(image, plan.size(), options) + "; " + unchanged);
    return kExitFailed;
  }
  // The image holds every byte now; the read-back needs only the digests.
  std::vector<std::vector<std::uint8_t>>().swap(records);
  members.clear();

  std::string failure;
  switch (installLibrary(place, image, expected, failure)) {
    case Installed::done: break;
    case Installed::failed: report.failLibrary(failure + "; " + unchanged); return kExitFailed;
    case Installed::overtaken:
      report.failLibrary(place.exists ? "changed by another program while this run read it; nothing is written"
                                      : "made by another program while this run made it; nothing is written");
      return kExitFailed;
  }
  for (const std::string& line : lines) report.line(line);
  report.line(summary(counts) + "; " + std::to_string(image.slots) + " slots, " +
              std::to_string(image.slots - 1 - plan.size()) + " free");
  return report.status();
}

// Whether any FILE operand is itself a library: then the operands were
// most likely given the wrong way round. Only regular files are opened,
// so that a FIFO cannot hold the run up.
bool aFileIsALibrary(const ScriptOptions& options) {
  return std::any_of(options.members.begin(), options.members.end(), [](const std::string& operand) {
    struct stat status {};
    if (stat(operand.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    OpenedArchive opened = openArchive(operand);
    return opened.status == OpenStatus::ok && opened.archive->format() == ArchiveFormat::lbr;
  });
}

// The operand that is no library, refused; with a hint when a FILE is one.
void refuseNotALibrary(const ScriptOptions& options, std::ostream& err, const std::string& message) {
  err << kProgram << ": " << shownText(message) << "\n";
  if (options.mode == Mode::update && aFileIsALibrary(options))
    err << kProgram << ": the library comes first: " << kProgram << " -u LIBRARY FILE...\n";
}

// The library's place, locked, and, when it exists, its members. False,
// with the status to end with (a message given), when it cannot be made or
// changed.
bool prepare(const ScriptOptions& options, std::ostream& err, LibraryPlace& place, OldLibrary& old, Report& report,
             int& status) {
  status = kExitUsage;
  std::string failure;
  if (options.library == "-") {
    err << kProgram << ": -: a library to update must be a file, not standard input\n";
    return false;
  }
  switch (locateLibrary(options.library, place, failure)) {
    case Located::found: break;
    case Located::refused: err << kProgram << ": " << shownText(failure) << "\n"; return false;
    case Located::locked:
      report.failLibrary("another run of -u or --delete is changing a library in its folder; nothing is written");
      status = kExitFailed;
      return false;
  }
  if (!place.exists) {
    status = kExitGood;
    return true;
  }
  // By the name given, which a link leads to the file located, so that
  // messages name the library as given.
  OpenedArchive opened = openArchive(options.library);
  if (opened.status == OpenStatus::notLibrary) {
    refuseNotALibrary(options, err, opened.message);
    return false;
  }
  if (opened.status != OpenStatus::ok) {
    err << kProgram << ": " << shownText(opened.message) << "\n";
    return false;
  }
  if (!opened.archive->file().identity.is(place.status)) {
    err << kProgram << ": " << shownText(options.library) << ": was replaced while it was opened; left as it is\n";
    return false;
  }
  if (opened.archive->format() != ArchiveFormat::lbr) {
    refuseNotALibrary(options, err, options.library + ": not an LBR library (" +
                                         std::string(formatName(opened.archive->format())) +
                                         "); only libraries are updated");
    return false;
  }
  old.archive = std::move(opened.archive);
  const ArchiveFile& file = old.archive->file();
  // The file as it was read, which it must still be when the new one takes its place.
  fstat(file.fd(), &place.status);
  std::uint8_t entry0[kEntrySize] = {};
  readExactly(file.fd(), entry0, kEntrySize, 0);
  old.entry0 = decodeEntry(entry0);
  old.slots = std::min<std::uint64_t>(std::uint64_t{old.entry0.length} * kEntriesPerRecord, kMostKeptSlots);
  MemberReading reading(*old.archive);
  for (std::size_t i = 0; i < old.archive->memberCount(); ++i) old.members.push_back(reading.view(old.archive->member(i)));
  // The new directory gets a CRC of its own, so a damaged one is said once here.
  if (directoryVerdict(*old.archive) == CrcVerdict::bad)
    report.failLibrary("directory CRC does not match: names, places or dates may be wrong; its members are kept "
                       "as their entries say");
  status = kExitGood;
  return true;
}

// The file that takes an old member's place: one of the member's own
// directory name first, else one the member holds a file of the name of.
NewMember* replacing(const MemberView& member, std::vector<NewMember>& added, bool& byDirectoryName) {
  const std::string key = nameKey(member.member.entry.name, member.member.entry.extension);
  auto same = std::find_if(added.begin(), added.end(), [&](const NewMember& file) { return nameKey(file.name) == key; });
  byDirectoryName = same != added.end();
  if (same == added.end())
    same = std::find_if(added.begin(), added.end(),
                        [&](const NewMember& file) { return holdsFileNamed(member, file.original); });
  return same == added.end() ? nullptr : &*same;
}

}  // namespace

int updateLibrary(const ScriptOptions& options, std::ostream& out, std::ostream& err) {
  Report report(options, out, err);
  LibraryPlace place;
  OldLibrary old;
  int status = kExitGood;
  if (!prepare(options, err, place, old, report, status)) return status;
  std::vector<NewMember> added;
  if (!readNewMembers(options, place, old, added, report)) return kExitFailed;

  // Each file takes the place of the first old member that holds it; any
  // later one goes, so that the library holds the file once.
  std::vector<Planned> plan;
  Counts counts;
  std::vector<std::string> lines;
  for (const MemberView& member : old.members) {
    bool byDirectoryName = false;
    NewMember* file = replacing(member, added, byDirectoryName);
    if (file == nullptr) {
      plan.push_back({&member, nullptr});
      lines.push_back(oldLine("kept", member));
      ++counts.kept;
    } else if (!file->placed) {
      file->placed = true;
      plan.push_back({nullptr, file});
      const std::string name = oldName(member);
      lines.push_back(fileLine("replaced", *file) +
                      (ascii::upper(name) == file->shown ? "" : ", in place of " + shownText(name)));
      ++counts.replaced;
    } else {
      lines.push_back(memberLine("deleted", oldName(member), member.member.storedBytes,
                                 byDirectoryName ? "(a second member of the name " + shownText(file->shown) + ")"
                                                 : "(a second member holding " + shownText(file->original) + ")"));
      ++counts.deleted;
    }
  }
  for (const NewMember& file : added) {
    if (file.placed) continue;
    plan.push_back({nullptr, &file});
    lines.push_back(fileLine("added", file));
    ++counts.added;
  }
  return finish(options, place, old, plan, counts, lines, report);
}

int removeMembers(const ScriptOptions& options, std::ostream& out, std::ostream& err) {
  Report report(options, out, err);
  LibraryPlace place;
  OldLibrary old;
  int status = kExitGood;
  if (!prepare(options, err, place, old, report, status)) return status;
  if (!old.archive) {
    err << kProgram << ": " << shownText(options.library) << ": " << std::strerror(ENOENT) << "\n";
    return kExitUsage;
  }
  // The members the patterns select, found as every mode finds them.
  std::vector<bool> selected(old.members.size(), false);
  ScriptRun run(options, *old.archive, out, err);
  std::size_t at = 0;
  run.forEachSelected([&](const MemberView& view) {
    while (at < old.members.size() && old.members[at].member.slot != view.member.slot) ++at;
    if (at < old.members.size()) selected[at] = true;
  });
  const bool unmatched = run.exitStatus() != kExitGood;
  if (std::find(selected.begin(), selected.end(), true) == selected.end()) return kExitFailed;

  std::vector<Planned> plan;
  Counts counts;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < old.members.size(); ++i) {
    const MemberView& member = old.members[i];
    if (selected[i]) {
      lines.push_back(oldLine("deleted", member));
      ++counts.deleted;
    } else {
      plan.push_back({&member, nullptr});
      lines.push_back(oldLine("kept", member));
      ++counts.kept;
    }
  }
  const int written = finish(options, place, old, plan, counts, lines, report);
  return written == kExitGood && unmatched ? kExitFailed : written;
}

}  // namespace zobrix::cli
