#include "cli/archive/byte_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zobrix::cli {

namespace {

constexpr std::uint64_t kStandardInputLimit = 64u << 20;  // far more than a library's 16-bit records reach

// Bytes that cannot be read at will (standard input, a pipe named by its
// path), read whole into a file of its own, so that the readers can read
// them at will as they read any file.
bool readWhole(int from, ByteSource& file, std::string& failure) {
  int fd = memfd_create("zobrix-standard-input", MFD_CLOEXEC);
  if (fd < 0) {
    failure = file.path + ": " + std::strerror(errno);
    return false;
  }
  file.handle = FileHandle(fd);
  std::uint8_t piece[64 * 1024];
  for (;;) {
    const io::Transfer got = io::readAll(from, piece, sizeof piece);
    if (got.error != 0) {
      failure = file.path + ": " + std::strerror(got.error);
      return false;
    }
    file.size += got.bytes;
    if (file.size > kStandardInputLimit) {
      failure = file.path + ": more than " + std::to_string(kStandardInputLimit >> 20) +
                (file.path == "-" ? " MiB on standard input" : " MiB from a pipe");
      return false;
    }
    const io::Transfer put = io::writeAll(fd, piece, got.bytes);
    if (put.error != 0) {
      failure = file.path + ": " + std::strerror(put.error);
      return false;
    }
    if (got.bytes < sizeof piece) return true;  // the end of the input
  }
}

// A file that is no regular file but is read from start to end all the
// same: a pipe, a socket, a terminal (what /dev/stdin and <(...) name).
bool readsAsAStream(const struct stat& status, int fd) {
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return true;
  return S_ISCHR(status.st_mode) && lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE;
}

}  // namespace

io::Transfer ByteSource::read(std::uint8_t* bytes, std::size_t count, std::uint64_t offset) const {
  io::Transfer done;
  if (offset < memory.size()) {
    done.bytes = static_cast<std::size_t>(std::min<std::uint64_t>(count, memory.size() - offset));
    std::memcpy(bytes, memory.data() + offset, done.bytes);
  }
  if (done.bytes == count || handle.get() < 0) return done;  // no file: the bytes end with the memory
  const std::uint64_t inFile = offset + done.bytes - memory.size();
  const io::Transfer rest = io::readAllAt(handle.get(), bytes + done.bytes, count - done.bytes, inFile);
  done.bytes += rest.bytes;
  done.error = rest.error;
  return done;
}

bool ByteSource::readExactly(std::uint8_t* bytes, std::size_t count, std::uint64_t offset) const {
  const io::Transfer got = read(bytes, count, offset);
  if (got.error != 0) errno = got.error;
  return got.whole(count);
}

ByteSource openedByteSource(std::string path, FileHandle handle, const struct stat& status) {
  ByteSource file;
  file.path = std::move(path);
  file.handle = std::move(handle);
  file.size = static_cast<std::uint64_t>(status.st_size);
  file.identity = FileIdentity::of(status);
  file.modified = status.st_mtime;
  return file;
}

bool openByteSource(const std::string& path, ByteSource& file, std::string& failure) {
  file.path = path;
  if (path == "-") return readWhole(STDIN_FILENO, file, failure);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failure = path + ": " + std::strerror(errno);
    return false;
  }
  FileHandle named(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    failure = path + ": " + std::strerror(errno);
    return false;
  }
  if (readsAsAStream(status, fd)) return readWhole(fd, file, failure);  // as "-" is read
  if (!S_ISREG(status.st_mode)) {
    failure = path + ": not a regular file";
    return false;
  }
  file.handle = std::move(named);
  file.size = static_cast<std::uint64_t>(status.st_size);
  file.identity = FileIdentity::of(status);
  file.modified = status.st_mtime;
  return true;
}

}  // namespace zobrix::cli
