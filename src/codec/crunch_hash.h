// The 5,003-slot table in which crunch 2.x's encoder enters every string,
// and in which a decoder must find, once the code table is full, the entry
// to reuse: so the decoder keeps it exactly as the encoder did, and the
// encoder (crunch_encoder.h) keeps the decoder's. A string (pred, byte)
// goes to the first empty slot of its probe sequence: d0, then back by
// 5,003 - d0 each step, which visits every slot before coming round again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zobrix::codec {

constexpr std::size_t kCrunchHashSlots = 5003;

struct CrunchHashTable {
  static constexpr std::uint16_t kEmpty = 0xFFFF;

  std::array<std::uint16_t, kCrunchHashSlots> slots{};  // entry numbers; kEmpty where free

  void clear() { slots.fill(kEmpty); }

  static std::size_t start(std::uint16_t pred, std::uint8_t byte) {
    return ((((pred >> 4) & 0xFFu) ^ byte) | ((pred & 0xFu) << 8)) + 1;
  }
  static std::size_t next(std::size_t slot, std::size_t start) {
    return slot >= kCrunchHashSlots - start ? slot - (kCrunchHashSlots - start) : slot + start;
  }

  void enter(std::uint16_t pred, std::uint8_t byte, std::uint16_t entry) {
    const std::size_t first = start(pred, byte);
    std::size_t slot = first;
    while (slots[slot] != kEmpty) slot = next(slot, first);
    slots[slot] = entry;
  }

  // From `slot` on the sequence that begins at `first`, the first slot that
  // is empty or holds an entry never used as a code: what the reuse rule
  // walks to.
  template <class Referenced>
  std::size_t firstUnreferenced(std::size_t slot, std::size_t first, const Referenced& referenced) const {
    while (slots[slot] != kEmpty && referenced[slots[slot]]) slot = next(slot, first);
    return slot;
  }
};

}  // namespace zobrix::codec
