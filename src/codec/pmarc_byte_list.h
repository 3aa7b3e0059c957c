// The PmarcByteList: the list of the 256 byte values, most recently output
// first, through which both PMarc methods code their literals. A literal
// is a position in the list; every byte that is output, literal or copied,
// then moves to the front, the bytes before it each moving one place down.
//
// The list starts as 0x20 ... 0x7F, 0x00 ... 0x1F, 0xA0 ... 0xDF,
// 0x80 ... 0x9F, 0xE0 ... 0xFF (the space first), afresh for every member.
//
// take and moveToFront search and shift with the library's memory
// functions; takeReference and moveToFrontReference do the same one place
// at a time, as the rule reads, and are what the fast ones are tested
// against.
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
  // A byte that was output, moved to the front. Repeated bytes are already
  // there, so that case returns at once.
  void moveToFront(std::uint8_t byte) {
    if (bytes_[0] == byte) return;
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(bytes_.data(), byte, kSize));
    take(static_cast<unsigned>(found - bytes_.data()));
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
  std::array<std::uint8_t, kSize> bytes_{};  // bytes_[0] is the most recent
};

}  // namespace zobrix::codec
