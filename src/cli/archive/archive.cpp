#include "cli/archive/archive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/archive/arc_archive.h"
#include "cli/archive/lbr_archive.h"
#include "cli/archive/standalone_archive.h"
#include "platform/io.h"

namespace zobrix::cli {

namespace {

constexpr std::uint64_t kStandardInputLimit = 64u << 20;  // far more than a library's 16-bit records reach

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
    const io::Transfer got = io::readAll(STDIN_FILENO, piece, sizeof piece);
    if (got.error != 0) {
      failure = std::string("-: ") + std::strerror(got.error);
      return false;
    }
    file.size += got.bytes;
    if (file.size > kStandardInputLimit) {
      failure = "-: more than " + std::to_string(kStandardInputLimit >> 20) + " MiB on standard input";
      return false;
    }
    const io::Transfer put = io::writeAll(fd, piece, got.bytes);
    if (put.error != 0) {
      failure = std::string("-: ") + std::strerror(put.error);
      return false;
    }
    if (got.bytes < sizeof piece) return true;  // the end of the input
  }
}

bool openFile(const std::string& path, ArchiveFile& file, std::string& failure) {
  file.path = path;
  if (path == "-") return readStandardInput(file, failure);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failure = path + ": " + std::strerror(errno);
    return false;
  }
  file.handle = FileHandle(fd);
  struct stat status {};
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
  return "lbr";
}

OpenedArchive openArchive(const std::string& path) {
  OpenedArchive opened;
  ArchiveFile file;
  if (!openFile(path, file, opened.message)) return opened;
  if (looksLikeLibrary(file)) {
    opened.archive = openLbrArchive(std::move(file), opened.message);
  } else if (looksLikeStandalone(file)) {
    opened.archive = openStandaloneArchive(std::move(file));
  } else if (looksLikeArc(file)) {
    opened.archive = openArcArchive(std::move(file));
  } else {
    opened.status = OpenStatus::notLibrary;
    opened.message = file.path + ": not a library or archive";
    return opened;
  }
  if (opened.archive) opened.status = OpenStatus::ok;
  return opened;
}

}  // namespace zobrix::cli
