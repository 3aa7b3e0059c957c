// A library as the script modes see it: opened read-only by path, its
// whole directory read and checked once, every active member with where
// its bytes lie and what is wrong with where the directory puts them. A
// file that is not a library but begins with a compressed member's header
// is taken as a library of that one member.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/directory_entry.h"

namespace zobrix::cli {

constexpr std::uint64_t kRecordBytes = 128;
constexpr std::uint8_t kMaxPadCount = 127;

// Owns an open descriptor.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

enum class Placement : std::uint8_t {
  fine,
  overlapsDirectory,  // its records are the directory's: nothing to read
  overlapsMember,     // shares records with another member (read all the same)
};

struct LibraryMember {
  std::uint16_t slot = 0;  // entry number; 0 for a standalone file
  DirectoryEntry entry;
  std::string directoryName;     // bit 7 cleared, blanks trimmed
  std::uint64_t offset = 0;      // first byte in the file
  std::uint64_t recordBytes = 0;  // length x 128 (a standalone file: its size)
  std::uint64_t storedBytes = 0;  // recordBytes less a pad count of 1 to 127
  Placement placement = Placement::fine;
  std::string overlapped;  // overlapsMember: the other member's directory name
};

struct ScriptLibrary {
  std::string path;  // as opened, after trying the extensions
  FileHandle file;
  std::uint64_t fileSize = 0;
  dev_t device = 0;
  ino_t inode = 0;
  bool standalone = false;
  std::uint16_t directoryRecords = 0;
  std::uint32_t slots = 0;      // 4 x the directory's records
  std::uint32_t freeSlots = 0;  // counted as the walk's summary counts them
  std::uint16_t storedDirectoryCrc = 0;  // 0 = none recorded
  std::uint16_t directoryCrc = 0;        // computed, own field taken as zero
  std::vector<LibraryMember> members;    // active entries, in directory order
};

enum class OpenStatus : std::uint8_t { ok, cannotOpen, notLibrary };

struct OpenedLibrary {
  OpenStatus status = OpenStatus::cannotOpen;
  std::string message;  // why not, for cannotOpen and notLibrary
  ScriptLibrary library;
};

OpenedLibrary openScriptLibrary(const std::string& path);

}  // namespace zobrix::cli
