/*
 * Opens a library file and lists its members. openScriptLibrary finds the path, requires a regular
 * file and reads entry 0; if that looks like a directory, readDirectory turns the active entries
 * into members and checkPlacement marks those whose records collide, otherwise takeStandalone
 * tries the whole file as one compressed member. They all fill the same ScriptLibrary, and
 * directoryRecords must be set before placement is checked. The status becomes ok only as the last
 * step.
 */
#include "cli/script_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/member_decoding.h"
#include "cli/member_names.h"
#include "cli/member_source.h"
#include "codec/crc16.h"

namespace zobrix::cli {

namespace {

constexpr std::size_t kBlankNameBytes = 11;

// The path as given; when nothing is there and its last component has no
// extension, the same with ".lbr", then ".LBR".
std::vector<std::string> candidatePaths(const std::string& path) {
  // "games" gives games, games.lbr and games.LBR, while "games.x" and "dir/" give only themselves.
  // The dot is looked for in the last component alone, so one in a folder's name does not matter.
  std::vector<std::string> candidates{path};
  std::size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!last.empty() && last.find('.') == std::string::npos) {
    candidates.push_back(path + ".lbr");
    candidates.push_back(path + ".LBR");
  }
  return candidates;
}

bool readAll(int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    ssize_t got = pread(fd, bytes, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file, which counts as failure though pread sets no errno for it; a
    // short read just goes round again.
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Entry 0 active, blank-named, at record 0, at least one record long, and
// the directory inside the file.
bool looksLikeDirectory(const std::uint8_t* entry0, std::uint64_t fileSize) {
  DirectoryEntry entry = decodeEntry(entry0);
  bool blank = std::all_of(entry0 + entry_field::kName, entry0 + entry_field::kName + kBlankNameBytes,
                           [](std::uint8_t c) { return c == ' '; });
  // These limits also bound the buffer that openScriptLibrary sizes from the same length: never
  // empty, never larger than the file.
  return entry.status == kEntryActive && blank && entry.index == 0 && entry.length >= 1 &&
         entry.length * kRecordBytes <= fileSize;
}

// Marks members whose records are the directory's or another member's.
void checkPlacement(ScriptLibrary& library) {
  std::vector<LibraryMember>& members = library.members;
  std::vector<std::size_t> byStart;
  for (std::size_t i = 0; i < members.size(); ++i) {
    LibraryMember& member = members[i];
    if (member.entry.length == 0) continue;
    if (member.entry.index < library.directoryRecords) {
      member.placement = Placement::overlapsDirectory;
      continue;
    }
    byStart.push_back(i);
  }
  std::sort(byStart.begin(), byStart.end(), [&](std::size_t a, std::size_t b) {
    return members[a].offset != members[b].offset ? members[a].offset < members[b].offset : a < b;
  });
  // The member reaching furthest so far: whatever starts before its end overlaps it.
  std::size_t furthest = 0;
  // Take A at records 4 to 9, B at 5 and C at 8 to 11. B overlaps A but ends sooner, so A stays
  // the reach, and C is found to overlap A although its neighbour B ends before it. A goes on
  // naming B, the first one found.
  for (std::size_t k = 0; k < byStart.size(); ++k) {
    LibraryMember& member = members[byStart[k]];
    if (k > 0) {
      LibraryMember& reach = members[byStart[furthest]];
      if (member.offset < reach.offset + reach.recordBytes) {
        member.placement = Placement::overlapsMember;
        member.overlapped = reach.directoryName;
        if (reach.placement == Placement::fine) {
          reach.placement = Placement::overlapsMember;
          reach.overlapped = member.directoryName;
        }
      }
      if (member.offset + member.recordBytes <= reach.offset + reach.recordBytes) continue;
    }
    furthest = k;
  }
}

void readDirectory(ScriptLibrary& library, const std::vector<std::uint8_t>& directory) {
  library.slots = static_cast<std::uint32_t>(directory.size() / kEntrySize);
  library.storedDirectoryCrc = wordAt(directory.data() + entry_field::kCrc);
  std::vector<std::uint8_t> withoutOwnCrc = directory;
  // The field lies inside the bytes it covers, so it counts as zero in the sum.
  withoutOwnCrc[entry_field::kCrc] = withoutOwnCrc[entry_field::kCrc + 1] = 0;
  library.directoryCrc = codec::crc16(withoutOwnCrc);

  std::uint32_t used = 1;
  bool counting = true;  // the walk's count stops at the first never-used entry
  for (std::uint32_t slot = 1; slot < library.slots; ++slot) {
    DirectoryEntry entry = decodeEntry(directory.data() + slot * kEntrySize);
    // Later active entries still become members but are not counted: with 8 slots, 1, 2 and 4
    // active and 3 never used, there are 3 members, used is 3 (entry 0 included) and freeSlots is
    // 5.
    if (entry.status == kEntryNeverUsed) counting = false;
    if (entry.status != kEntryActive) continue;
    if (counting) ++used;
    LibraryMember member;
    member.slot = static_cast<std::uint16_t>(slot);
    member.entry = entry;
    member.directoryName = directoryName(entry);
    member.offset = entry.index * kRecordBytes;
    member.recordBytes = entry.length * kRecordBytes;
    // A pad count outside 1 to kMaxPadCount is ignored, and the member then fills its records. The
    // length test keeps the subtraction below from wrapping for a member without records.
    bool padded = entry.length > 0 && entry.padCount >= 1 && entry.padCount <= kMaxPadCount;
    member.storedBytes = member.recordBytes - (padded ? entry.padCount : 0);
    library.members.push_back(member);
  }
  library.freeSlots = library.slots - used;
  checkPlacement(library);
}

// A file that begins with a compressed member's header: one member, the
// whole file, named after it.
bool takeStandalone(ScriptLibrary& library) {
  MemberSource source(library.file.get(), 0, library.fileSize, library.fileSize);
  if (readMemberHeader(source).method == codec::Method::stored) return false;
  library.standalone = true;
  LibraryMember member;
  std::size_t slash = library.path.rfind('/');
  member.directoryName = slash == std::string::npos ? library.path : library.path.substr(slash + 1);
  member.recordBytes = member.storedBytes = library.fileSize;
  member.entry.status = kEntryActive;
  library.members.push_back(member);
  return true;
}

}  // namespace

FileHandle::~FileHandle() {
  if (fd_ >= 0) close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-move would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

OpenedLibrary openScriptLibrary(const std::string& path) {
  OpenedLibrary opened;
  ScriptLibrary& library = opened.library;
  int error = ENOENT;
  for (const std::string& candidate : candidatePaths(path)) {
    int fd = open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      library.file = FileHandle(fd);
      library.path = candidate;
      break;
    }
    error = errno;
    // Only a missing file leads to the next candidate; another failure, such as a denied
    // permission, is reported rather than hidden by a later name.
    if (error != ENOENT) break;
  }
  if (library.file.get() < 0) {
    opened.message = path + ": " + std::strerror(error);
    return opened;
  }
  struct stat status {};
  // A directory can be opened for reading too, so the type has to be checked before the first
  // read.
  if (fstat(library.file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    opened.message = library.path + ": not a regular file";
    return opened;
  }
  library.fileSize = static_cast<std::uint64_t>(status.st_size);
  library.device = status.st_dev;
  library.inode = status.st_ino;

  std::uint8_t entry0[kEntrySize] = {};
  // A file shorter than one entry fails here and can still be taken as a standalone member.
  bool haveEntry0 = readAll(library.file.get(), entry0, kEntrySize, 0);
  if (haveEntry0 && looksLikeDirectory(entry0, library.fileSize)) {
    std::vector<std::uint8_t> directory(decodeEntry(entry0).length * kRecordBytes);
    if (!readAll(library.file.get(), directory.data(), directory.size(), 0)) {
      opened.message = library.path + ": cannot read its directory: " + std::strerror(errno ? errno : EIO);
      return opened;
    }
    library.directoryRecords = decodeEntry(entry0).length;
    readDirectory(library, directory);
  } else if (!takeStandalone(library)) {
    opened.status = OpenStatus::notLibrary;
    opened.message = library.path + ": not a library";
    return opened;
  }
  opened.status = OpenStatus::ok;
  return opened;
}

}  // namespace zobrix::cli
