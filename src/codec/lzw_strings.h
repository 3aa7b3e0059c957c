// The strings of an LZW code table: each entry is an earlier entry plus
// one byte, or a single byte. Every entry keeps its length and the first
// kKept bytes of its string (copied from its predecessor's when it is
// defined), so that most strings are spelled by one copy; a longer one is
// written backwards along its predecessors down to the entry whose kept
// bytes end it. spellReference always walks the predecessors, one byte a
// step: what spell is tested against.
//
// An entry is only ever defined from one defined before it, and a string is
// never changed while another extends it (a table is only cleared whole),
// so the walk always ends at a single byte within `length` steps and the
// kept copies stay true.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zobrix::codec {

template <std::size_t Entries>
struct LzwStrings {
  static constexpr std::size_t kEntries = Entries;
  static constexpr std::size_t kLongest = Entries;  // a string grows by one byte an entry
  static constexpr std::size_t kKept = 16;
  // spell writes up to this many bytes past a string's end.
  static constexpr std::size_t kOverrun = kKept;

  std::array<std::uint16_t, Entries> predecessor{};  // the entry this one extends; itself for a single byte
  std::array<std::uint8_t, Entries> last{};          // the string's last byte
  std::array<std::uint16_t, Entries> length{};       // bytes in the string
  std::array<std::array<std::uint8_t, kKept>, Entries> kept{};  // the string's first bytes

  std::uint8_t firstByte(std::uint16_t entry) const { return kept[entry][0]; }

  void defineByte(std::uint16_t entry, std::uint8_t byte) {
    predecessor[entry] = entry;
    last[entry] = byte;
    length[entry] = 1;
    kept[entry][0] = byte;
  }
  void define(std::uint16_t entry, std::uint16_t pred, std::uint8_t byte) {
    const auto count = static_cast<std::uint16_t>(length[pred] + 1);
    predecessor[entry] = pred;
    last[entry] = byte;
    length[entry] = count;
    kept[entry] = kept[pred];
    if (count <= kKept) kept[entry][count - 1] = byte;
  }
  // Writes the entry's string to [at, at + length), and may write up to
  // kOverrun bytes after it; gives the length.
  std::size_t spell(std::uint16_t entry, std::uint8_t* at) const {
    const std::size_t count = length[entry];
    if (count > kKept) {
      std::uint8_t* end = at + count;
      while (length[entry] > kKept) {
        *--end = last[entry];
        entry = predecessor[entry];
      }
    }
    std::memcpy(at, kept[entry].data(), kKept);
    return count;
  }
  // The same, one byte a step along the predecessors, writing nothing past the end.
  std::size_t spellReference(std::uint16_t entry, std::uint8_t* at) const {
    const std::size_t count = length[entry];
    for (std::size_t i = count; i > 1; --i) {
      at[i - 1] = last[entry];
      entry = predecessor[entry];
    }
    at[0] = last[entry];
    return count;
  }
};

}  // namespace zobrix::codec
