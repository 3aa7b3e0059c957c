// The one loop each for reading and for writing a run of bytes through a
// descriptor: a call that a signal cuts short (EINTR) is made again, and
// one that moves part of the run goes on from where it stopped. The two
// differ only in what a call that moves nothing means: for a read, the end
// of the file; for a write, a failure (EIO), since a device that takes
// nothing now would take nothing the next time either, and trying again
// would spin for ever.
//
// The walk's console and file writes (posix_console.cpp, posix_files.cpp)
// keep loops of their own, on purpose: they notice a break between calls.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace zobrix::io {

// What a loop came to.
struct Transfer {
  std::size_t bytes = 0;  // moved before the end, the failure or the last byte
  int error = 0;          // errno of the failure; 0 when there was none

  // Every one of `count` bytes moved.
  bool whole(std::size_t count) const { return error == 0 && bytes == count; }
};

enum class OnNothing : std::uint8_t {
  end,      // a read: the file has no more
  failure,  // a write: EIO
};

// The loop itself. `call(done)` moves what it can of the bytes from `done`
// on, as read(2) or write(2) would, and returns what they return.
template <class Call>
Transfer transferAll(Call&& call, std::size_t count, OnNothing nothing) {
  Transfer transfer;
  while (transfer.bytes < count) {
    const ssize_t moved = call(transfer.bytes);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) {
      transfer.error = errno;
      break;
    }
    if (moved == 0) {
      if (nothing == OnNothing::failure) transfer.error = EIO;
      break;
    }
    transfer.bytes += static_cast<std::size_t>(moved);
  }
  return transfer;
}

// Up to `count` bytes, fewer only at the end of the file or on a failure.
Transfer readAll(int fd, std::uint8_t* bytes, std::size_t count);
Transfer readAllAt(int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset);

// Every byte, unless a write fails.
Transfer writeAll(int fd, const std::uint8_t* bytes, std::size_t count);
Transfer writeAllAt(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset);

}  // namespace zobrix::io
