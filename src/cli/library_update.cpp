// -u and --delete, from their operands to their last message. The old
// library's members that stay are copied record for record with their
// entries (dates, CRCs and all, damaged or not); files are added under
// CP/M names, squeezed, crunched or CrLZH-packed on request where that makes
// them smaller. The whole new library is made in memory (a library is at
// most 65,535 records), written to a temporary file beside the old one,
// read back and checked, and only then renamed over it.
#include "cli/library_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cli/archive.h"
#include "cli/careful_files.h"
#include "cli/entry_dates.h"
#include "cli/extent_reader.h"
#include "cli/file_names.h"
#include "cli/interrupt_cleanup.h"
#include "cli/member_reading.h"
#include "cli/member_report.h"
#include "cli/script_run.h"
#include "cli/text_columns.h"
#include "codec/crlzh_encoder.h"
#include "codec/crunch_encoder.h"
#include "codec/squeeze_encoder.h"
#include "library/library_image.h"
#include "library/member_name.h"
#include "platform/ascii.h"
#include "platform/exit_status.h"

namespace zobrix::cli {

namespace {

constexpr const char* kProgram = "zobrix";
constexpr mode_t kNewLibraryMode = 0666;  // less the umask, for a library made anew
constexpr std::uint64_t kLargestMember = std::uint64_t{kMaxLibraryRecords} * kRecordSize;

// Messages as every script mode gives them, and the mode's lines.
class Report {
 public:
  Report(const ScriptOptions& options, const std::string& library, std::ostream& out, std::ostream& err)
      : options_(options), library_(shownText(library)), out_(out), err_(err) {}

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
  bool failed() const { return failed_; }
  int status() const { return failed_ ? kExitFailed : kExitGood; }

 private:
  const ScriptOptions& options_;
  std::string library_;
  std::ostream& out_;
  std::ostream& err_;
  bool failed_ = false;
};

// Where the library is: a symbolic link is followed to the file it names,
// which is the one replaced (the link stays as it is).
struct Target {
  std::string path;    // where to open it: as given, or the file a link names
  std::string folder;  // "." or the folder's path
  std::string name;    // the library's name in it
  FileHandle folderFd;
  bool exists = false;
  struct stat status {};  // the old library's, when it exists
};

bool locate(const std::string& path, Target& target, std::string& failure) {
  std::string resolved = path;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) {
      failure = path + ": a symbolic link to nothing that can be updated: " + std::strerror(errno);
      return false;
    }
    resolved = real;
  }
  target.path = resolved;
  std::size_t slash = resolved.rfind('/');
  target.folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : resolved.substr(0, slash));
  target.name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  target.folderFd = FileHandle(open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (target.folderFd.get() < 0) {
    failure = path + ": " + std::strerror(errno);
    return false;
  }
  if (fstatat(target.folderFd.get(), target.name.c_str(), &target.status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(target.status.st_mode)) {
      failure = path + ": not a regular file";
      return false;
    }
    target.exists = true;
  } else if (errno != ENOENT) {
    failure = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A member of the old library that may be kept: its entry, and its records
// as they stand in the file.
struct OldMember {
  DirectoryEntry entry;
  std::string name;  // its directory name, for messages
  std::uint32_t slot = 0;
  std::vector<std::uint8_t> records;
};

// The old library: recognised as an LBR library, and every active member's
// records read.
struct OldLibrary {
  std::unique_ptr<Archive> archive;
  DirectoryEntry entry0;
  std::vector<OldMember> members;
};

bool readOld(const std::string& path, OldLibrary& old, Report& report, std::string& failure) {
  OpenedArchive opened = openArchive(path);
  if (opened.status != OpenStatus::ok) {
    failure = opened.message;
    return false;
  }
  if (opened.archive->format() != ArchiveFormat::lbr) {
    failure = path + ": not an LBR library (" + std::string(formatName(opened.archive->format())) +
              "); only libraries are updated";
    return false;
  }
  old.archive = std::move(opened.archive);
  const ArchiveFile& file = old.archive->file();
  std::uint8_t entry0[kEntrySize] = {};
  readExactly(file.fd(), entry0, kEntrySize, 0);
  old.entry0 = decodeEntry(entry0);
  bool whole = true;
  for (std::size_t i = 0; i < old.archive->memberCount(); ++i) {
    ArchiveMember member = old.archive->member(i);
    OldMember kept{member.entry, member.name, member.slot, std::vector<std::uint8_t>(member.extentBytes)};
    if (!kept.records.empty() && !readExactly(file.fd(), kept.records.data(), kept.records.size(), member.offset)) {
      report.fail(shownName(member.name, member.slot),
                  "its records run past the end of the library, so it cannot be copied; nothing is written");
      whole = false;
    }
    old.members.push_back(std::move(kept));
  }
  return whole;
}

// The 11 bytes of a member's name, bit 7 cleared and folded to upper case,
// as two members are compared.
std::string nameKey(const std::array<std::uint8_t, 8>& name, const std::array<std::uint8_t, 3>& extension) {
  std::string key;
  for (std::uint8_t c : name) key += ascii::upper(static_cast<char>(ascii::sevenBit(c)));
  for (std::uint8_t c : extension) key += ascii::upper(static_cast<char>(ascii::sevenBit(c)));
  return key;
}

std::string nameText(const std::array<std::uint8_t, 8>& name, const std::array<std::uint8_t, 3>& extension) {
  DirectoryEntry entry;
  entry.name = name;
  entry.extension = extension;
  return directoryName(entry);
}

// A file to add, as the library will hold it.
struct NewMember {
  std::string operand;  // as given
  std::string path;     // the file
  MemberName name;      // the member's name
  std::string shown;    // NAME.EXT
  std::vector<std::uint8_t> bytes;  // as stored: the file, or it packed
  std::uint64_t fileBytes = 0;
  std::string method = "stored";
  EntryDates dates;
  bool used = false;  // replaced an old member
};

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
  std::vector<std::uint8_t> (*pack)(std::span<const std::uint8_t>, std::string_view);
  std::uint8_t letter;
  const char* method;
};

std::vector<std::uint8_t> crlzh(std::span<const std::uint8_t> data, std::string_view name) {
  return codec::crlzhFile(data, name);
}

Packing packingOf(Compression compression) {
  switch (compression) {
    case Compression::squeeze: return {codec::squeezeFile, 'Q', "squeezed"};
    case Compression::crunch: return {codec::crunchFile, 'Z', "crunched-2"};
    case Compression::crlzh: return {crlzh, 'Y', "crlzh-2"};
    case Compression::none: break;
  }
  return {nullptr, 0, "stored"};
}

bool readWhole(const std::string& path, std::vector<std::uint8_t>& bytes, struct stat& status, std::string& why) {
  FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0 || fstat(file.get(), &status) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    why = "not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(status.st_size) > kLargestMember) {
    why = "larger than a library can hold";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(status.st_size));
  if (!bytes.empty() && !readExactly(file.get(), bytes.data(), bytes.size(), 0)) {
    why = errno != 0 ? std::strerror(errno) : "it changed while it was read";
    return false;
  }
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

// Each FILE operand read and named; false (every refusal reported) when any
// cannot be added: nothing is then written.
bool readNewMembers(const ScriptOptions& options, const Target& target, std::vector<NewMember>& added,
                    Report& report) {
  bool good = true;
  for (const std::string& operand : options.members) {
    NewMember member;
    member.operand = operand;
    member.path = operand;
    std::string explicitName;
    std::size_t equals = operand.find('=');
    if (equals != std::string::npos && operand.substr(0, equals).find('/') == std::string::npos) {
      explicitName = operand.substr(0, equals);
      member.path = operand.substr(equals + 1);
    }
    std::string shownOperand = shownText(operand);
    struct stat status {};
    std::string why;
    if (!readWhole(member.path, member.bytes, status, why)) {
      report.fail(shownOperand, why + "; nothing is written");
      good = false;
      continue;
    }
    if (target.exists && FileIdentity::of(target.status).is(status)) {
      report.fail(shownOperand, "is the library itself; nothing is written");
      good = false;
      continue;
    }
    std::size_t slash = member.path.rfind('/');
    std::string base = explicitName.empty() ? member.path.substr(slash == std::string::npos ? 0 : slash + 1)
                                            : explicitName;
    member.name = memberName(base);
    if (!member.name.fits()) {
      report.fail(shownOperand, "its name " + nameRuleText(member.name) +
                                    " (NAME.EXT=FILE gives it another); nothing is written");
      good = false;
      continue;
    }
    member.fileBytes = member.bytes.size();
    member.dates = datesOf(status.st_mtime);
    Packing packing = packingOf(options.compression);
    if (packing.pack != nullptr) {
      std::string original = nameText(member.name.name, member.name.extension);
      std::vector<std::uint8_t> packed = packing.pack(member.bytes, original);
      // A file that would not get smaller is stored as it is.
      if (packed.size() < member.bytes.size()) {
        member.bytes = std::move(packed);
        member.method = packing.method;
        packedName(member.name, packing.letter);
      }
    }
    member.shown = nameText(member.name.name, member.name.extension);
    added.push_back(std::move(member));
  }
  // Two files of one name would leave only one of them.
  for (std::size_t i = 0; i < added.size(); ++i) {
    for (std::size_t j = i + 1; j < added.size(); ++j) {
      if (nameKey(added[i].name.name, added[i].name.extension) != nameKey(added[j].name.name, added[j].name.extension))
        continue;
      report.fail(shownText(added[j].operand), "would be " + shownText(added[j].shown) + ", as " +
                                                   shownText(added[i].operand) + " is; nothing is written");
      good = false;
    }
  }
  return good;
}

std::string refusalText(const LibraryImage& image, const ScriptOptions& options) {
  switch (image.refusal) {
    case ImageRefusal::none: return "";
    case ImageRefusal::badName: return "a member's name " + nameRuleText(image.name);
    case ImageRefusal::recordsMismatch: return "a member's records are not as long as its entry says";
    case ImageRefusal::tooManyMembers:
      return "its members do not fit in the " + std::to_string(options.slots) + " slots --slots asks for";
    case ImageRefusal::tooManySlots: return "a directory of " + std::to_string(image.slots) + " slots is more than any";
    case ImageRefusal::tooManyRecords:
      return "it would take " + std::to_string(image.records) + " records, more than the " +
             std::to_string(kMaxLibraryRecords) + " a library can hold";
  }
  return "";
}

// Whether the file just written reads back as the library meant: the same
// bytes, recognised as a library with a good directory CRC, every member
// added passing -t's checks, every member copied holding its old records.
bool readsBack(const std::string& path, const LibraryImage& image, const std::vector<ImageMember>& members,
               std::string& why) {
  OpenedArchive opened = openArchive(path);
  if (opened.status != OpenStatus::ok || opened.archive->format() != ArchiveFormat::lbr) {
    why = "it is not read as a library";
    return false;
  }
  const Archive& archive = *opened.archive;
  const ArchiveFile& file = archive.file();
  std::vector<std::uint8_t> written(static_cast<std::size_t>(file.size));
  if (file.size != image.bytes.size() || !readExactly(file.fd(), written.data(), written.size(), 0) ||
      written != image.bytes) {
    why = "its bytes are not those written";
    return false;
  }
  if (directoryVerdict(archive) != CrcVerdict::ok || archive.memberCount() != members.size()) {
    why = "its directory does not read back as written";
    return false;
  }
  MemberReading reading(archive);
  for (std::size_t i = 0; i < members.size(); ++i) {
    ArchiveMember member = archive.member(i);
    if (members[i].kind == ImageMember::Kind::copied) {
      std::span<const std::uint8_t> at(written.data() + member.offset, member.extentBytes);
      if (!std::equal(at.begin(), at.end(), members[i].bytes.begin(), members[i].bytes.end())) {
        why = shownText(member.name) + " does not hold its old records";
        return false;
      }
      continue;
    }
    MemberCheck check = reading.check(reading.view(member), Reading::decoded, nullptr);
    if (!isGood(check.result)) {
      why = shownText(member.name) + " does not test good: " + check.detail;
      return false;
    }
  }
  return true;
}

// The old library's mode, and its owner and group where the system lets
// us give them (only the group, or neither, for a user who is not root).
void keepModeAndOwner(int fd, const struct stat& old) {
  fchmod(fd, old.st_mode & 07777);
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
  [[maybe_unused]] int groupOnly = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// Writes the image beside the old library, checks it, and puts it in the
// old one's place (with its mode, and its owner where that is allowed).
bool install(const Target& target, const LibraryImage& image, const std::vector<ImageMember>& members,
             Report& report) {
  InterruptCleanup cleanup;
  std::mt19937 random(std::random_device{}());
  const int folder = target.folderFd.get();
  TemporaryFile temporary = createTemporary(folder, target.exists ? 0600 : kNewLibraryMode, random);
  if (temporary.fd < 0) {
    report.failLibrary(std::string("cannot make the new library beside it: ") + std::strerror(errno));
    return false;
  }
  auto abandon = [&](const std::string& why) {
    close(temporary.fd);
    removeTemporary(folder, temporary.name);
    report.failLibrary(why + "; the library is left as it was");
    return false;
  };
  const std::uint8_t* next = image.bytes.data();
  std::size_t left = image.bytes.size();
  while (left > 0) {
    ssize_t put = write(temporary.fd, next, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return abandon(std::string("the new library cannot be written: ") + std::strerror(put < 0 ? errno : EIO));
    next += put;
    left -= static_cast<std::size_t>(put);
  }
  if (fsync(temporary.fd) != 0) return abandon(std::string("the new library cannot be written: ") + std::strerror(errno));
  if (target.exists) keepModeAndOwner(temporary.fd, target.status);
  std::string why;
  if (!readsBack(target.folder + "/" + temporary.name, image, members, why))
    return abandon("the new library did not read back as written (" + why + ")");
  if (close(temporary.fd) != 0) {
    temporary.fd = -1;
    removeTemporary(folder, temporary.name);
    report.failLibrary(std::string("the new library cannot be written: ") + std::strerror(errno) +
                       "; the library is left as it was");
    return false;
  }
  if (!placeTemporary(folder, temporary.name, target.name, target.exists)) {
    int error = errno;
    removeTemporary(folder, temporary.name);
    report.failLibrary(std::string("the new library cannot take its place: ") + std::strerror(error) +
                       "; the library is left as it was");
    return false;
  }
  fsync(folder);
  return true;
}

std::string memberLine(const char* action, const std::string& name, std::uint64_t bytes, const std::string& what) {
  return padded(action, 9) + padded(shownText(name), 12) + " " + rightAligned(std::to_string(bytes), 9) +
         (what.empty() ? "" : "  " + what);
}

std::uint64_t storedBytes(const DirectoryEntry& entry) {
  const bool padded = entry.length > 0 && entry.padCount >= 1 && entry.padCount <= kMaxPadCount;
  return std::uint64_t{entry.length} * kRecordSize - (padded ? entry.padCount : 0);
}

struct Counts {
  std::size_t added = 0, replaced = 0, kept = 0, deleted = 0;
};

// Builds, writes and reports: the last steps both modes share. The lines
// tell what was done, so they come only once it is.
int finish(const ScriptOptions& options, const Target& target, const OldLibrary& old,
           const std::vector<ImageMember>& members, const Counts& counts, const std::vector<std::string>& lines,
           Report& report) {
  ImageLayout layout;
  layout.slots = options.slots;
  const std::optional<EntryWords> now = entryWords(std::time(nullptr));
  if (now) {
    layout.libraryDates.changedDate = now->day;
    layout.libraryDates.changedTime = now->time;
  }
  if (old.archive && old.entry0.createdDate != 0) {
    layout.libraryDates.createdDate = old.entry0.createdDate;
    layout.libraryDates.createdTime = old.entry0.createdTime;
  } else {
    layout.libraryDates.createdDate = layout.libraryDates.changedDate;
    layout.libraryDates.createdTime = layout.libraryDates.changedTime;
  }
  LibraryImage image = buildLibraryImage(members, layout);
  if (!image.written()) {
    report.failLibrary("not written: " + refusalText(image, options) + "; the library is left as it was");
    return kExitFailed;
  }
  if (!install(target, image, members, report)) return kExitFailed;
  for (const std::string& line : lines) report.line(line);
  const std::uint64_t used = 1 + members.size();
  report.line(std::to_string(counts.added + counts.replaced + counts.kept + counts.deleted) + " members: " +
              std::to_string(counts.added) + " added, " + std::to_string(counts.replaced) + " replaced, " +
              std::to_string(counts.kept) + " kept, " + std::to_string(counts.deleted) + " deleted; " +
              std::to_string(image.slots) + " slots, " + std::to_string(image.slots - used) + " free");
  return report.status();
}

bool prepare(const ScriptOptions& options, std::ostream& err, Target& target, OldLibrary& old, Report& report,
             int& status) {
  std::string failure;
  if (options.library == "-") {
    err << kProgram << ": -: a library to update must be a file, not standard input\n";
    status = kExitUsage;
    return false;
  }
  if (!locate(options.library, target, failure)) {
    err << kProgram << ": " << shownText(failure) << "\n";
    status = kExitUsage;
    return false;
  }
  if (!target.exists) return true;
  bool whole = readOld(target.path, old, report, failure);
  if (!old.archive) {
    err << kProgram << ": " << shownText(failure) << "\n";
    status = kExitUsage;
    return false;
  }
  status = kExitFailed;
  return whole;
}

}  // namespace

int updateLibrary(const ScriptOptions& options, std::ostream& out, std::ostream& err) {
  Report report(options, options.library, out, err);
  Target target;
  OldLibrary old;
  int status = kExitGood;
  if (!prepare(options, err, target, old, report, status)) return status;
  std::vector<NewMember> added;
  if (!readNewMembers(options, target, added, report)) return kExitFailed;

  std::vector<ImageMember> members;
  Counts counts;
  std::vector<std::string> lines;
  for (const OldMember& kept : old.members) {
    const std::string key = nameKey(kept.entry.name, kept.entry.extension);
    auto same = std::find_if(added.begin(), added.end(), [&](const NewMember& member) {
      return !member.used && nameKey(member.name.name, member.name.extension) == key;
    });
    if (same == added.end()) {
      members.push_back(copiedMember(kept.entry, kept.records));
      lines.push_back(memberLine("kept", kept.name, storedBytes(kept.entry), ""));
      ++counts.kept;
      continue;
    }
    same->used = true;
    members.push_back(packedMember(same->shown, same->bytes, same->dates));
    lines.push_back(memberLine("replaced", same->shown, same->bytes.size(), same->method + " (" + shownText(same->path) + ")"));
    ++counts.replaced;
  }
  for (const NewMember& member : added) {
    if (member.used) continue;
    members.push_back(packedMember(member.shown, member.bytes, member.dates));
    lines.push_back(memberLine("added", member.shown, member.bytes.size(), member.method + " (" + shownText(member.path) + ")"));
    ++counts.added;
  }
  return finish(options, target, old, members, counts, lines, report);
}

int removeMembers(const ScriptOptions& options, std::ostream& out, std::ostream& err) {
  Report report(options, options.library, out, err);
  Target target;
  OldLibrary old;
  int status = kExitGood;
  if (!prepare(options, err, target, old, report, status)) return status;
  if (!old.archive) {
    err << kProgram << ": " << shownText(options.library) << ": " << std::strerror(ENOENT) << "\n";
    return kExitUsage;
  }
  // The members the patterns select, found as every mode finds them.
  std::vector<bool> selected(old.members.size(), false);
  ScriptRun run(options, *old.archive, out, err);
  {
    std::size_t at = 0;
    run.forEachSelected([&](const MemberView& view) {
      while (at < old.members.size() && old.members[at].slot != view.member.slot) ++at;
      if (at < old.members.size()) selected[at] = true;
    });
  }
  bool failed = run.exitStatus() != kExitGood;
  if (std::find(selected.begin(), selected.end(), true) == selected.end()) return kExitFailed;

  std::vector<ImageMember> members;
  Counts counts;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < old.members.size(); ++i) {
    const OldMember& member = old.members[i];
    if (selected[i]) {
      lines.push_back(padded("deleted", 9) + shownName(member.name, member.slot));
      ++counts.deleted;
    } else {
      members.push_back(copiedMember(member.entry, member.records));
      lines.push_back(memberLine("kept", member.name, storedBytes(member.entry), ""));
      ++counts.kept;
    }
  }
  int written = finish(options, target, old, members, counts, lines, report);
  return written == kExitGood && failed ? kExitFailed : written;
}

}  // namespace zobrix::cli
