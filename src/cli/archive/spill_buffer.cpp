/*
 * Gathers bytes in memory up to a limit and the rest in a nameless temporary file, made when the
 * first byte does not fit. Memory holds the start and the file what follows, the order in which
 * Reader gives them back. The first error is kept and ends the gathering. intoSource moves both
 * parts out and leaves the buffer empty.
 */
#include "cli/archive/spill_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/io.h"

namespace zobrix::cli {

namespace {

// A file with no name in the temporary folder.
int unnamedFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  int fd = open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Any other failure, such as a folder without write permission, goes back with errno intact for
  // spill() to keep.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT)) return fd;
  // A file system without O_TMPFILE: a named file, unlinked at once.
  std::string name = path + "/.zobrix-spill-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

void SpillBuffer::emitBytes(const std::uint8_t* bytes, std::size_t count) {
  // Counted before the error check, so size_ tells what was offered, even after a failure.
  size_ += count;
  if (error_ != 0) return;
  // With a limit of 10 and 8 bytes held, 5 more split into 2 for memory and 3 for the file.
  std::size_t room = memory_.size() < memoryLimit_ ? memoryLimit_ - memory_.size() : 0;
  std::size_t keeping = std::min(room, count);
  memory_.insert(memory_.end(), bytes, bytes + keeping);
  if (keeping < count) spill(bytes + keeping, count - keeping);
}

bool SpillBuffer::spill(const std::uint8_t* bytes, std::size_t count) {
  if (file_.get() < 0) {
    file_ = FileHandle(unnamedFile());
    if (file_.get() < 0) {
      error_ = errno;
      return false;
    }
  }
  const io::Transfer put = io::writeAllAt(file_.get(), bytes, count, fileSize_);
  // A write that fails partway still counts the bytes it placed.
  fileSize_ += put.bytes;
  error_ = put.error;
  return put.error == 0;
}

ByteSource SpillBuffer::intoSource(std::string path) {
  ByteSource source;
  source.path = std::move(path);
  source.size = size_;
  source.memory = std::move(memory_);
  source.handle = std::move(file_);
  // A moved-from vector has no promised content, so it is emptied explicitly.
  memory_.clear();
  size_ = fileSize_ = 0;
  return source;
}

SpillBuffer::Reader::Reader(const SpillBuffer& buffer) : buffer_(buffer) {}

bool SpillBuffer::Reader::refill() {
  if (!memoryDone_) {
    memoryDone_ = true;
    if (!buffer_.memory_.empty()) {
      hold(buffer_.memory_.data(), buffer_.memory_.size());
      return true;
    }
  }
  if (fileRead_ >= buffer_.fileSize_) return false;
  piece_.resize(kPieceSize);
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, buffer_.fileSize_ - fileRead_));
  const io::Transfer got = io::readAllAt(buffer_.file_.get(), piece_.data(), want, fileRead_);
  if (got.bytes == 0) return false;
  fileRead_ += got.bytes;
  hold(piece_.data(), got.bytes);
  return true;
}

}  // namespace zobrix::cli
