/*
 * Closes the owned descriptor on destruction and before a move assignment takes another;
 * self-assignment keeps it.
 */
#include "platform/file_handle.h"

#include <unistd.h>

namespace zobrix {

FileHandle::~FileHandle() {
  if (fd_ >= 0) close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

}  // namespace zobrix
