// An archive as the script modes see it: a file opened read-only and the
// members it holds, each with a name, the bytes it takes in the file, what
// is wrong with where they lie, its dates and the checks that apply. Each
// format is a reader behind this one shape (lbr_archive.h, standalone.h),
// so that listing, testing, extracting and piping are written once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/entry_dates.h"
#include "cli/file_handle.h"
#include "codec/arc_header.h"
#include "library/directory_entry.h"
#include "platform/file_identity.h"
#include "platform/records.h"

namespace zobrix::cli {

constexpr std::uint8_t kMaxPadCount = 127;

// The file an archive is read from.
struct ArchiveFile {
  std::string path;  // as opened, after trying the extensions
  FileHandle handle;
  std::uint64_t size = 0;
  FileIdentity identity;  // the file itself, whatever name reaches it
  std::optional<std::int64_t> modified;  // its modification time, seconds since 1970 (not for standard input)

  int fd() const { return handle.get(); }
};

enum class ArchiveFormat : std::uint8_t {
  lbr,         // an LBR library: a directory, then the members' records
  standalone,  // one squeezed, crunched or CrLZH file: a library of one member
  arc,         // an ARC (or ARK) archive: a chain of headers, each with its data
};

// "lbr", "standalone", "arc", as JSON names them.
std::string_view formatName(ArchiveFormat format);

// What an ARC member's header says of its data.
struct ArcFields {
  codec::ArcMethod method = codec::ArcMethod::stored;
  std::uint8_t methodByte = 0;     // as stored, for a method this program does not decode
  std::uint64_t originalSize = 0;  // the decoded length
  std::uint16_t crc = 0;           // CRC-16/ARC of the decoded bytes
};

enum class Placement : std::uint8_t {
  fine,
  overlapsDirectory,  // its records are the directory's: nothing to read
  overlapsMember,     // shares records with another member (read all the same)
};

struct ArchiveMember {
  std::uint32_t slot = 0;  // LBR: the entry's number; 0 for a standalone file
  DirectoryEntry entry;    // LBR: the entry as it stands; standalone: active, nothing recorded
  std::string name;        // its directory name: bit 7 cleared, blanks trimmed
  std::uint64_t offset = 0;       // its first byte in the file
  std::uint64_t extentBytes = 0;  // the bytes it takes: length x 128 (standalone: the file)
  std::uint64_t storedBytes = 0;  // of those, its own: less a pad count of 1 to 127
  Placement placement = Placement::fine;
  std::string overlapped;  // overlapsMember: the other member's directory name
  // The same records as another entry (same first record, length and pad
  // count): a number shared by every entry of that extent, whose reading
  // serves them all.
  std::optional<std::uint32_t> sharedExtent;
  bool hasEntry = true;  // an LBR entry describes it: its CRC, dates and records
  std::optional<EntryDate> created;   // what the archive records, as local time
  std::optional<EntryDate> modified;  // the last change, else the creation
  std::optional<std::int64_t> fileTime;  // standalone: the file's modification time, for what -x writes
  std::optional<ArcFields> arc;          // an ARC member's method, original size and CRC
};

// A fault of the archive as a whole, or of something in it that is not a
// member, found as it was read: told once, after the members.
struct ArchiveProblem {
  std::string text;  // the message, after the archive's name
  bool fails = true;  // false: a warning that leaves the status as it was
};

// A library's directory, where the archive has one.
struct DirectorySummary {
  std::uint32_t slots = 0;        // 4 x the directory's records
  std::uint32_t freeSlots = 0;    // counted as the walk's summary counts them
  std::uint32_t deletedSlots = 0;  // entries marked deleted (among the free ones)
  std::uint16_t storedCrc = 0;    // 0 = none recorded
  std::uint16_t computedCrc = 0;  // over the directory, its own field taken as zero
};

class Archive {
 public:
  virtual ~Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  virtual ArchiveFormat format() const = 0;
  virtual std::size_t memberCount() const = 0;
  // Member `index`, from 0, in the archive's order, made when asked for, so
  // that the archive holds little for each member.
  virtual ArchiveMember member(std::size_t index) const = 0;
  virtual std::optional<DirectorySummary> directory() const { return std::nullopt; }
  virtual const std::vector<ArchiveProblem>& problems() const {
    static const std::vector<ArchiveProblem> kNone;
    return kNone;
  }

  const ArchiveFile& file() const { return file_; }

 protected:
  explicit Archive(ArchiveFile file) : file_(std::move(file)) {}

 private:
  ArchiveFile file_;
};

enum class OpenStatus : std::uint8_t { ok, cannotOpen, notLibrary };

struct OpenedArchive {
  OpenStatus status = OpenStatus::cannotOpen;
  std::string message;  // why not, for cannotOpen and notLibrary
  std::unique_ptr<Archive> archive;
};

// The files a LIBRARY operand names: the path as given; else, for a name
// without an extension or with .LBR in any case, the file the walk would
// open (findLibraryFile); else, in its folder, the name in any case. A last
// component holding a wildcard (* ? [...]) that names no file selects
// every file it matches, in any case, in the search's order. "-" is
// standard input. Empty, with `failure` saying why, when nothing is found.
std::vector<std::string> findLibraries(const std::string& operand, std::string& failure);

// Opens the file at `path` ("-": standard input, read whole first) and
// recognises it by its content: an LBR library; else a standalone
// squeezed, crunched or CrLZH file (whose marks at offset 0 could look like
// an ARC header behind a lead); else an ARC archive.
OpenedArchive openArchive(const std::string& path);

}  // namespace zobrix::cli
