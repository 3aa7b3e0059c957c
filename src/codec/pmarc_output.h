// Where a PMarc member's decoded bytes go, for both methods: the history
// that copies reach back into, the PmarcByteList that every output byte
// moves to the front of, the count against the member's original size
// (never a byte past it: a copy is cut there), and the sink.
//
// The reference walk keeps the history as a ring, moves each byte to the
// front one place at a time and hands each byte to the sink as it comes.
// The fast walk writes into a straight buffer, the history's worth of
// bytes before the batch being made, copies several bytes a step, and
// moves the bytes it copies to the front of the list only when a literal
// needs the list, all that came since the last literal at once (most
// bytes of text and of programs come from copies). It hands the batch on
// when it is full and whenever flush() is called: the decoders call it
// before any step that may ask the source for a byte, so the sink has at
// every read what the reference walk would have given it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/codec.h"
#include "codec/pmarc_byte_list.h"
#include "codec/walk.h"

namespace zobrix::codec {

constexpr unsigned kPmarcLongestCopy = 256;  // -pm2-'s longest; -pm1-'s is 244

// The memory behind a PmarcOutput, kept by the decoder so that no member
// pays for it again. kHistory is a power of two and at least the farthest
// a copy reaches.
template <std::size_t kHistory>
struct PmarcWindow {
  static_assert((kHistory & (kHistory - 1)) == 0);
  static constexpr std::size_t kBatch = 16384;
  static constexpr std::size_t kCopyStep = 8;
  static constexpr std::size_t kOverrun = kPmarcLongestCopy + kCopyStep;

  std::array<std::uint8_t, kHistory> ring{};  // the reference walk's history
  // The fast walk's: the history, the batch, and room for a copy begun
  // near the batch's end, which may also write a step's worth past itself.
  std::array<std::uint8_t, kHistory + kBatch + kOverrun> straight{};
};

template <Walk How, std::size_t kHistory, Sink Out>
class PmarcOutput {
 public:
  using Window = PmarcWindow<kHistory>;

  // A member's output: `before` fills the history that lies before the
  // first byte (-pm2- reads spaces there; -pm1- never reaches it).
  PmarcOutput(Window& window, std::uint8_t before, Out& sink, std::uint64_t originalSize)
      : window_(window), sink_(sink), size_(originalSize) {
    list_.reset();
    if constexpr (How == Walk::fast) {
      std::fill(window_.straight.begin(), window_.straight.begin() + kHistory, before);
      start_ = window_.straight.data() + kHistory;
      at_ = sent_ = listed_ = start_;
    } else {
      window_.ring.fill(before);
    }
  }
  PmarcOutput(const PmarcOutput&) = delete;
  PmarcOutput& operator=(const PmarcOutput&) = delete;

  std::uint64_t produced() const { return produced_; }
  bool full() const { return produced_ == size_; }

  // The byte at `position` in the byte list.
  void literal(unsigned position) {
    ++produced_;
    if constexpr (How == Walk::fast) {
      catchUp();
      *at_++ = list_.take(position);
      listed_ = at_;
    } else {
      put(list_.takeReference(position));
    }
  }

  // `length` bytes (at most kPmarcLongestCopy) from `back` bytes before the
  // next one (1 to kHistory), one at a time in effect, so a copy may
  // overlap itself; cut at the original size.
  void copy(unsigned back, unsigned length) {
    const auto count = static_cast<unsigned>(std::min<std::uint64_t>(length, size_ - produced_));
    produced_ += count;
    if constexpr (How == Walk::fast) {
      const std::uint8_t* from = at_ - back;
      if (back >= count) {
        std::memcpy(at_, from, count);
      } else if (back >= Window::kCopyStep) {
        for (unsigned n = 0; n < count; n += Window::kCopyStep) std::memcpy(at_ + n, from + n, Window::kCopyStep);
      } else {
        for (unsigned n = 0; n < count; ++n) at_[n] = from[n];
      }
      at_ += count;
    } else {
      for (unsigned n = 0; n < count; ++n) {
        const std::uint8_t byte = window_.ring[(ringAt_ - back) & kMask];
        put(byte);
        list_.moveToFrontReference(byte);
      }
    }
  }

  // Before each step of the fast walk: room in the batch for its bytes,
  // the full batch handed on and the history moved down before it (the
  // list caught up first, as its bytes move).
  void makeRoom() {
    if constexpr (How == Walk::fast) {
      if (at_ < start_ + Window::kBatch) [[likely]]
        return;
      flush();
      catchUp();
      std::memmove(window_.straight.data(), at_ - kHistory, kHistory);
      at_ = sent_ = listed_ = start_;
    }
  }

  // Hands on every byte made so far.
  void flush() {
    if constexpr (How == Walk::fast) {
      emitAll(sink_, sent_, static_cast<std::size_t>(at_ - sent_));
      sent_ = at_;
    }
  }

 private:
  static constexpr std::size_t kMask = kHistory - 1;

  // Fast: the bytes copied since the last literal, moved to the front of
  // the list at once, when a literal needs the list.
  void catchUp() {
    list_.moveToFront(listed_, static_cast<std::size_t>(at_ - listed_));
    listed_ = at_;
  }

  void put(std::uint8_t byte) {
    window_.ring[ringAt_++ & kMask] = byte;
    sink_.emitByte(byte);
  }

  Window& window_;                  // the history (and the fast walk's batch)
  Out& sink_;                       // where the bytes go
  PmarcByteList list_;              // the byte list as of the last byte moved in it
  std::uint64_t size_;              // the member's original size
  std::uint64_t produced_ = 0;      // bytes output so far, copies counted as cut
  std::size_t ringAt_ = 0;          // reference: where the next byte goes in the ring, before masking
  std::uint8_t* start_ = nullptr;   // fast: the batch's first byte, after the history
  std::uint8_t* at_ = nullptr;      // fast: where the next byte goes
  std::uint8_t* sent_ = nullptr;    // fast: the first byte not yet handed on
  std::uint8_t* listed_ = nullptr;  // fast: the first byte not yet moved in the list
};

}  // namespace zobrix::codec
