// The strings of an LZW code table: each entry is an earlier entry plus
// one byte, or a single byte. Spelling an entry walks its predecessors,
// writing backwards from its last byte, so it costs one step a byte and no
// memory but the table's. Every entry's first byte and length are kept, for
// the new strings a code defines and for the place its spelling needs.
//
// An entry is only ever defined from one defined before it, so the walk
// always ends at a single byte within `length` steps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zobrix::codec {

template <std::size_t Entries>
struct LzwStrings {
  static constexpr std::size_t kEntries = Entries;
  static constexpr std::size_t kLongest = Entries;  // a string grows by one byte an entry

  std::array<std::uint16_t, Entries> predecessor{};  // the entry this one extends; itself for a single byte
  std::array<std::uint8_t, Entries> last{};          // the string's last byte
  std::array<std::uint8_t, Entries> first{};         // the string's first byte
  std::array<std::uint16_t, Entries> length{};       // bytes in the string; 0: not defined

  void defineByte(std::uint16_t entry, std::uint8_t byte) {
    predecessor[entry] = entry;
    last[entry] = byte;
    first[entry] = byte;
    length[entry] = 1;
  }
  void define(std::uint16_t entry, std::uint16_t pred, std::uint8_t byte) {
    predecessor[entry] = pred;
    last[entry] = byte;
    first[entry] = first[pred];
    length[entry] = static_cast<std::uint16_t>(length[pred] + 1);
  }
  // Writes the entry's string to [at, at + length) and gives the length.
  std::size_t spell(std::uint16_t entry, std::uint8_t* at) const {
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
