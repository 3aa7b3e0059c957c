#include "cli/collection/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zobrix::cli {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The names in an open folder, but "." and "..", in byte order; an errno
// value when they cannot all be read. The folder's own descriptor stays
// for opening what is in it; a copy of it is read (and closed) here.
int readNames(int fd, std::vector<std::string>& names) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* listing = fdopendir(copy);
  if (listing == nullptr) {
    int error = errno;
    close(copy);
    return error;
  }
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* item = readdir(listing);
    if (item == nullptr) {
      error = errno;
      break;
    }
    if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
    names.emplace_back(item->d_name);
  }
  closedir(listing);
  // std::string compares as unsigned bytes (char_traits<char>), whatever the locale.
  std::sort(names.begin(), names.end());
  return error;
}

WalkEntry passedOver(WalkEntry entry, WalkReason reason) {
  entry.kind = WalkEntryKind::passedOver;
  entry.reason = reason;
  return entry;
}

WalkEntry unreadable(WalkEntry entry, WalkReason reason, int error = 0) {
  entry.kind = WalkEntryKind::unreadable;
  entry.reason = reason;
  entry.error = error;
  return entry;
}

// What is not a folder nor a link, by its type.
WalkEntry byType(WalkEntry entry, const struct stat& status) {
  switch (status.st_mode & S_IFMT) {
    case S_IFREG: return entry;
    case S_IFIFO: return passedOver(std::move(entry), WalkReason::fifo);
    case S_IFCHR: return passedOver(std::move(entry), WalkReason::characterDevice);
    case S_IFBLK: return passedOver(std::move(entry), WalkReason::blockDevice);
    case S_IFSOCK: return passedOver(std::move(entry), WalkReason::socket);
    default: return passedOver(std::move(entry), WalkReason::otherType);
  }
}

}  // namespace

std::string reasonText(WalkReason reason, int error) {
  switch (reason) {
    case WalkReason::none: return "";
    case WalkReason::fifo: return "a FIFO (it could block)";
    case WalkReason::characterDevice: return "a character device (it could block)";
    case WalkReason::blockDevice: return "a block device (it could block)";
    case WalkReason::socket: return "a socket (it could block)";
    case WalkReason::otherType: return "not a regular file";
    case WalkReason::linkToFolder: return "a symbolic link to a folder (not followed)";
    case WalkReason::danglingLink: return "a dangling symbolic link";
    case WalkReason::linkLoop: return "a symbolic link that loops";
    case WalkReason::folderReadBefore: return "a folder already read under another name (the same device and inode)";
    case WalkReason::extractionTarget: return "the folder -x writes to (not walked)";
    case WalkReason::cannotRead: return std::strerror(error);
    case WalkReason::changedDuringWalk: return "moved or replaced while the walk was under way";
  }
  return "";
}

WalkedFile openWalkedFile(const WalkEntry& entry) {
  WalkedFile file;
  // O_NONBLOCK: should the name now hold a FIFO or a device, opening it
  // must not wait; the check below then refuses it.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (entry.throughLink ? 0 : O_NOFOLLOW);
  int fd = openat(entry.folder, entry.name.c_str(), flags);
  if (fd < 0) {
    int error = errno;
    // Without a link when walked, a link now: something replaced the file.
    file.reason = !entry.throughLink && error == ELOOP ? WalkReason::changedDuringWalk : WalkReason::cannotRead;
    file.error = error;
    return file;
  }
  file.handle = FileHandle(fd);
  if (fstat(fd, &file.status) != 0) {
    file.reason = WalkReason::cannotRead;
    file.error = errno;
    file.handle = FileHandle();
    return file;
  }
  if (!S_ISREG(file.status.st_mode)) {
    file.reason = WalkReason::changedDuringWalk;
    file.handle = FileHandle();
    return file;
  }
  int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return file;
}

FolderWalk::FolderWalk(std::string operand, FileIdentity leaveOut, std::size_t openFolders)
    : operand_(std::move(operand)), leaveOut_(leaveOut), openFolders_(std::max<std::size_t>(openFolders, 2)) {}

std::optional<WalkEntry> FolderWalk::next() {
  if (!started_) {
    started_ = true;
    if (std::optional<WalkEntry> entry = start()) return entry;
  }
  while (!levels_.empty()) {
    if (levels_.back().fd.get() < 0) {
      if (std::optional<WalkEntry> entry = reopenTop()) return entry;
      continue;
    }
    Level& top = levels_.back();
    if (top.next == top.names.size()) {
      levels_.pop_back();
      continue;
    }
    const std::string name = top.names[top.next++];
    if (std::optional<WalkEntry> entry = visit(top, name)) return entry;
  }
  return std::nullopt;
}

// The operand, opened as named.
std::optional<WalkEntry> FolderWalk::start() {
  WalkEntry entry;
  entry.path = operand_;
  FileHandle fd(open(operand_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (fd.get() < 0 || fstat(fd.get(), &status) != 0) return unreadable(std::move(entry), WalkReason::cannotRead, errno);
  if (leaveOut_.is(status)) return passedOver(std::move(entry), WalkReason::extractionTarget);
  Level level;
  level.path = operand_;
  level.identity = FileIdentity::of(status);
  level.fd = std::move(fd);
  if (int error = readNames(level.fd.get(), level.names); error != 0)
    return unreadable(std::move(entry), WalkReason::cannotRead, error);
  walked_.insert({status.st_dev, status.st_ino});
  push(std::move(level));
  return std::nullopt;
}

// One name of the folder on top: an entry to give, or a folder entered
// (nothing to give yet).
std::optional<WalkEntry> FolderWalk::visit(const Level& parent, const std::string& name) {
  WalkEntry entry;
  entry.path = joined(parent.path, name);
  entry.relative = joined(parent.relative, name);
  struct stat status {};
  if (fstatat(parent.fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return unreadable(std::move(entry), WalkReason::cannotRead, errno);
  if (S_ISDIR(status.st_mode)) return enter(parent, name, status, std::move(entry));
  if (S_ISLNK(status.st_mode)) {
    entry.throughLink = true;
    if (fstatat(parent.fd.get(), name.c_str(), &status, 0) != 0) {
      switch (errno) {
        case ENOENT:
        case ENOTDIR: return passedOver(std::move(entry), WalkReason::danglingLink);
        case ELOOP: return passedOver(std::move(entry), WalkReason::linkLoop);
        default: return unreadable(std::move(entry), WalkReason::cannotRead, errno);
      }
    }
    if (S_ISDIR(status.st_mode)) return passedOver(std::move(entry), WalkReason::linkToFolder);
  }
  entry.folder = parent.fd.get();
  entry.name = name;
  return byType(std::move(entry), status);
}

// A folder below the operand: passed over, or opened (it must still be the
// folder looked at) with its names read, and walked next.
std::optional<WalkEntry> FolderWalk::enter(const Level& parent, const std::string& name, const struct stat& status,
                                           WalkEntry entry) {
  if (leaveOut_.is(status)) return passedOver(std::move(entry), WalkReason::extractionTarget);
  if (walked_.count({status.st_dev, status.st_ino}) > 0)
    return passedOver(std::move(entry), WalkReason::folderReadBefore);
  FileHandle fd(openat(parent.fd.get(), name.c_str(), kFolderFlags));
  if (fd.get() < 0) {
    int error = errno;
    // A folder when looked at, a link or a file now.
    if (error == ELOOP || error == ENOTDIR) return unreadable(std::move(entry), WalkReason::changedDuringWalk);
    return unreadable(std::move(entry), WalkReason::cannotRead, error);
  }
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0) return unreadable(std::move(entry), WalkReason::cannotRead, errno);
  if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino)
    return unreadable(std::move(entry), WalkReason::changedDuringWalk);
  walked_.insert({status.st_dev, status.st_ino});
  Level level;
  level.name = name;
  level.path = std::move(entry.path);
  level.relative = std::move(entry.relative);
  level.identity = FileIdentity::of(opened);
  level.fd = std::move(fd);
  // Pushed before its names are read, so that a folder's descriptor is
  // given up before the copy for reading them is made.
  push(std::move(level));
  Level& top = levels_.back();
  if (int error = readNames(top.fd.get(), top.names); error != 0) {
    entry.path = std::move(top.path);
    entry.relative = std::move(top.relative);
    levels_.pop_back();
    return unreadable(std::move(entry), WalkReason::cannotRead, error);
  }
  return std::nullopt;
}

// The folder on top had its descriptor given up: it is opened again by
// its names from the nearest folder still open, each step checked to be
// the folder walked before. Should one have moved or been replaced, it is
// reported and the walk leaves it (and what it was walking below it).
std::optional<WalkEntry> FolderWalk::reopenTop() {
  std::size_t open = levels_.size() - 1;
  while (levels_[open].fd.get() < 0) --open;  // the operand's stays open
  for (std::size_t i = open + 1; i < levels_.size(); ++i) {
    Level& level = levels_[i];
    FileHandle fd(openat(levels_[i - 1].fd.get(), level.name.c_str(), kFolderFlags));
    struct stat status {};
    bool same = fd.get() >= 0 && fstat(fd.get(), &status) == 0 && level.identity.is(status);
    if (!same) {
      WalkEntry entry;
      entry.path = level.path;
      entry.relative = level.relative;
      levels_.resize(i);
      return unreadable(std::move(entry), WalkReason::changedDuringWalk);
    }
    level.fd = std::move(fd);
    // The deepest folders are the ones the walk comes back to next.
    for (std::size_t j = 1; j < i && openLevels() > openFolders_; ++j) levels_[j].fd = FileHandle();
  }
  return std::nullopt;
}

void FolderWalk::push(Level level) {
  levels_.push_back(std::move(level));
  for (std::size_t i = 1; i + 1 < levels_.size() && openLevels() > openFolders_; ++i) levels_[i].fd = FileHandle();
}

std::size_t FolderWalk::openLevels() const {
  return static_cast<std::size_t>(
      std::count_if(levels_.begin(), levels_.end(), [](const Level& level) { return level.fd.get() >= 0; }));
}

}  // namespace zobrix::cli
