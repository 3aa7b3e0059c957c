// The strings of an LZW code table, for every LZW decoder here (crunch 1.x
// and 2.x, ARC methods 5 to 9): each entry is an earlier entry plus one
// byte, or a single byte. Every entry keeps its length and, for the fast
// walk, a copy of the first kKept bytes of its string (its predecessor's
// copy with the new byte stored after them), so that most strings are
// spelled by one copy; a longer one is written backwards along its
// predecessors down to the entry whose kept bytes end it. The reference
// walk keeps no copies: it finds a string's first byte and spells it
// along the predecessors, one byte a step.
//
// An entry is only ever defined from one defined before it, and a string is
// never changed while another extends it (a table is only cleared whole,
// and an entry given a new string is one no other extends), so the walk
// always ends at a single byte within `length` steps and the kept copies
// stay true. Each run defines its single bytes afresh with one walk, so
// the two walks never share what one of them left.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/walk.h"

namespace zobrix::codec {

template <std::size_t Entries>
struct LzwStrings {
  static constexpr std::size_t kEntries = Entries;
  static constexpr std::size_t kLongest = Entries;  // a string grows by one byte an entry
  static constexpr std::size_t kKept = 16;
  // spell writes up to this many bytes past a string's end.
  static constexpr std::size_t kOverrun = kKept;
  static_assert(Entries <= 0x10000, "entries and lengths are 16-bit");

  std::array<std::uint16_t, Entries> predecessor{};  // the entry this one extends; itself for a single byte
  std::array<std::uint8_t, Entries> last{};          // the string's last byte
  std::array<std::uint16_t, Entries> length{};       // bytes in the string; 0: no string (yet)
  // The fast walk's copy of the string's first kKept bytes (what lies past
  // a shorter string's end is of no account).
  std::array<std::array<std::uint8_t, kKept>, Entries> kept{};

  void forget(std::uint16_t entry) { length[entry] = 0; }

  // The decoders' loops take these once a code or more: they are pinned
  // inline, where the compiler would otherwise leave some out of a loop.
  template <Walk How>
  [[gnu::always_inline]] std::uint8_t firstByte(std::uint16_t entry) const {
    if constexpr (How == Walk::fast) {
      return kept[entry][0];
    } else {
      while (length[entry] > 1) entry = predecessor[entry];
      return last[entry];
    }
  }

  template <Walk How>
  void defineByte(std::uint16_t entry, std::uint8_t byte) {
    predecessor[entry] = entry;
    last[entry] = byte;
    length[entry] = 1;
    if constexpr (How == Walk::fast) kept[entry][0] = byte;
  }
  template <Walk How>
  [[gnu::always_inline]] void define(std::uint16_t entry, std::uint16_t pred, std::uint8_t byte) {
    const auto count = static_cast<std::uint16_t>(length[pred] + 1);
    predecessor[entry] = pred;
    last[entry] = byte;
    length[entry] = count;
    if constexpr (How == Walk::fast) {
      kept[entry] = kept[pred];
      if (count <= kKept) kept[entry][count - 1u] = byte;
    }
  }

  // The fast walk: writes the entry's string to [at, at + length), and may
  // write up to kOverrun bytes after it; gives the length.
  [[gnu::always_inline]] std::size_t spell(std::uint16_t entry, std::uint8_t* at) const {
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
  // The reference walk: the same, one byte a step along the predecessors,
  // writing nothing past the end.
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
