// The PmarcByteList: the list of the 256 byte values, most recently output
// first, through which both PMarc methods code their literals. A literal
// is a position in the list; every byte that is output, literal or copied,
// then moves to the front, the bytes before it each moving one place down.
//
// The list starts as 0x20 ... 0x7F, 0x00 ... 0x1F, 0xA0 ... 0xDF,
// 0x80 ... 0x9F, 0xE0 ... 0xFF (the space first), afresh for every member.
//
// takeReference and moveToFrontReference move one byte one place at a
// time, as the rule reads. take does the same with the library's memory
// move. moveToFront moves many bytes at once: after a run of moves the
// list holds the bytes moved, each at its last move, latest first, then
// the others as they stood. Those others change place only up to the
// farthest of the bytes moved, so that is as far as it reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zobrix::codec {

class PmarcByteList {
 public:
  static constexpr std::size_t kSize = 256;

  PmarcByteList() { reset(); }

  // The start-up order: the byte values in the runs 0x20-0x7F, 0x00-0x1F,
  // 0xA0-0xDF, 0x80-0x9F, 0xE0-0xFF.
  void reset() {
    struct Run {
      unsigned first;
      unsigned last;
    };
    constexpr Run kRuns[] = {{0x20, 0x7F}, {0x00, 0x1F}, {0xA0, 0xDF}, {0x80, 0x9F}, {0xE0, 0xFF}};
    std::size_t at = 0;
    for (const Run& run : kRuns)
      for (unsigned byte = run.first; byte <= run.last; ++byte) bytes_[at++] = static_cast<std::uint8_t>(byte);
  }

  std::uint8_t at(unsigned position) const { return bytes_[position]; }

  // The byte at `position` (0-255), moved to the front.
  std::uint8_t take(unsigned position) {
    const std::uint8_t byte = bytes_[position];
    std::memmove(bytes_.data() + 1, bytes_.data(), position);
    bytes_[0] = byte;
    return byte;
  }

  // Bytes that were output, in order, each moved to the front: a few one
  // at a time, more at once.
  void moveToFront(const std::uint8_t* bytes, std::size_t count) {
    if (count <= kOneAtATime) {
      for (std::size_t n = 0; n < count; ++n) moveOne(bytes[n]);
      return;
    }
    // The bytes moved, latest first, each once. Both loops count rather
    // than branch on whether a byte was seen, which no branch predicts.
    std::array<std::uint64_t, kSize / 64> seen{};
    std::array<std::uint8_t, kSize + 1> moved;
    std::size_t distinct = 0;
    for (std::size_t n = count; n-- > 0 && distinct < kSize;) {
      const std::uint8_t byte = bytes[n];
      std::uint64_t& word = seen[byte / 64];
      const std::uint64_t bit = std::uint64_t{1} << (byte % 64);
      moved[distinct] = byte;
      distinct += (word & bit) == 0;
      word |= bit;
    }
    // The others before the farthest of them, in their order.
    std::array<std::uint8_t, kSize + 1> others;
    std::size_t kept = 0;
    std::size_t place = 0;
    for (std::size_t found = 0; found < distinct; ++place) {
      const std::uint8_t byte = bytes_[place];
      const auto wasSeen = static_cast<std::size_t>(seen[byte / 64] >> (byte % 64) & 1);
      others[kept] = byte;
      kept += 1 - wasSeen;
      found += wasSeen;
    }
    std::memcpy(bytes_.data(), moved.data(), distinct);
    std::memcpy(bytes_.data() + distinct, others.data(), kept);
  }

  std::uint8_t takeReference(unsigned position) {
    const std::uint8_t byte = bytes_[position];
    for (unsigned place = position; place > 0; --place) bytes_[place] = bytes_[place - 1];
    bytes_[0] = byte;
    return byte;
  }
  void moveToFrontReference(std::uint8_t byte) {
    unsigned position = 0;
    while (bytes_[position] != byte) ++position;
    takeReference(position);
  }

  bool operator==(const PmarcByteList&) const = default;

 private:
  // Up to this many bytes are moved one at a time: moving them at once
  // reads the list as far as the farthest, which for a few bytes costs
  // more than finding each (measured on text and on random bytes).
  static constexpr std::size_t kOneAtATime = 4;

  void moveOne(std::uint8_t byte) {
    if (bytes_[0] == byte) return;
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(bytes_.data(), byte, kSize));
    take(static_cast<unsigned>(found - bytes_.data()));
  }

  std::array<std::uint8_t, kSize> bytes_{};  // bytes_[0] is the most recent
};

}  // namespace zobrix::codec
