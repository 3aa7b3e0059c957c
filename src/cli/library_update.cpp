// -u and --delete, from their operands to their last message. The old
// library's members that stay are copied record for record with their
// entries (dates, CRCs and all, damaged or not); files are added under
// CP/M names, squeezed, crunched or CrLZH-packed on request where that makes
// them smaller. The whole new library is made in memory (a library is at
// most 65,535 records) and put in the old one's place by installLibrary.
#include "cli/library_update.h"

#include <fcntl.h>
#include <sys/stat.h>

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
#include "cli/library_install.h"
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

namespace zobrix::cli {

namespace {

// No file larger than a library, before any packing: it is read whole.
constexpr std::uint64_t kLargestFile = std::uint64_t{kMaxLibraryRecords} * kRecordSize;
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

// The old library, when there is one: its entry 0 and its active members,
// whose records are read only once they are known to stay.
struct OldLibrary {
  std::unique_ptr<Archive> archive;  // null when the library is made anew
  DirectoryEntry entry0;
  std::vector<ArchiveMember> members;  // in directory order
};

// A file to add, as the library will hold it.
struct NewMember {
  std::string operand;               // as given
  std::string path;                  // the file
  MemberName name;                   // the member's name
  std::string shown;                 // NAME.EXT
  std::string original;              // NAME.EXT before -z renamed it: the name a packed file's header holds
  std::vector<std::uint8_t> file;    // the file's bytes
  std::vector<std::uint8_t> packed;  // squeezed, crunched or packed; empty when it is stored as it is
  std::string_view method = codec::methodName(codec::Method::stored);  // as -l names it
  EntryDates dates;
  bool placed = false;  // it has taken the place of an old member of its name

  const std::vector<std::uint8_t>& stored() const { return packed.empty() ? file : packed; }
};

// One member of the new library: a copy of an old one, or a file.
struct Planned {
  const ArchiveMember* old = nullptr;  // the member copied
  const NewMember* file = nullptr;     // else the file added
};

// What was done, for the summary.
struct Counts {
  std::size_t added = 0;
  std::size_t replaced = 0;  // old members a file took the place of
  std::size_t kept = 0;
  std::size_t deleted = 0;   // by a pattern, or a second old member of a file's name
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

// The file's bytes and modification time; false with `why` when it is not
// a regular file that can be read, is the library itself, or is larger than
// a library. It is opened without waiting, so that a FIFO cannot hold the
// run up before it is refused.
bool readFile(const std::string& path, const LibraryPlace& place, NewMember& member, std::time_t& modified,
              std::string& why) {
  FileHandle file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0 || fstat(file.get(), &status) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    why = "not a regular file";
    return false;
  }
  if (place.exists && FileIdentity::of(place.status).is(status)) {
    why = "is the library itself";
    return false;
  }
  if (static_cast<std::uint64_t>(status.st_size) > kLargestFile) {
    why = "larger than a library can hold";
    return false;
  }
  member.file.resize(static_cast<std::size_t>(status.st_size));
  errno = 0;
  if (!member.file.empty() && !readExactly(file.get(), member.file.data(), member.file.size(), 0)) {
    why = errno != 0 ? std::strerror(errno) : "it grew shorter while it was read";
    return false;
  }
  modified = status.st_mtime;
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

// One FILE operand read and named, packed where asked and where that makes
// it smaller; false (the refusal reported) when it cannot be added.
bool readNewMember(const ScriptOptions& options, const LibraryPlace& place, const std::string& operand,
                   NewMember& member, Report& report) {
  member.operand = operand;
  member.path = operand;
  const std::string shownOperand = shownText(operand);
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
    report.fail(shownOperand, "its name does not fit CP/M: " + nameRuleText(member.name) +
                                  (explicitName ? "" : " (NAME.EXT=FILE gives it another)") + "; nothing is written");
    return false;
  }
  std::string why;
  std::time_t modified = 0;
  if (!readFile(member.path, place, member, modified, why)) {
    report.fail(shownOperand, why + "; nothing is written");
    return false;
  }
  member.dates = datesOf(modified);
  member.original = nameText(member.name);
  const Packing packing = packingOf(options.compression);
  if (packing.pack != nullptr) {
    std::vector<std::uint8_t> packed = packing.pack(member.file, member.original);
    // A file that would not get smaller is stored as it is.
    if (packed.size() < member.file.size()) {
      member.packed = std::move(packed);
      member.method = codec::methodName(packing.method);
      packedName(member.name, packing.letter);
    }
  }
  member.shown = nameText(member.name);
  return true;
}

// Every FILE operand; false (every refusal reported) when any cannot be
// added: nothing is then written.
bool readNewMembers(const ScriptOptions& options, const LibraryPlace& place, std::vector<NewMember>& added,
                    Report& report) {
  bool good = true;
  added.reserve(options.members.size());
  for (const std::string& operand : options.members) {
    NewMember member;
    if (!readNewMember(options, place, operand, member, report)) {
      good = false;
      continue;
    }
    added.push_back(std::move(member));
  }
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
  return memberLine(action, file.shown, file.stored().size(), std::string(file.method) + " (" + shownText(file.path) + ")");
}

std::string oldLine(const char* action, const ArchiveMember& member) {
  return memberLine(action, shownName(member.name, member.slot), member.storedBytes, "");
}

// What the plan would take, counted before the old records are read: no
// more of them is read than a library can hold.
LibraryImage refusalBeforeReading(const std::vector<Planned>& plan, const ScriptOptions& options) {
  LibraryImage image;
  image.slots = imageSlots(plan.size(), options.slots);
  image.records = image.slots / kEntriesPerRecord;
  for (const Planned& member : plan)
    image.records += member.old != nullptr ? member.old->entry.length : recordsHolding(member.file->stored().size());
  if (image.records > kMaxLibraryRecords) image.refusal = ImageRefusal::tooManyRecords;
  return image;
}

// The old records of every member copied; false (each failure reported)
// when one cannot be read whole, as from a library cut short.
bool readKeptRecords(const OldLibrary& old, const std::vector<Planned>& plan,
                     std::vector<std::vector<std::uint8_t>>& records, Report& report) {
  bool whole = true;
  records.resize(plan.size());
  const int fd = old.archive ? old.archive->file().fd() : -1;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const ArchiveMember* member = plan[i].old;
    if (member == nullptr) continue;
    records[i].resize(static_cast<std::size_t>(member->extentBytes));
    if (!records[i].empty() && !readExactly(fd, records[i].data(), records[i].size(), member->offset)) {
      report.fail(shownName(member->name, member->slot),
                  "its records run past the end of the library, so it cannot be kept; nothing is written");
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

// Builds, writes and reports: the last steps both modes share. The lines
// tell what was done, so they come only once it is.
int finish(const ScriptOptions& options, const LibraryPlace& place, const OldLibrary& old,
           const std::vector<Planned>& plan, const Counts& counts, const std::vector<std::string>& lines,
           Report& report) {
  const LibraryImage tooLarge = refusalBeforeReading(plan, options);
  if (!tooLarge.written()) {
    report.failLibrary("not written: " + refusalText(tooLarge, plan.size(), options) + "; the library is left as it was");
    return kExitFailed;
  }
  std::vector<std::vector<std::uint8_t>> records;
  if (!readKeptRecords(old, plan, records, report)) return kExitFailed;

  std::vector<ImageMember> members;
  std::vector<ExpectedMember> expected;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (const ArchiveMember* kept = plan[i].old) {
      members.push_back(copiedMember(kept->entry, records[i]));
      expected.push_back({ExpectedMember::Kind::copied, records[i], {}});
      continue;
    }
    const NewMember& file = *plan[i].file;
    members.push_back(packedMember(file.shown, file.stored(), file.dates));
    expected.push_back(file.packed.empty() ? ExpectedMember{ExpectedMember::Kind::stored, file.file, {}}
                                           : ExpectedMember{ExpectedMember::Kind::packed, file.file, file.original});
  }
  const LibraryImage image = buildLibraryImage(members, {libraryDates(old), options.slots});
  if (!image.written()) {
    report.failLibrary("not written: " + refusalText(image, plan.size(), options) + "; the library is left as it was");
    return kExitFailed;
  }
  std::string failure;
  if (!installLibrary(place, image, expected, failure)) {
    report.failLibrary(failure + "; the library is left as it was");
    return kExitFailed;
  }
  for (const std::string& line : lines) report.line(line);
  report.line(summary(counts) + "; " + std::to_string(image.slots) + " slots, " +
              std::to_string(image.slots - 1 - plan.size()) + " free");
  return report.status();
}

// The library's place and, when it exists, its members. False, with the
// status to end with (a message given), when it cannot be made or changed.
bool prepare(const ScriptOptions& options, std::ostream& err, LibraryPlace& place, OldLibrary& old, Report& report,
             int& status) {
  status = kExitUsage;
  std::string failure;
  if (options.library == "-") {
    err << kProgram << ": -: a library to update must be a file, not standard input\n";
    return false;
  }
  if (!locateLibrary(options.library, place, failure)) {
    err << kProgram << ": " << shownText(failure) << "\n";
    return false;
  }
  if (!place.exists) return true;
  // By the name given, which a link leads to the file located, so that
  // messages name the library as given.
  OpenedArchive opened = openArchive(options.library);
  if (opened.status != OpenStatus::ok) {
    err << kProgram << ": " << shownText(opened.message) << "\n";
    return false;
  }
  if (!opened.archive->file().identity.is(place.status)) {
    err << kProgram << ": " << shownText(options.library) << ": was replaced while it was opened; left as it is\n";
    return false;
  }
  if (opened.archive->format() != ArchiveFormat::lbr) {
    err << kProgram << ": " << shownText(options.library) << ": not an LBR library ("
        << formatName(opened.archive->format()) << "); only libraries are updated\n";
    return false;
  }
  old.archive = std::move(opened.archive);
  const ArchiveFile& file = old.archive->file();
  std::uint8_t entry0[kEntrySize] = {};
  readExactly(file.fd(), entry0, kEntrySize, 0);
  old.entry0 = decodeEntry(entry0);
  for (std::size_t i = 0; i < old.archive->memberCount(); ++i) old.members.push_back(old.archive->member(i));
  // The new directory gets a CRC of its own, so a damaged one is said once here.
  if (directoryVerdict(*old.archive) == CrcVerdict::bad)
    report.failLibrary("directory CRC does not match: names, places or dates may be wrong; its members are kept "
                       "as their entries say");
  status = kExitGood;
  return true;
}

}  // namespace

int updateLibrary(const ScriptOptions& options, std::ostream& out, std::ostream& err) {
  Report report(options, out, err);
  LibraryPlace place;
  OldLibrary old;
  int status = kExitGood;
  if (!prepare(options, err, place, old, report, status)) return status;
  std::vector<NewMember> added;
  if (!readNewMembers(options, place, added, report)) return kExitFailed;

  // Each file takes the place of the first old member of its name; any
  // later one of that name goes, so that the library holds the name once.
  std::vector<Planned> plan;
  Counts counts;
  std::vector<std::string> lines;
  for (const ArchiveMember& member : old.members) {
    const std::string key = nameKey(member.entry.name, member.entry.extension);
    auto same = std::find_if(added.begin(), added.end(), [&](const NewMember& file) { return nameKey(file.name) == key; });
    if (same == added.end()) {
      plan.push_back({&member, nullptr});
      lines.push_back(oldLine("kept", member));
      ++counts.kept;
    } else if (!same->placed) {
      same->placed = true;
      plan.push_back({nullptr, &*same});
      lines.push_back(fileLine("replaced", *same));
      ++counts.replaced;
    } else {
      lines.push_back(memberLine("deleted", shownName(member.name, member.slot), member.storedBytes,
                                 "(a second member of the name " + shownText(same->shown) + ")"));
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
    while (at < old.members.size() && old.members[at].slot != view.member.slot) ++at;
    if (at < old.members.size()) selected[at] = true;
  });
  const bool unmatched = run.exitStatus() != kExitGood;
  if (std::find(selected.begin(), selected.end(), true) == selected.end()) return kExitFailed;

  std::vector<Planned> plan;
  Counts counts;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < old.members.size(); ++i) {
    const ArchiveMember& member = old.members[i];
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
