// The bytes an archive is read from, wherever they are held: a file
// (standard input, or a pipe named by its path, is first read whole into a
// file of its own), or the
// decoded bytes of a member (as a SpillBuffer keeps them: the first ones in
// memory, the rest in a file that has no name). Readers read it by
// position, as they please, and never learn which it is.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/file_identity.h"
#include "platform/io.h"

namespace zobrix::cli {

struct ByteSource {
  std::string path;  // as messages name it: the file as opened, "-", or a member's
  std::uint64_t size = 0;
  FileIdentity identity;  // the file itself, whatever name reaches it; none for a member's bytes
  std::optional<std::int64_t> modified;  // its modification time, seconds since 1970 (a named file's only)
  std::vector<std::uint8_t> memory;  // the first bytes, where they are held in memory
  FileHandle handle;                 // the bytes after those (all of them for a file)

  // Up to `count` bytes at `offset`, fewer only at the end or on a failure.
  io::Transfer read(std::uint8_t* bytes, std::size_t count, std::uint64_t offset) const;
  // Exactly `count` bytes at `offset`; false when the bytes end first or a
  // read fails (errno then says why).
  bool readExactly(std::uint8_t* bytes, std::size_t count, std::uint64_t offset) const;
};

// The file at `path`, or standard input for "-"; a path that names a pipe,
// a socket or a terminal (/dev/stdin, <(...)) is read whole first as "-"
// is, up to the same limit. False, with `failure` (a message after the
// program's name), when it cannot be opened or read, or is another kind of
// file that is not regular (a folder, a device).
bool openByteSource(const std::string& path, ByteSource& source, std::string& failure);

// A regular file opened already (by a folder walk), named `path`.
ByteSource openedByteSource(std::string path, FileHandle handle, const struct stat& status);

}  // namespace zobrix::cli
