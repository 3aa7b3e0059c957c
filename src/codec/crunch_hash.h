// The codes of crunch 2.x as its encoder and decoder both number them, and
// the 5,003-slot table in which the encoder enters every string and in
// which a decoder must find, once the code table is full, the entry to
// reuse: so the decoder keeps it exactly as the encoder did, and the
// encoder (crunch_encoder.cpp) keeps the decoder's. A string (pred, byte)
// goes to the first empty slot of its probe sequence: d0, then back by
// 5,003 - d0 each step, which visits every slot before coming round again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zobrix::codec {

constexpr std::size_t kCrunchEntries = 4096;
constexpr std::size_t kCrunchHashSlots = 5003;

// Codes of 9 to 12 bits; 0-255 the single bytes, four reserved codes,
// then the strings.
struct CrunchCodes {
  static constexpr int kMinWidth = 9;
  static constexpr int kMaxWidth = 12;
  static constexpr std::uint16_t kEnd = 0x100;
  static constexpr std::uint16_t kReset = 0x101;
  static constexpr std::uint16_t kFillerA = 0x102;
  static constexpr std::uint16_t kFillerB = 0x103;
  static constexpr std::uint16_t kFirstFree = 0x104;
  static_assert(std::size_t{1} << kMaxWidth == kCrunchEntries);

  // The width of the next code once an addition has made `nextFree` the
  // entry the next one fills: it grows one entry early.
  static constexpr int widthAfter(int width, std::size_t nextFree) {
    return width < kMaxWidth && nextFree == (std::size_t{1} << width) - 1 ? width + 1 : width;
  }
};

struct CrunchHashTable {
  static constexpr std::uint16_t kEmpty = 0xFFFF;
  static constexpr std::uint16_t kSingleBytePredecessor = 0x3FFF;  // a single byte's "predecessor" in the hash
  static constexpr std::uint16_t kReservedPredecessor = 0x7FFF;    // the reserved codes', each with byte 0

  std::array<std::uint16_t, kCrunchHashSlots> slots{};  // entry numbers; kEmpty where free

  void clear() { slots.fill(kEmpty); }

  // Empty but for the single bytes and the reserved codes, entered as the
  // encoder enters them at its start and at every reset.
  void enterStartEntries() {
    clear();
    for (unsigned byte = 0; byte < 256; ++byte)
      enter(kSingleBytePredecessor, static_cast<std::uint8_t>(byte), static_cast<std::uint16_t>(byte));
    for (std::uint16_t code = CrunchCodes::kEnd; code < CrunchCodes::kFirstFree; ++code)
      enter(kReservedPredecessor, 0, code);
  }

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
