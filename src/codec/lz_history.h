// The output of an LZH decoder's fast walk (-lh4- to -lhx-, -lz5-,
// -lzs-): one buffer holding the window's worth of bytes before the write
// position, which matches copy from, then the bytes not yet handed on,
// then room for a match to run past the batch by its longest length and
// a copy step. When a batch is full it is handed on and the last window's
// worth of bytes moves to the front: with a batch at least as large as the
// window that is at most one byte moved per byte decoded, and the moved
// bytes never overlap where they go.
//
// The decoders keep the write position in a local pointer, so that it
// stays in a register; this holds the buffer and the two steps that are
// alike for all of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/codec.h"

namespace zobrix::codec {

class LzHistory {
 public:
  static constexpr std::size_t kCopyStep = 8;
  static constexpr std::size_t kSmallestBatch = 32768;

  // Readies the buffer for a member: returns the write position, with
  // `window` bytes before it for the caller to prime.
  std::uint8_t* begin(std::size_t window, std::size_t longestMatch) {
    window_ = window;
    batch_ = std::max(window, kSmallestBatch);
    const std::size_t size = window + batch_ + longestMatch + kCopyStep;
    if (buffer_.size() < size) buffer_.assign(size, 0);
    return buffer_.data() + window_;
  }
  // Where a batch is full: a command starts only before it.
  const std::uint8_t* batchEnd() const { return buffer_.data() + window_ + batch_; }

  // Hands on the bytes from `sent` to `at`.
  template <Sink Out>
  static void send(Out& sink, std::uint8_t*& sent, std::uint8_t* at) {
    emitAll(sink, sent, static_cast<std::size_t>(at - sent));
    sent = at;
  }
  // A full batch handed on, and the window before `at` moved to the
  // front: the new write position.
  template <Sink Out>
  std::uint8_t* roll(Out& sink, std::uint8_t*& sent, std::uint8_t* at) {
    send(sink, sent, at);
    std::memcpy(buffer_.data(), at - window_, window_);
    sent = buffer_.data() + window_;
    return sent;
  }

  // `length` bytes from `back` bytes before `at` (1 to the window), one at
  // a time as the formats define it, so that an overlapping match repeats
  // what it has just written. Where the two are kCopyStep or more apart, a
  // step at a time, which may write up to kCopyStep - 1 bytes past the
  // match (into the room after the batch).
  static void copyMatch(std::uint8_t* at, std::size_t back, std::size_t length) {
    const std::uint8_t* from = at - back;
    if (back >= kCopyStep) {
      for (std::size_t n = 0; n < length; n += kCopyStep) std::memcpy(at + n, from + n, kCopyStep);
    } else {
      for (std::size_t n = 0; n < length; ++n) at[n] = from[n];
    }
  }

 private:
  std::vector<std::uint8_t> buffer_;  // history, batch and room, as large as the largest member's window needed
  std::size_t window_ = 0;            // bytes of history before the batch
  std::size_t batch_ = 0;             // bytes decoded between two hand-overs
};

}  // namespace zobrix::codec
