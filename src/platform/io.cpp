/*
 * Hands the POSIX read and write calls to transferAll as lambdas that advance the pointer and
 * shrink the count by what is done.
 */
#include "platform/io.h"

#include <unistd.h>

namespace zobrix::io {

Transfer readAll(int fd, std::uint8_t* bytes, std::size_t count) {
  return transferAll([&](std::size_t done) { return ::read(fd, bytes + done, count - done); }, count,
                     OnNothing::end);
}

// With offset 100 and count 50, a pread of 30 is followed by one for 20 at 130; the descriptor's
// own position never moves.
Transfer readAllAt(int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  return transferAll(
      [&](std::size_t done) { return ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done)); },
      count, OnNothing::end);
}

// After a failure, bytes still counts what earlier calls wrote.
Transfer writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  return transferAll([&](std::size_t done) { return ::write(fd, bytes + done, count - done); }, count,
                     OnNothing::failure);
}

// Needs a seekable descriptor: on a pipe, pwrite fails with ESPIPE.
Transfer writeAllAt(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  return transferAll(
      [&](std::size_t done) { return ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done)); },
      count, OnNothing::failure);
}

}  // namespace zobrix::io
