// The CrunchDecoder: LZW codes, high bit first, over the repeat layer
// (rle90.h), then the checksum, for both generations of crunched data.
//
//  * 1.x: every code 12 bits; code 0 ends the data. New strings go where a
//    mid-square hash of (predecessor, byte) says, probing on from a
//    collision; slot 0 is never filled but counts as taken. A code whose
//    slot is still empty is the string the next addition makes (last
//    string + its first byte); it must land on exactly that slot.
//  * 2.x: codes of 9 to 12 bits, numbered from 260, the width growing one
//    entry early; 0x100 ends, 0x101 resets, 0x102 and 0x103 are filler.
//    The first code after a start or a reset adds nothing. Once all 4,096
//    entries are in use, each code instead gives a new string to an entry
//    never yet used as a code, found through a 5,003-slot hash table that
//    is kept exactly as the encoder kept it.
//
// Guarantees: memory is this struct (about 120 KiB), sized by the format
// (tables of 4,096 entries and 5,003 slots), never by the member; nothing
// is allocated. The decoder takes bytes through the Source only when a
// code or the checksum needs them, and none once the Source has said it
// has no more (bytes a BufferedSource already holds may be taken early).
// Strings reach the sink in batches, but every one decoded is handed over
// before the Source is asked for a byte and before run returns: at each
// read, the sink has had what a string-at-a-time decoder would have given
// it. A code that names nothing the table holds is `corrupt`, never
// undefined behaviour. The caller owns the struct; run starts it afresh.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/rle90.h"

namespace zobrix::codec {

constexpr std::size_t kCrunchEntries = 4096;
constexpr std::size_t kCrunchHashSlots = 5003;  // the 2.x encoder's table

struct CrunchDecoder {
  static constexpr std::uint16_t kNoPredecessor = 0x3FFF;  // a single byte's "predecessor"
  static constexpr std::uint16_t kReservedPredecessor = 0x7FFF;
  static constexpr std::uint16_t kEmptySlot = 0xFFFF;

  static constexpr std::size_t kKeptBytes = 16;

  // Every entry's string, as its predecessor entry plus one last byte.
  std::array<std::uint16_t, kCrunchEntries> predecessor{};
  std::array<std::uint8_t, kCrunchEntries> suffix{};
  std::array<std::uint16_t, kCrunchEntries> length{};  // the string's length; 0: no string (yet)
  // The string's first kKeptBytes bytes, copied from its predecessor's when
  // it is defined, so most strings are spelled without a walk. A string is
  // never changed while another extends it, so the copies stay true.
  std::array<std::array<std::uint8_t, kKeptBytes>, kCrunchEntries> kept{};
  // 1.x: the next slot of a hash collision chain; 0 ends it (slot 0 is never a string).
  std::array<std::uint16_t, kCrunchEntries> chain{};
  // 2.x: the entry has been used as a code (single bytes and reserved codes always count as used).
  std::array<bool, kCrunchEntries> referenced{};
  // 2.x: entry numbers, placed by the encoder's hash; kEmptySlot where free.
  std::array<std::uint16_t, kCrunchHashSlots> hashSlots{};
  // 2.x, table full: for each probe start, the slot its walk resumes at.
  // While the table is full no slot changes and no entry loses its
  // referenced flag, so the slots a walk has passed never stop it again.
  std::array<std::uint16_t, kCrunchEntries + 1> reuseResume{};
  // Strings spelled and not yet handed to the sink: they go out in one
  // loop, before any byte is asked of the source and before the end.
  static constexpr std::size_t kPendingFlush = 4096;
  std::array<std::uint8_t, kPendingFlush + kCrunchEntries + kKeptBytes> pending{};
  std::size_t pendingCount = 0;

  // Decodes a member from just after its header to the end of its
  // checksum (when the header says one follows: otherwise the end code is
  // the end). `method` is crunched1 or crunched2; anything else is corrupt.
  template <Source In, Sink Out>
  Ending run(Method method, bool checksumPresent, In& source, Out& sink) {
    if (method != Method::crunched1 && method != Method::crunched2) return Ending::corrupt;
    pendingCount = 0;
    SummingSink<Out> summed{sink};
    Rle90<SummingSink<Out>> expanded(summed);
    BitReader<BitOrder::highFirst, In> bits(source);
    Ending ending = method == Method::crunched1 ? decodeOld(bits, expanded) : decodeNew(bits, expanded);
    if (ending != Ending::ok || !checksumPresent) return ending;
    // The checksum starts on the byte after the one holding the end code's last bit.
    bits.alignToByte();
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (!bits.takeByte(low) || !bits.takeByte(high)) return Ending::endsEarly;
    return judgeChecksum(static_cast<std::uint16_t>(low | high << 8), summed, false);
  }

 private:
  // ---- 1.x ----
  static constexpr int kOldWidth = 12;
  static constexpr std::uint32_t kOldEnd = 0;
  static constexpr std::uint16_t kOldMask = kCrunchEntries - 1;
  static constexpr std::uint16_t kOldByteZeroSlot = 0x800;
  static constexpr std::uint16_t kOldProbeSkip = 101;
  static constexpr std::size_t kOldMaxStrings = kCrunchEntries - 1;  // every slot but 0

  // Where a new 1.x string goes, and the chain end that must point to it.
  struct OldPlace {
    std::uint16_t slot;
    std::uint16_t chainEnd;  // kEmptySlot: the hashed slot itself was free
  };

  static std::uint16_t oldHash(std::uint16_t pred, std::uint8_t byte) {
    if (pred == kNoPredecessor && byte == 0) return kOldByteZeroSlot;
    std::uint32_t mid = ((std::uint32_t{pred} + byte) | 0x800) & 0x1FFF;
    return static_cast<std::uint16_t>((mid * mid >> 6) & kOldMask);
  }
  bool oldTaken(std::uint16_t slot) const { return slot == 0 || length[slot] != 0; }

  OldPlace oldPlace(std::uint16_t pred, std::uint8_t byte) const {
    std::uint16_t slot = oldHash(pred, byte);
    if (!oldTaken(slot)) return {slot, kEmptySlot};
    std::uint16_t end = slot;
    while (chain[end] != 0) end = chain[end];
    slot = (end + kOldProbeSkip) & kOldMask;
    while (oldTaken(slot)) slot = (slot + 1) & kOldMask;
    return {slot, end};
  }
  void oldAdd(OldPlace place, std::uint16_t pred, std::uint8_t byte) {
    if (place.chainEnd != kEmptySlot) chain[place.chainEnd] = place.slot;
    define(place.slot, pred, byte);
  }

  void oldStart(std::size_t& strings) {
    length.fill(0);
    chain.fill(0);
    for (unsigned byte = 0; byte < 256; ++byte) {
      auto b = static_cast<std::uint8_t>(byte);
      oldAdd(oldPlace(kNoPredecessor, b), kNoPredecessor, b);
    }
    strings = 256;
  }

  template <class Bits, class Out>
  Ending decodeOld(Bits& bits, Out& out) {
    std::size_t strings = 0;
    oldStart(strings);
    std::uint32_t code = 0;
    if (!bits.take(kOldWidth, code)) return Ending::endsEarly;
    if (code == kOldEnd) return Ending::ok;
    if (length[code] == 0) return Ending::corrupt;
    spell(static_cast<std::uint16_t>(code), out);
    auto last = static_cast<std::uint16_t>(code);
    for (;;) {
      if (!bits.haveBuffered(kOldWidth)) {
        flush(out);
        if (!bits.need(kOldWidth)) return Ending::endsEarly;
      }
      code = bits.peek(kOldWidth);
      bits.drop(kOldWidth);
      if (code == kOldEnd) return flushed(out, Ending::ok);
      auto entry = static_cast<std::uint16_t>(code);
      if (length[entry] != 0) {
        if (strings < kOldMaxStrings) {
          oldAdd(oldPlace(last, firstByte(entry)), last, firstByte(entry));
          ++strings;
        }
      } else {
        // Not yet defined: it can only be the string this step adds.
        if (strings >= kOldMaxStrings) return flushed(out, Ending::corrupt);
        OldPlace place = oldPlace(last, firstByte(last));
        if (place.slot != entry) return flushed(out, Ending::corrupt);
        oldAdd(place, last, firstByte(last));
        ++strings;
      }
      spell(entry, out);
      last = entry;
    }
  }

  // ---- 2.x ----
  static constexpr int kNewMinWidth = 9;
  static constexpr int kNewMaxWidth = 12;
  static constexpr std::uint16_t kNewEnd = 0x100;
  static constexpr std::uint16_t kNewReset = 0x101;
  static constexpr std::uint16_t kNewFillerA = 0x102;
  static constexpr std::uint16_t kNewFillerB = 0x103;
  static constexpr std::uint16_t kNewFirstFree = 0x104;
  static constexpr std::uint16_t kNoCode = 0xFFFF;

  // What a 2.x decode carries from code to code.
  struct NewState {
    std::uint16_t nextFree = kNewFirstFree;  // the entry the next addition fills; kCrunchEntries when full
    int width = kNewMinWidth;                // bits of the next code
    bool inhibit = true;                     // the next code adds nothing
    std::uint16_t last = kNoCode;            // the previous code, none after a start or reset
    std::size_t unreferenced = 0;            // entries never used as a code: while 0, a full table stays as it is
  };

  // The encoder's probe sequence: d0, then back by 5003 - d0 each step,
  // which visits every slot before coming round again.
  static std::size_t hashStart(std::uint16_t pred, std::uint8_t byte) {
    return ((((pred >> 4) & 0xFFu) ^ byte) | ((pred & 0xFu) << 8)) + 1;
  }
  static std::size_t hashNext(std::size_t slot, std::size_t start) {
    return slot >= kCrunchHashSlots - start ? slot - (kCrunchHashSlots - start) : slot + start;
  }
  void enterHash(std::uint16_t pred, std::uint8_t byte, std::uint16_t entry) {
    const std::size_t start = hashStart(pred, byte);
    std::size_t slot = start;
    while (hashSlots[slot] != kEmptySlot) slot = hashNext(slot, start);
    hashSlots[slot] = entry;
  }

  void newStart(NewState& state) {
    hashSlots.fill(kEmptySlot);
    for (unsigned byte = 0; byte < 256; ++byte) {
      auto b = static_cast<std::uint8_t>(byte);
      define(static_cast<std::uint16_t>(byte), kNoPredecessor, b);
      referenced[byte] = true;
      enterHash(kNoPredecessor, b, static_cast<std::uint16_t>(byte));
    }
    for (std::uint16_t code = kNewEnd; code < kNewFirstFree; ++code) {
      length[code] = 0;
      referenced[code] = true;
      enterHash(kReservedPredecessor, 0, code);
    }
    state = NewState{};
  }

  void newAdd(NewState& state, std::uint16_t pred, std::uint8_t byte) {
    const std::uint16_t entry = state.nextFree++;
    define(entry, pred, byte);
    referenced[entry] = false;
    ++state.unreferenced;
    enterHash(pred, byte, entry);
    // One entry early: the decoder adds each entry a code after the encoder did.
    if (state.width < kNewMaxWidth && state.nextFree == (1u << state.width) - 1) ++state.width;
    if (state.nextFree == kCrunchEntries)
      for (std::size_t start = 0; start < reuseResume.size(); ++start)
        reuseResume[start] = static_cast<std::uint16_t>(start);
  }

  // With the table full, the string goes to the first entry on its probe
  // sequence never yet used as a code; none before a free slot, no change.
  void newReuse(std::uint16_t pred, std::uint8_t byte) {
    const std::size_t start = hashStart(pred, byte);
    std::size_t slot = reuseResume[start];
    while (hashSlots[slot] != kEmptySlot && referenced[hashSlots[slot]]) slot = hashNext(slot, start);
    reuseResume[start] = static_cast<std::uint16_t>(slot);
    if (hashSlots[slot] != kEmptySlot) define(hashSlots[slot], pred, byte);
  }

  template <class Bits, class Out>
  Ending decodeNew(Bits& bits, Out& out) {
    NewState state;
    newStart(state);
    for (;;) {
      if (!bits.haveBuffered(state.width)) {
        flush(out);
        if (!bits.need(state.width)) return Ending::endsEarly;
      }
      auto code = static_cast<std::uint16_t>(bits.peek(state.width));
      bits.drop(state.width);
      if (code == kNewEnd) return flushed(out, Ending::ok);
      if (code == kNewReset) {
        newStart(state);
        continue;
      }
      if (code == kNewFillerA || code == kNewFillerB) continue;
      const bool full = state.nextFree == kCrunchEntries;
      if (!full && code >= state.nextFree) {
        // Only the entry about to be added may come before it is defined.
        if (code != state.nextFree || state.last == kNoCode) return flushed(out, Ending::corrupt);
        newAdd(state, state.last, firstByte(state.last));
        state.inhibit = true;
      }
      if (!referenced[code]) {
        referenced[code] = true;
        --state.unreferenced;
      }
      spell(code, out);
      if (state.inhibit) {
        state.inhibit = false;
      } else if (full) {
        if (state.unreferenced != 0) newReuse(state.last, firstByte(code));
      } else {
        newAdd(state, state.last, firstByte(code));
      }
      state.last = code;
    }
  }

  // ---- both ----
  std::uint8_t firstByte(std::uint16_t entry) const { return kept[entry][0]; }

  void define(std::uint16_t entry, std::uint16_t pred, std::uint8_t byte) {
    predecessor[entry] = pred;
    suffix[entry] = byte;
    if (pred == kNoPredecessor) {
      kept[entry][0] = byte;
      length[entry] = 1;
      return;
    }
    const auto count = static_cast<std::uint16_t>(length[pred] + 1);
    length[entry] = count;
    kept[entry] = kept[pred];
    if (count <= kKeptBytes) kept[entry][count - 1] = byte;
  }

  // Hands an entry's string to the sink. A long one is built backwards
  // along its predecessors (a chain that always reaches a string of
  // kKeptBytes, since each string extends one defined before it) in front
  // of the kept start of that one.
  template <class Out>
  void spell(std::uint16_t entry, Out& out) {
    const std::uint16_t count = length[entry];
    std::uint8_t* const begin = pending.data() + pendingCount;
    pendingCount += count;
    if (count > kKeptBytes) {
      std::uint8_t* at = begin + count;
      while (length[entry] > kKeptBytes) {
        *--at = suffix[entry];
        entry = predecessor[entry];
      }
    }
    std::copy(kept[entry].begin(), kept[entry].end(), begin);
    if (pendingCount >= kPendingFlush) flush(out);
  }
  template <class Out>
  void flush(Out& out) {
    for (std::size_t i = 0; i < pendingCount; ++i) out.emitByte(pending[i]);
    pendingCount = 0;
  }
  template <class Out>
  Ending flushed(Out& out, Ending ending) {
    flush(out);
    return ending;
  }
};

}  // namespace zobrix::codec
