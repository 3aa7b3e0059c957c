/*
 * Closes an owned descriptor at destruction or when a move assignment replaces it; a negative one
 * means none.
 */
#include "cli/file_handle.h"

#include <unistd.h>

namespace zobrix::cli {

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

}  // namespace zobrix::cli
