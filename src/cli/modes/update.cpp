// -u, from its operands to its last message: files added under CP/M
// names, squeezed, crunched or CrLZH-packed on request where that makes
// them smaller, each in place of the first old member that holds a file of
// its name; the old members that stay copied record for record with their
// entries (dates, CRCs and all, damaged or not). What is held is what the
// new library needs: a file packed smaller is kept only packed, and the
// files stop being read as soon as they pass what a library can hold.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/file_names.h"
#include "cli/library_writing/library_change.h"
#include "cli/modes/modes.h"
#include "codec/crlzh_encoder.h"
#include "codec/crunch_encoder.h"
#include "codec/squeeze_encoder.h"
#include "lbr/entry_dates.h"
#include "lbr/library_image.h"
#include "lbr/member_name.h"
#include "platform/ascii.h"
#include "platform/io.h"
#include "platform/sha256.h"

namespace zobrix::cli {

namespace {

constexpr std::uint64_t kLibraryBytes = std::uint64_t{kMaxLibraryRecords} * kRecordSize;
// No file larger than a library, before any packing: it is read whole to be packed.
constexpr std::uint64_t kLargestFile = kLibraryBytes;
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr char kExplicitName = '=';  // NAME.EXT=FILE

// A FILE operand, and the file as the library will hold it (its shown
// name, NAME.EXT, is the packed one once -z has renamed it; its original,
// the name before).
struct NewMember : AddedFile {
  std::string operand;      // as given
  std::string path;         // the file
  MemberName name;          // the member's name
  std::string packedShown;  // under -z, the name it takes if packing makes it smaller
  std::string_view method = codec::methodName(codec::Method::stored);  // as -l names it
  bool placed = false;      // it has taken the place of an old member

  bool named() const { return name.fits(); }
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
    const io::Transfer got = io::readAll(file.get(), bytes.data() + at, want);
    bytes.resize(at + got.bytes);
    if (got.error != 0) {
      why = std::strerror(got.error);
      return false;
    }
    if (bytes.size() > kLargestFile) {
      why = "larger than a library can hold";
      return false;
    }
    if (got.bytes < want) break;  // the end of the file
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
bool nameNewMember(LibraryChange& change, const std::string& operand, NewMember& member) {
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
    change.fail(shownText(operand), "its name does not fit CP/M: " + nameRuleText(member.name) +
                                        (explicitName ? "" : " (NAME.EXT=FILE gives it another)") +
                                        "; nothing is written");
    return false;
  }
  member.original = member.shown = directoryName(member.name);
  const Packing packing = packingOf(change.options.compression);
  if (packing.pack != nullptr) {
    MemberName packed = member.name;
    packedName(packed, packing.letter);
    member.packedShown = directoryName(packed);
  }
  return true;
}

// One named file read, packed where asked and where that makes it
// smaller; false (the refusal reported) when it cannot be added.
bool readNewMember(LibraryChange& change, NewMember& member) {
  std::vector<std::uint8_t> file;
  std::string why;
  std::time_t modified = 0;
  if (!readFile(member.path, change.place, file, modified, why)) {
    change.fail(shownText(member.operand), why + "; nothing is written");
    return false;
  }
  member.dates = datesOf(modified);
  member.fileBytes = file.size();
  Sha256 digest;
  digest.update(file);
  member.digest = digest.final();
  const Packing packing = packingOf(change.options.compression);
  if (packing.pack != nullptr) {
    std::vector<std::uint8_t> packed = packing.pack(file, member.original);
    // A file that would not get smaller is stored as it is.
    if (packed.size() < file.size()) {
      member.stored = std::move(packed);
      member.packed = true;
      member.method = codec::methodName(packing.method);
      packedName(member.name, packing.letter);
      member.shown = directoryName(member.name);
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
    records += recordsOf(member);
  }
  const std::uint64_t slots = imageSlots(members, askedSlots != 0 ? askedSlots : static_cast<std::uint32_t>(old.slots));
  return records + slots / kEntriesPerRecord;
}

// Every FILE operand; false (every refusal reported) when any cannot be
// added: nothing is then written. Files stop being read as soon as those
// read, with what is sure to stay, pass what a library can hold, unless
// the last has been read: then the whole is counted exactly, before the
// old records are read.
bool readNewMembers(LibraryChange& change, std::vector<NewMember>& added) {
  const ScriptOptions& options = change.options;
  bool good = true;
  added.resize(options.members.size());
  for (std::size_t i = 0; i < added.size(); ++i) good = nameNewMember(change, options.members[i], added[i]) && good;
  std::uint64_t records = recordsSureToStay(change.old, added, options.slots);
  for (std::size_t i = 0; i < added.size(); ++i) {
    NewMember& member = added[i];
    if (!member.named()) continue;
    if (!readNewMember(change, member)) {
      good = false;
      continue;
    }
    records += recordsHolding(member.stored.size());
    if (records > kMaxLibraryRecords && i + 1 < added.size()) {
      change.failLibrary("not written: the files up to " + shownText(member.operand) + " already take it past the " +
                         std::to_string(kMaxLibraryRecords) + " records a library can hold; " +
                         (change.place.exists ? "the library is left as it was" : "no library was made"));
      return false;
    }
  }
  if (!good) return false;
  // Two files of one name would leave only one of them. Names are compared
  // as packing has made them, where two files may meet that did not before.
  for (std::size_t i = 0; i < added.size(); ++i) {
    for (std::size_t j = i + 1; j < added.size(); ++j) {
      if (!sameName(added[i].name, added[j].name)) continue;
      change.fail(shownText(added[j].operand), "would be " + shownText(added[j].shown) + ", as " +
                                                   shownText(added[i].operand) + " is; nothing is written");
      good = false;
    }
  }
  return good;
}

std::string fileLine(const char* action, const NewMember& file) {
  return memberLine(action, file.shown, file.stored.size(), std::string(file.method) + " (" + shownText(file.path) + ")");
}

// The file that takes an old member's place: one of the member's own
// directory name first, else one the member holds a file of the name of.
NewMember* replacing(const LbrLibrary& library, const MemberView& member, std::vector<NewMember>& added,
                     bool& byDirectoryName) {
  auto same = std::find_if(added.begin(), added.end(),
                           [&](const NewMember& file) { return library.isNamed(member.member, file.name); });
  byDirectoryName = same != added.end();
  if (same == added.end())
    same = std::find_if(added.begin(), added.end(),
                        [&](const NewMember& file) { return holdsFileNamed(member, file.original); });
  return same == added.end() ? nullptr : &*same;
}

}  // namespace

int updateLibrary(const ScriptOptions& options, std::ostream& out, std::ostream& err) {
  LibraryChange change(options, out, err);
  int status = kExitGood;
  if (!change.open(status)) return status;
  const OldLibrary& old = change.old;
  std::vector<NewMember> added;
  if (!readNewMembers(change, added)) return kExitFailed;

  // Each file takes the place of the first old member that holds it; any
  // later one goes, so that the library holds the file once.
  std::vector<Planned> plan;
  Counts counts;
  std::vector<std::string> lines;
  for (const MemberView& member : old.members) {
    bool byDirectoryName = false;
    NewMember* file = replacing(*old.archive, member, added, byDirectoryName);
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
  return change.finish(plan, counts, lines);
}

}  // namespace zobrix::cli
