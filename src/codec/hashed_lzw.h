// The hashed 12-bit LZW table of ARC 4.x (methods 5, 6 and 7) and of CP/M
// crunch 1.x: where each new string (predecessor code, byte) is placed.
// A code is a slot number, the slot its string was placed in. A string
// goes to the slot its hash names if that one is free; otherwise to the
// first free slot from 101 past the end of the collision chain that
// starts at the hashed slot (then +1 at a time, round the table), and the
// chain's end is linked to it. Link 0 means "none": slot 0 is taken before
// any link is made (ARC places byte 0x01 there; crunch 1.x reserves it).
//
// What differs between the formats is a parameter: the hash (mid-square
// for ARC 5 and 6 and crunch 1.x, multiply for ARC 7) and whether slot 0
// is reserved. The single bytes are placed first, through the hash like
// any string, with the predecessor kHashedNoPredecessor.
//
// Memory is the two arrays; nothing depends on the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/walk.h"

namespace zobrix::codec {

constexpr std::size_t kHashedSlots = 4096;
constexpr std::uint16_t kHashedNoPredecessor = 0xFFFF;

enum class LzwHash : std::uint8_t { midSquare, multiply };

// (p + c) | 0x800 squared, its middle 12 bits; p + c wraps at 16 bits, so
// that a single byte's key is the byte less one.
constexpr std::uint16_t midSquareHash(std::uint16_t pred, std::uint8_t byte) {
  const std::uint32_t key = ((std::uint32_t{pred} + byte) | 0x0800) & 0xFFFF;
  return static_cast<std::uint16_t>(((key * key) >> 6) & (kHashedSlots - 1));
}

constexpr std::uint16_t multiplyHash(std::uint16_t pred, std::uint8_t byte) {
  constexpr std::uint32_t kMultiplier = 15073;
  const std::uint32_t key = (std::uint32_t{pred} + byte) & 0xFFFF;
  return static_cast<std::uint16_t>((key * kMultiplier) & (kHashedSlots - 1));
}

constexpr std::uint16_t hashedLzwHash(LzwHash hash, std::uint16_t pred, std::uint8_t byte) {
  switch (hash) {
    case LzwHash::midSquare: return midSquareHash(pred, byte);
    case LzwHash::multiply: return multiplyHash(pred, byte);
  }
  return midSquareHash(pred, byte);
}

// Where a new string goes, and the chain end that must then link to it.
struct HashedPlace {
  static constexpr std::uint16_t kNoChainEnd = 0xFFFF;  // the hashed slot itself was free
  std::uint16_t slot;
  std::uint16_t chainEnd;
};

class HashedLzwSlots {
 public:
  static constexpr std::uint16_t kProbeSkip = 101;
  static constexpr std::uint16_t kMask = kHashedSlots - 1;

  // Every slot free and unlinked; slot 0 taken when reserved.
  void reset(bool slotZeroReserved) {
    taken_.fill(false);
    chain_.fill(0);
    taken_[0] = slotZeroReserved;
    free_ = slotZeroReserved ? kHashedSlots - 1 : kHashedSlots;
  }
  bool taken(std::uint16_t slot) const { return taken_[slot & kMask]; }
  // Free slots left; find() is only asked while one is.
  std::size_t free() const { return free_; }

  HashedPlace find(LzwHash hash, std::uint16_t pred, std::uint8_t byte) const {
    std::uint16_t slot = hashedLzwHash(hash, pred, byte);
    if (!taken_[slot]) return {slot, HashedPlace::kNoChainEnd};
    std::uint16_t end = slot;
    // Each link points to a slot taken after the one it leaves, so a chain
    // has no loop; the count is a bound all the same.
    for (std::size_t steps = 0; chain_[end] != 0 && steps < kHashedSlots; ++steps) end = chain_[end];
    slot = static_cast<std::uint16_t>((end + kProbeSkip) & kMask);
    for (std::size_t steps = 0; taken_[slot] && steps < kHashedSlots; ++steps)
      slot = static_cast<std::uint16_t>((slot + 1) & kMask);
    return {slot, end};
  }
  // Takes the slot find() gave, linking the chain to it.
  void take(HashedPlace place) {
    if (place.chainEnd != HashedPlace::kNoChainEnd) chain_[place.chainEnd] = place.slot;
    taken_[place.slot] = true;
    --free_;
  }

  // A decoder's start: every slot free (slot 0 taken when reserved), then
  // the 256 single bytes placed in order.
  template <Walk How, class Strings>
  void start(LzwHash hash, bool slotZeroReserved, Strings& strings) {
    reset(slotZeroReserved);
    for (unsigned byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<std::uint8_t>(byte);
      const HashedPlace at = find(hash, kHashedNoPredecessor, b);
      take(at);
      strings.template defineByte<How>(at.slot, b);
    }
  }

  // What a decoder's code after the first does to the table: `entry`
  // follows the code `last`. While slots remain, a code whose slot is
  // taken places (last, its first byte). A code whose slot is still free
  // can only be the string this step places (last plus its own first
  // byte), and that string must land on exactly that slot: false when it
  // does not, or when no slot remains (the data is corrupt). Inlined into
  // the decoders' loops, where it runs once a code. The table is full
  // after at most 3,840 codes and stays so: the hints keep that path (a
  // taken slot, nothing to place) straight through the loop, where GCC
  // had put the placing path and sent the common one a jump further off.
  template <Walk How, class Strings>
  [[gnu::always_inline]] bool follow(LzwHash hash, std::uint16_t last, std::uint16_t entry, Strings& strings) {
    if (taken(entry)) [[likely]] {
      if (free_ != 0) [[unlikely]] {
        const std::uint8_t byte = strings.template firstByte<How>(entry);
        const HashedPlace at = find(hash, last, byte);
        take(at);
        strings.template define<How>(at.slot, last, byte);
      }
      return true;
    }
    if (free_ == 0) return false;
    const std::uint8_t byte = strings.template firstByte<How>(last);
    const HashedPlace at = find(hash, last, byte);
    if (at.slot != entry) return false;
    take(at);
    strings.template define<How>(at.slot, last, byte);
    return true;
  }

 private:
  std::array<bool, kHashedSlots> taken_{};          // the slot holds a string (or is reserved)
  std::array<std::uint16_t, kHashedSlots> chain_{};  // the next slot of a collision chain; 0: none
  std::size_t free_ = kHashedSlots;                 // slots not taken
};

}  // namespace zobrix::codec
