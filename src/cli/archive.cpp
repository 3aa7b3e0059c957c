#include "cli/archive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fnmatch.h>
#include <utility>
#include <vector>

#include "cli/arc_archive.h"
#include "cli/lbr_archive.h"
#include "cli/standalone.h"
#include "platform/ascii.h"
#include "platform/library_search.h"

namespace zobrix::cli {

namespace {

constexpr std::uint64_t kStandardInputLimit = 64u << 20;  // far more than a library's 16-bit records reach

// stat follows symbolic links, so a link to a regular file counts; a path that cannot be examined
// does not.
bool isRegular(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The folder part of a path ("" for none, else ending in "/") and its last component.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  // "disks/GAMES.LBR" gives "disks/" and "GAMES.LBR". The slash stays so that folder + name is a
  // usable path; a path ending in a slash has an empty last component.
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool sameIgnoringCase(const std::string& a, const std::string& b) { return ascii::upper(a) == ascii::upper(b); }

// Standard input, read whole into a file of its own, so that the readers
// can read it at will as they read any file.
bool readStandardInput(ArchiveFile& file, std::string& failure) {
  int fd = memfd_create("zobrix-standard-input", MFD_CLOEXEC);
  if (fd < 0) {
    failure = std::string("-: ") + std::strerror(errno);
    return false;
  }
  file.handle = FileHandle(fd);
  std::uint8_t piece[64 * 1024];
  for (;;) {
    ssize_t got = read(STDIN_FILENO, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = std::string("-: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    file.size += static_cast<std::uint64_t>(got);
    // Checked before the piece is written, so input over the limit is never stored; exactly 64 MiB
    // still passes.
    if (file.size > kStandardInputLimit) {
      failure = "-: more than " + std::to_string(kStandardInputLimit >> 20) + " MiB on standard input";
      return false;
    }
    // write may take only part of the piece, so the rest is offered again from `done`.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(fd, piece + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      // A write of 0 bytes sets no errno, so EIO stands in for it; without this exit the loop
      // could spin for ever.
      if (put <= 0) {
        failure = std::string("-: ") + std::strerror(put < 0 ? errno : EIO);
        return false;
      }
      done += put;
    }
  }
}

bool openFile(const std::string& path, ArchiveFile& file, std::string& failure) {
  file.path = path;
  // Standard input leaves here, with neither identity nor modification time set.
  if (path == "-") return readStandardInput(file, failure);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failure = path + ": " + std::strerror(errno);
    return false;
  }
  file.handle = FileHandle(fd);
  struct stat status {};
  // Asked of the open descriptor, not the path, so size, identity and time belong to the very file
  // being read even if its name changes hands. The type test is needed because a folder can be
  // opened read-only too.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    failure = path + ": not a regular file";
    return false;
  }
  file.size = static_cast<std::uint64_t>(status.st_size);
  file.identity = FileIdentity::of(status);
  file.modified = status.st_mtime;
  return true;
}

}  // namespace

std::string_view formatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::lbr: return "lbr";
    case ArchiveFormat::standalone: return "standalone";
    case ArchiveFormat::arc: return "arc";
  }
  // Reached only by a value that is none of the enumerators.
  return "lbr";
}

std::vector<std::string> findLibraries(const std::string& operand, std::string& failure) {
  if (operand == "-") return {operand};
  const auto parts = splitPath(operand);  // no structured binding: the lambdas below capture these
  const std::string& folder = parts.first;
  const std::string& last = parts.second;
  bool wildcard = last.find_first_of("*?[") != std::string::npos;
  // A name the walk takes too is found as the walk finds it, first, so that
  // both open the same file even where the folder holds the name as given
  // beside another case of it.
  if (!wildcard && !last.empty() && isLibraryName(last)) {
    std::string name = findLibraryFile(folder, libraryRequest(last));
    if (!name.empty()) return {folder + name};
  }
  if (isRegular(operand)) return {operand};
  std::vector<std::string> found;
  if (wildcard) {
    found = filesInFolder(folder, [&](const std::string& name) {
      return fnmatch(last.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
    });
  } else if (!last.empty()) {
    // As the walk cannot: the name itself in any case.
    found = filesInFolder(folder, [&](const std::string& candidate) { return sameIgnoringCase(candidate, last); });
    if (found.size() > 1) found.resize(1);
  }
  for (std::string& name : found) name = folder + name;
  if (found.empty()) {
    struct stat status {};
    int error = stat(operand.c_str(), &status) == 0 ? 0 : errno;
    failure = operand + ": " + (error != 0 && !wildcard ? std::strerror(error)
                                : wildcard             ? "no file matches"
                                                       : "not a regular file");
  }
  return found;
}

OpenedArchive openArchive(const std::string& path) {
  OpenedArchive opened;
  ArchiveFile file;
  // `status` starts as cannotOpen, so this return needs only the message that openFile wrote.
  if (!openFile(path, file, opened.message)) return opened;
  if (looksLikeLibrary(file)) {
    opened.archive = openLbrArchive(std::move(file), opened.message);
  } else if (looksLikeStandalone(file)) {
    opened.archive = openStandaloneArchive(std::move(file));
  } else if (looksLikeArc(file)) {
    opened.archive = openArcArchive(std::move(file));
  } else {
    opened.status = OpenStatus::notLibrary;
    // No reader has taken the file on this branch, so its path is still there to use.
    opened.message = file.path + ": not a library or archive";
    return opened;
  }
  // A reader that returns null leaves cannotOpen standing, with whatever message it gave.
  if (opened.archive) opened.status = OpenStatus::ok;
  return opened;
}

}  // namespace zobrix::cli
