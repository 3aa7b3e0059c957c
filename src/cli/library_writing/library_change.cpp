#include "cli/library_writing/library_change.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>
#include <span>

#include "cli/archive/file_names.h"
#include "cli/archive/member_reading.h"
#include "cli/report/member_report.h"
#include "cli/report/text_columns.h"
#include "cli/script_run.h"
#include "lbr/entry_dates.h"
#include "lbr/library_image.h"
#include "platform/program_name.h"

namespace zobrix::cli {

namespace {

// The most slots an old directory passes on: as many as the readers count.
constexpr std::uint64_t kMostKeptSlots = std::uint64_t{kMaxDirectoryRecords} * kEntriesPerRecord;

// Whether bytes look like a library and open as one through the LBR reader.
bool opensAsLibrary(ByteSource source) {
  std::string failure;
  return looksLikeLibrary(source) && openLbrLibrary(std::move(source), failure) != nullptr;
}

// Whether any FILE operand is itself a library: then the operands were
// most likely given the wrong way round. Only regular files are opened,
// so that a FIFO cannot hold the run up.
bool aFileIsALibrary(const ScriptOptions& options) {
  return std::any_of(options.members.begin(), options.members.end(), [](const std::string& operand) {
    struct stat status {};
    if (stat(operand.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    ByteSource source;
    std::string failure;
    return openByteSource(operand, source, failure) && opensAsLibrary(std::move(source));
  });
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
    image.records += member.old != nullptr ? recordsOf(*member.old) : recordsHolding(member.file->stored.size());
  if (image.records > kMaxLibraryRecords) image.refusal = ImageRefusal::tooManyRecords;
  return image;
}

EntryDates libraryDates(const OldLibrary& old) {
  EntryDates dates;
  if (const std::optional<EntryWords> now = entryWords(std::time(nullptr))) {
    dates.changedDate = now->day;
    dates.changedTime = now->time;
  }
  const EntryDates kept = old.archive ? old.archive->dates() : EntryDates{};
  const bool created = kept.createdDate != 0;
  dates.createdDate = created ? kept.createdDate : dates.changedDate;
  dates.createdTime = created ? kept.createdTime : dates.changedTime;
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

}  // namespace

std::uint64_t recordsOf(const MemberView& member) { return member.member.extentBytes / kRecordSize; }

std::string memberLine(const char* action, const std::string& name, std::uint64_t bytes, const std::string& what) {
  return padded(action, 9) + padded(shownText(name), 12) + " " + rightAligned(std::to_string(bytes), 9) +
         (what.empty() ? "" : "  " + what);
}

std::string oldName(const MemberView& member) { return shownName(member.member.name, member.member.slot); }

std::string oldLine(const char* action, const MemberView& member) {
  return memberLine(action, oldName(member), member.member.storedBytes, "");
}

LibraryChange::LibraryChange(const ScriptOptions& options, std::ostream& out, std::ostream& err)
    : options(options), messages(out, err, options.quiet), library_(shownText(options.library)) {}

// The operand that is no library, refused; with a hint when a FILE is one.
void LibraryChange::refuseNotALibrary(const std::string& message) {
  messages.fail({}, shownText(message));
  if (options.mode == Mode::update && aFileIsALibrary(options))
    messages.fail({}, "the library comes first: " + std::string(kProgram) + " -u LIBRARY FILE...");
}

// Whether the file opened is the one whose place was locked.
bool LibraryChange::sameAsLocated(const ByteSource& source) {
  if (source.identity.is(place.status)) return true;
  messages.fail({library_}, "was replaced while it was opened; left as it is");
  return false;
}

bool LibraryChange::open(int& status) {
  status = kExitUsage;
  std::string failure;
  if (options.library == "-") {
    messages.fail({}, "-: a library to update must be a file, not standard input");
    return false;
  }
  switch (locateLibrary(options.library, place, failure)) {
    case Located::found: break;
    case Located::refused: messages.fail({}, shownText(failure)); return false;
    case Located::locked:
      failLibrary("another run of -u or --delete is changing a library in its folder; nothing is written");
      status = kExitFailed;
      return false;
  }
  if (!place.exists) {
    status = kExitGood;
    return true;
  }
  // By the name given, which a link leads to the file located, so that
  // messages name the library as given. The status that the new library's
  // rename checks is the one taken as it was located: the file opened is
  // that file, and anything that changes it from then on is found.
  ByteSource source;
  if (!openByteSource(options.library, source, failure)) {
    messages.fail({}, shownText(failure));
    return false;
  }
  if (!looksLikeLibrary(source)) {
    // Opened through the other readers only to say what it is.
    OpenedArchive other = openArchive(std::move(source));
    switch (other.status) {
      case OpenStatus::notLibrary: refuseNotALibrary(other.message); return false;
      case OpenStatus::cannotOpen: messages.fail({}, shownText(other.message)); return false;
      case OpenStatus::ok: break;
    }
    if (!sameAsLocated(other.archive->file())) return false;
    refuseNotALibrary(options.library + ": not an LBR library (" + std::string(formatName(other.archive->format())) +
                      "); only libraries are updated");
    return false;
  }
  old.archive = openLbrLibrary(std::move(source), failure);
  if (!old.archive) {
    messages.fail({}, shownText(failure));
    return false;
  }
  if (!sameAsLocated(old.archive->file())) return false;
  old.slots = std::min(old.archive->slots(), kMostKeptSlots);
  MemberReading reading(*old.archive);
  for (std::size_t i = 0; i < old.archive->memberCount(); ++i) old.members.push_back(reading.view(old.archive->member(i)));
  // The new directory gets a CRC of its own, so a damaged one is said once here.
  if (directoryVerdict(*old.archive) == CrcVerdict::bad)
    failLibrary("directory CRC does not match: names, places or dates may be wrong; its members are kept "
                "as their entries say");
  status = kExitGood;
  return true;
}

// The old records of every member copied; false (each failure reported)
// when one cannot be read whole, as from a library cut short, or lies
// inside the directory, where its records are the directory's.
bool LibraryChange::readKeptRecords(const std::vector<Planned>& plan, std::vector<std::vector<std::uint8_t>>& records) {
  bool whole = true;
  records.resize(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (plan[i].old == nullptr) continue;
    const ArchiveMember& member = plan[i].old->member;
    if (old.archive->insideDirectory(member)) {
      fail(oldName(*plan[i].old), "its records lie inside the directory, so it cannot be kept (--delete takes "
                                  "it out); nothing is written");
      whole = false;
      continue;
    }
    records[i].resize(static_cast<std::size_t>(member.extentBytes));
    if (!records[i].empty() && !old.archive->file().readExactly(records[i].data(), records[i].size(), member.offset)) {
      fail(oldName(*plan[i].old), "its records run past the end of the library, so it cannot be kept "
                                  "(--delete takes it out); nothing is written");
      whole = false;
    }
  }
  return whole;
}

int LibraryChange::finish(const std::vector<Planned>& plan, const Counts& counts,
                          const std::vector<std::string>& lines) {
  const std::string unchanged = place.exists ? "the library is left as it was" : "no library was made";
  const std::uint32_t slots = directorySlots(options, old, plan.size());
  const LibraryImage tooLarge = refusalBeforeReading(plan, slots);
  if (!tooLarge.written()) {
    failLibrary("not written: " + refusalText(tooLarge, plan.size(), options) + "; " + unchanged);
    return kExitFailed;
  }
  std::vector<std::vector<std::uint8_t>> records;
  if (!readKeptRecords(plan, records)) return kExitFailed;

  std::vector<ImageMember> members;
  std::vector<ExpectedMember> expected;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (const MemberView* kept = plan[i].old) {
      members.push_back(old.archive->copied(kept->member, records[i]));
      expected.push_back({ExpectedMember::Kind::copied, digestOf(records[i]), records[i].size(), {}});
      continue;
    }
    const AddedFile& file = *plan[i].file;
    members.push_back(packedMember(file.shown, file.stored, file.dates));
    expected.push_back(file.packed ? ExpectedMember{ExpectedMember::Kind::packed, file.digest, file.fileBytes, file.original}
                                   : ExpectedMember{ExpectedMember::Kind::stored, file.digest, file.fileBytes, {}});
  }
  const LibraryImage image = buildLibraryImage(members, {libraryDates(old), slots});
  if (!image.written()) {
    failLibrary("not written: " + refusalText(image, plan.size(), options) + "; " + unchanged);
    return kExitFailed;
  }
  // The image holds every byte now; the read-back needs only the digests.
  std::vector<std::vector<std::uint8_t>>().swap(records);
  members.clear();

  std::string failure;
  switch (installLibrary(place, image, expected, failure)) {
    case Installed::done: break;
    case Installed::failed: failLibrary(failure + "; " + unchanged); return kExitFailed;
    case Installed::overtaken:
      failLibrary(place.exists ? "changed by another program while this run read it; nothing is written"
                               : "made by another program while this run made it; nothing is written");
      return kExitFailed;
  }
  for (const std::string& line : lines) messages.line(line);
  messages.line(summary(counts) + "; " + std::to_string(image.slots) + " slots, " +
                std::to_string(image.slots - 1 - plan.size()) + " free");
  return messages.failed() ? kExitFailed : kExitGood;
}

}  // namespace zobrix::cli
