// The last steps of -u and --delete: where the library lies, the lock that
// keeps two runs from changing it at once, and its new bytes put in its
// place so that nothing is lost on the way. The new library is written to
// a file of its own beside the old one (platform/careful_files.h: unnamed
// where the file system allows), flushed to the disk, read back from that
// open file through the LBR reader and checked, given the old one's mode
// and owner, and only then, once the old library is found still to be the
// file that was read, renamed over it; a failure at any step (a write
// refused, a full disk, a check that fails, a signal) removes that file
// and leaves the old library exactly as it was.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lbr/library_image.h"
#include "platform/file_handle.h"
#include "platform/sha256.h"

namespace zobrix::cli {

// Where the library is: a symbolic link is followed to the file it names,
// which is the one replaced (the link stays as it is).
struct LibraryPlace {
  std::string folder;   // the folder holding it: ".", "/" or its path
  std::string name;     // its name in that folder
  FileHandle folderFd;  // that folder, open and locked: the new file is made and renamed there
  bool exists = false;  // a file is there, which the new library replaces
  struct stat status {};  // the old library's, as it was read, when it exists
};

enum class Located : std::uint8_t {
  found,    // the place is known, and locked for this run
  refused,  // it cannot name a library to make or change (a usage error)
  locked,   // another run is changing a library in its folder
};

// Finds the library's place and takes the lock for the whole change:
// flock on its folder, held until folderFd closes, which covers a library
// still to be made as well and leaves no lock file behind (two runs on
// different libraries of one folder take turns too). A file system
// without such locks is changed without one: the check before the rename
// still stands. `refused`, with `failure` (a message to follow the
// program's name), when the path cannot name a library to make or change:
// its folder cannot be opened, it is a folder or any other thing than a
// regular file, a link to nothing, or a file its mode does not let this
// user change.
Located locateLibrary(const std::string& path, LibraryPlace& place, std::string& failure);

// What the read-back expects of each member of the new library, in its
// directory's order: a digest of its bytes, so that nothing but the new
// library itself need be kept.
struct ExpectedMember {
  enum class Kind : std::uint8_t {
    copied,  // from the old library: its records exactly as they were (a CRC they fail included)
    stored,  // a file as it is: its bytes, padded, under a CRC that holds
    packed,  // a file squeezed, crunched or CrLZH-packed: decoding gives the file back, under its name
  };
  Kind kind = Kind::copied;
  Sha256::Digest digest{};   // copied: of the old records; stored and packed: of the file
  std::uint64_t length = 0;  // the bytes the digest is of
  std::string_view name;     // packed: the name its header must give
};

enum class Installed : std::uint8_t {
  done,
  failed,     // a step failed (`failure` says which and why): the old library is as it was
  overtaken,  // the library is no longer the file that was read: another program changed it, or made it
};

// Puts the image in the library's place. Unless done, no file is left
// behind, and the library is as this run found it or as another left it.
Installed installLibrary(const LibraryPlace& place, const LibraryImage& image, std::span<const ExpectedMember> members,
                         std::string& failure);

}  // namespace zobrix::cli
