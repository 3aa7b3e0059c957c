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
#include <vector>

#include "cli/file_handle.h"
#include "library/directory_entry.h"

namespace zobrix::cli {

constexpr std::uint64_t kRecordBytes = 128;
constexpr std::uint8_t kMaxPadCount = 127;

// The file an archive is read from.
struct ArchiveFile {
  std::string path;  // as opened, after trying the extensions
  FileHandle handle;
  std::uint64_t size = 0;
  dev_t device = 0;  // with inode: the file itself, whatever name reaches it
  ino_t inode = 0;
  std::optional<std::int64_t> modified;  // its modification time, seconds since 1970 (not for standard input)

  int fd() const { return handle.get(); }
};

enum class ArchiveFormat : std::uint8_t {
  lbr,         // an LBR library: a directory, then the members' records
  standalone,  // one squeezed, crunched or CrLZH file: a library of one member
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
  // The same records as another entry (same first record and length): a
  // number shared by every entry of that extent, whose reading serves them all.
  std::optional<std::uint32_t> sharedExtent;
  bool hasEntry = true;  // its entry was recorded by a library: CRC, dates (a standalone file has none)
  std::optional<std::int64_t> fileTime;  // standalone: the file's modification time, for what -x writes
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

// The files a LIBRARY operand names, found as the walk finds a library: the
// path as given; else, in its folder, the name in any case, and without an
// extension the name with ".LBR" in any case; and a last component holding
// a wildcard (* ? [...]) that names no file selects every file it matches,
// in any case, in order of name. "-" is standard input. Empty, with
// `failure` saying why, when nothing is found.
std::vector<std::string> findLibraries(const std::string& operand, std::string& failure);

// Opens the file at `path` ("-": standard input, read whole first) and
// recognises it by its content: an LBR library, else a standalone
// compressed file.
OpenedArchive openArchive(const std::string& path);

}  // namespace zobrix::cli
