// A folder given as an operand, walked for the files to read in it: each
// entry once, in one order, and nothing outside the tree.
//
// Order: the entries of each folder sorted by the bytes of their names
// (what `LC_ALL=C ls` gives), depth first, a subfolder walked at its place
// among its folder's names. Neither the order readdir gives (hash order on
// one file system, creation order on another) nor the locale's collation
// (which differs between machines and settings) is the same everywhere;
// the bytes are, so every machine prints a tree's reports, numbers -x's
// names and hands out -j's jobs in the same order.
//
// Each entry is one of:
// - a regular file to read, or a symbolic link to one (named by the
//   link's path);
// - a file passed over, no fault: a FIFO, a device or a socket (opening or
//   reading one could block), a link to a folder (never followed: it could
//   lead out of the tree or round in a loop), a dangling link, a link that
//   loops; a folder already walked under another path (a bind mount: the
//   same device and inode), read only the first time; the folder -x writes
//   to, given as an identity, so that a target inside the tree is never
//   walked (make it before the walk starts);
// - a file or folder that cannot be read, with the reason: a fault, and
//   the walk goes on.
//
// Safety: every folder below the operand is opened relative to its parent
// with O_NOFOLLOW | O_DIRECTORY and checked to be the folder that was
// looked at (device and inode), so that a folder renamed or replaced by a
// link while the walk is under way can never lead it outside the tree. The
// operand itself is opened as named, a link included: the user named it.
//
// Descriptors: the walk keeps the operand's folder open and at most
// `openFolders` - 1 of the folders below it (the deepest ones); one more is
// open for a moment while a folder's names are read or a folder is opened.
// A folder whose descriptor was given up is opened again, when the walk
// comes back to it, by its names from the nearest folder still open, each
// step checked as above: a folder found moved or replaced then is reported
// (`changedDuringWalk`) and the rest of it is not read. So a tree of any
// depth costs at most `openFolders` + 1 descriptors. (A folder moved
// elsewhere while the walk holds it open is finished where it now stands:
// what the walk reads there is still what it entered.)
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_handle.h"
#include "platform/file_identity.h"

namespace zobrix::cli {

enum class WalkEntryKind : std::uint8_t {
  file,        // a regular file, or a symbolic link to one: the caller opens and reads it
  passedOver,  // not read, and no fault: `reason` says why
  unreadable,  // a file or folder that could not be read: a fault; the walk goes on
};

enum class WalkReason : std::uint8_t {
  none,              // a file
  fifo,              // passed over: opening or reading it could block
  characterDevice,   // the same
  blockDevice,       // the same
  socket,            // the same
  otherType,         // passed over: neither a file nor a folder of any known kind
  linkToFolder,      // passed over: links to folders are not followed
  danglingLink,      // passed over: the link leads to nothing
  linkLoop,          // passed over: the link leads round to itself
  folderReadBefore,  // passed over: the same folder (device, inode) walked before
  extractionTarget,  // passed over: the folder -x writes to
  cannotRead,        // unreadable: `error` (an errno value) says why
  changedDuringWalk, // unreadable: moved or replaced by something else while walked
};

struct WalkEntry {
  WalkEntryKind kind = WalkEntryKind::file;
  WalkReason reason = WalkReason::none;
  int error = 0;          // cannotRead: the errno value
  std::string path;       // as shown: the operand, then the names below it ("DIR/sub/X.LBR")
  std::string relative;   // the names below the operand ("sub/X.LBR"; "" for the operand itself)
  int folder = -1;        // a file: its folder, open until the next call of next()
  std::string name;       // a file: its name in that folder
  bool throughLink = false;  // reached through a symbolic link (a file: open it following the link)
};

// "a FIFO (it could block)", "Permission denied", ...: why an entry was
// passed over or could not be read, as a report names it.
std::string reasonText(WalkReason reason, int error = 0);
inline std::string reasonText(const WalkEntry& entry) { return reasonText(entry.reason, entry.error); }

// A file entry opened for reading: relative to its folder, with O_NOFOLLOW
// unless it was reached through a link, without blocking should it have
// been replaced by a FIFO or a device meanwhile, and checked to be a
// regular file once open.
struct WalkedFile {
  FileHandle handle;      // open for reading when `reason` is none
  struct stat status {};  // of the open file
  WalkReason reason = WalkReason::none;  // else cannotRead (with `error`) or changedDuringWalk
  int error = 0;
};
// Call before the walk's next entry, while the entry's folder is open.
// Under -j the walking thread opens each file and hands the descriptor to
// its job, so that the files open at once are at most the jobs' window.
WalkedFile openWalkedFile(const WalkEntry& entry);

class FolderWalk {
 public:
  static constexpr std::size_t kOpenFolders = 16;  // folder descriptors held at most, the operand's included

  // `leaveOut`: the folder -x writes to, if any. `openFolders`: at least 2.
  explicit FolderWalk(std::string operand, FileIdentity leaveOut = {}, std::size_t openFolders = kOpenFolders);

  // The next entry, in the order above; nullopt once the walk is over.
  std::optional<WalkEntry> next();

 private:
  struct Level {
    std::string name;      // in its parent folder ("" for the operand)
    std::string path;      // as shown
    std::string relative;  // below the operand
    FileIdentity identity;
    FileHandle fd;  // -1 once given up for a deeper folder
    std::vector<std::string> names;  // its entries, sorted
    std::size_t next = 0;            // the first of `names` not yet walked
  };

  std::optional<WalkEntry> start();
  std::optional<WalkEntry> visit(const Level& parent, const std::string& name);
  std::optional<WalkEntry> enter(const Level& parent, const std::string& name, const struct stat& status,
                                 WalkEntry entry);
  std::optional<WalkEntry> reopenTop();
  void push(Level level);
  std::size_t openLevels() const;

  std::string operand_;
  FileIdentity leaveOut_;
  std::size_t openFolders_;
  bool started_ = false;
  std::vector<Level> levels_;  // the folders from the operand down to the one being walked
  std::set<std::pair<dev_t, ino_t>> walked_;  // every folder entered so far
};

}  // namespace zobrix::cli
