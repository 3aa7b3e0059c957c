// The last steps of -u and --delete: where the library lies, and its new
// bytes put in its place so that nothing is lost on the way. The new
// library is written to a file of its own beside the old one, flushed to
// the disk, read back and checked, given the old one's mode and owner, and
// only then renamed over it; a failure at any step (a write refused, a
// full disk, a check that fails, a signal) removes that file and leaves
// the old library exactly as it was.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_handle.h"
#include "lbr/library_image.h"

namespace zobrix::cli {

// Where the library is: a symbolic link is followed to the file it names,
// which is the one replaced (the link stays as it is).
struct LibraryPlace {
  std::string folder;   // the folder holding it: ".", "/" or its path
  std::string name;     // its name in that folder
  FileHandle folderFd;  // that folder, open: the new file is made and renamed there
  bool exists = false;  // a file is there, which the new library replaces
  struct stat status {};  // the old library's, when it exists
};

// False, with `failure` (a message to follow the program's name), when the
// path cannot name a library to make or change: its folder cannot be
// opened, it is a folder or any other thing than a regular file, a link to
// nothing, or a file its mode does not let this user change.
bool locateLibrary(const std::string& path, LibraryPlace& place, std::string& failure);

// What the read-back expects of each member of the new library, in its
// directory's order.
struct ExpectedMember {
  enum class Kind : std::uint8_t {
    copied,  // from the old library: its records exactly as they were (a CRC they fail included)
    stored,  // a file as it is: its bytes, padded, under a CRC that holds
    packed,  // a file squeezed, crunched or CrLZH-packed: decoding gives the file back, under its name
  };
  Kind kind = Kind::copied;
  std::span<const std::uint8_t> bytes;  // copied: the old records; stored and packed: the file
  std::string_view name;                // packed: the name its header must give
};

// Puts the image in the library's place. False, with `failure` saying which
// step failed and why, when it did not: the old library is then as it was
// and no file is left behind.
bool installLibrary(const LibraryPlace& place, const LibraryImage& image, std::span<const ExpectedMember> members,
                    std::string& failure);

}  // namespace zobrix::cli
