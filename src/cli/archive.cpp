#include "cli/archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/lbr_archive.h"
#include "cli/standalone.h"

namespace zobrix::cli {

namespace {

// The path as given; when nothing is there and its last component has no
// extension, the same with ".lbr", then ".LBR".
std::vector<std::string> candidatePaths(const std::string& path) {
  std::vector<std::string> candidates{path};
  std::size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!last.empty() && last.find('.') == std::string::npos) {
    candidates.push_back(path + ".lbr");
    candidates.push_back(path + ".LBR");
  }
  return candidates;
}

}  // namespace

OpenedArchive openArchive(const std::string& path) {
  OpenedArchive opened;
  ArchiveFile file;
  int error = ENOENT;
  for (const std::string& candidate : candidatePaths(path)) {
    int fd = open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      file.handle = FileHandle(fd);
      file.path = candidate;
      break;
    }
    error = errno;
    if (error != ENOENT) break;
  }
  if (file.fd() < 0) {
    opened.message = path + ": " + std::strerror(error);
    return opened;
  }
  struct stat status {};
  if (fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode)) {
    opened.message = file.path + ": not a regular file";
    return opened;
  }
  file.size = static_cast<std::uint64_t>(status.st_size);
  file.device = status.st_dev;
  file.inode = status.st_ino;

  if (looksLikeLibrary(file)) {
    opened.archive = openLbrArchive(std::move(file), opened.message);
  } else if (looksLikeStandalone(file)) {
    opened.archive = openStandaloneArchive(std::move(file));
  } else {
    opened.status = OpenStatus::notLibrary;
    opened.message = file.path + ": not a library";
    return opened;
  }
  if (opened.archive) opened.status = OpenStatus::ok;
  return opened;
}

}  // namespace zobrix::cli
