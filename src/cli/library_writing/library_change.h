// What -u and --delete share, from the library's place to their last line.
// A change opens the library to change under the lock that keeps any other
// run of either mode out of its folder (installLibrary's), reading it
// through the LBR reader; the mode then plans the new library, the old
// members it keeps and the files it adds in the new directory's order; the
// change builds it whole in memory (a library is at most 65,535 records),
// puts it in the old one's place and reports what was done. Nothing is
// written unless the whole new library can be, and the old members' records
// are read only once they are known to stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/archive/lbr_archive.h"
#include "cli/library_writing/library_install.h"
#include "cli/report/messages.h"
#include "cli/script_options.h"
#include "platform/sha256.h"

namespace zobrix::cli {

// The old library, when there is one: its directory's slots and its active
// members with the headers they begin with.
struct OldLibrary {
  std::unique_ptr<LbrLibrary> archive;  // null when the library is made anew
  std::uint64_t slots = 0;              // its directory's, as many as a new one keeps of them
  std::vector<MemberView> members;      // in directory order
};

// A file to add, as the new library holds it.
struct AddedFile {
  std::string shown;                 // NAME.EXT, the member's name
  std::string original;              // the file's own CP/M name, which a packed file's header holds
  std::vector<std::uint8_t> stored;  // what the member holds: the file, or the file packed
  bool packed = false;
  Sha256::Digest digest{};           // of the file
  std::uint64_t fileBytes = 0;
  EntryDates dates;                  // the file's modification time
};

// One member of the new library: a copy of an old one, or a file.
struct Planned {
  const MemberView* old = nullptr;  // the member copied
  const AddedFile* file = nullptr;  // else the file added
};

// What was done, for the summary.
struct Counts {
  std::size_t added = 0;
  std::size_t replaced = 0;  // old members a file took the place of
  std::size_t kept = 0;
  std::size_t deleted = 0;   // by a pattern, or a second old member holding a file's name
};

class LibraryChange {
 public:
  // Messages go through one owner, naming the library as given.
  LibraryChange(const ScriptOptions& options, std::ostream& out, std::ostream& err);

  // The library's place, found and locked, and, when it exists, its
  // members. False, with the status to end with (a message given), when it
  // cannot be made or changed.
  bool open(int& status);

  // Builds the planned library, puts it in the old one's place and reports
  // what was done: the lines tell it, so they come only once it is. The
  // run's status.
  int finish(const std::vector<Planned>& plan, const Counts& counts, const std::vector<std::string>& lines);

  // "zobrix: LIBRARY: NAME: TEXT", failing the run.
  void fail(const std::string& name, const std::string& text) { messages.fail({library_, name}, text); }
  // "zobrix: LIBRARY: TEXT", failing the run.
  void failLibrary(const std::string& text) { messages.fail({library_}, text); }

  const ScriptOptions& options;
  Messages messages;
  LibraryPlace place;
  OldLibrary old;

 private:
  void refuseNotALibrary(const std::string& message);
  bool sameAsLocated(const ByteSource& source);
  bool readKeptRecords(const std::vector<Planned>& plan, std::vector<std::vector<std::uint8_t>>& records);

  std::string library_;  // as messages name it
};

// The records an old member takes, which a copy takes too.
std::uint64_t recordsOf(const MemberView& member);

// The report's line of a member: "ACTION   NAME.EXT        BYTES  WHAT".
std::string memberLine(const char* action, const std::string& name, std::uint64_t bytes, const std::string& what);
// An old member's name, as messages and lines show it.
std::string oldName(const MemberView& member);
std::string oldLine(const char* action, const MemberView& member);

}  // namespace zobrix::cli
