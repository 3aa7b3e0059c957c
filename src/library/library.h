// The library file and its directory: finding and opening the library,
// reading and counting its directory, and reading it back after a member
// operation has used the InputBuffer for member data.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "lbr/directory_entry.h"
#include "library/member_reader.h"

namespace zobrix {

// What the rest of the program sees of the directory. A directory of up to
// a buffer full lies whole in the InputBuffer; a longer one is held there a
// buffer full (a window) at a time and read in as the walk reaches it, so
// that every slot stays available without memory of its own.
struct LibraryDirectory {
  std::uint16_t slotCount = 0;          // 4 x entry 0's length, in 16 bits
  std::uint16_t directoryRecords = 32;  // records asked for at a directory read
  std::uint16_t usedSlots = 1;          // entry 0 and the active entries counted
  std::uint16_t windowStart = 0;        // first directory record in the InputBuffer
  bool imageLost = false;               // the last read of the directory failed: the image holds no entries
};

// What a read of the library that fails says, during a copy or when the
// directory cannot be read again.
extern const char kLibraryReadFailed[];

struct Library {
  Library(FileServices& files, MemberEnding& ending) : files(files), reader(files, fcb, buffer, ending) {}

  FileServices& files;
  Fcb fcb;
  InputBuffer buffer{};
  MemberReader reader;
  LibraryDirectory directory;
  std::string name;  // LibraryName, as the summary shows it
};

// Finds and opens the library the FCB names, reads its directory and prints
// the summary line. False when it could not: its message has been printed
// and the program is to end.
bool openLibrary(Library& library, Console& console);
// What findLibrary came to.
struct LibrarySearch {
  enum class Outcome : std::uint8_t { opened, notFound, openFailed };
  Outcome outcome = Outcome::notFound;
  int hostError = 0;  // openFailed: the host's reason
};

// Finds the library and opens it.
LibrarySearch findLibrary(Library& library);
// Brings the directory image back after a member operation. A read that
// fails leaves LibraryDirectory::imageLost set, for the walk to end on.
void rereadDirectory(Library& library);
// Entry i of the directory (entry 0 is the directory's own).
DirectoryEntry directoryEntry(Library& library, std::uint16_t index);

}  // namespace zobrix
