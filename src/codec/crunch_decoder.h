// The CrunchDecoder: LZW codes, high bit first, over the repeat layer
// (rle90.h), then the checksum, for both generations of crunched data.
//
//  * First generation (crunched1): every code 12 bits; code 0 ends the
//    data. New strings go where a mid-square hash of (predecessor, byte)
//    says, probing on from a collision; slot 0 is never filled but counts
//    as taken. A code whose slot is still empty is the string the next
//    addition makes (last string + its first byte); it must land on
//    exactly that slot.
//  * Second generation (crunched2): codes of 9 to 12 bits, numbered from
//    260, the width growing one entry early; 0x100 ends, 0x101 resets,
//    0x102 and 0x103 are filler. The first code after a start or a reset
//    adds nothing. Once all 4,096 entries are in use, each code instead
//    gives a new string to an entry never yet used as a code, found
//    through a 5,003-slot hash table that must be exactly the one the
//    encoder kept.
//
// Two walks (walk.h) give the same bytes, endings and reads.
// runReference() keeps the 5,003-slot table up to date at every new entry,
// walks it from the start of the probe sequence at every reuse, and finds
// each string's first byte and spells the string by walking its
// predecessors, a byte at a time to the sink. run() builds the
// 5,003-slot table only when the table fills (from the entries in the
// order they were made, which gives the same slots), so that an encoder
// that resets before then never costs a hash; it resumes each reuse walk
// where the last one from the same start stopped; and it copies strings
// from kept first bytes (lzw_strings.h) into batches handed on at once.
//
// Guarantees: memory is this object (about 122 KiB), sized by the format
// (tables of 4,096 entries and 5,003 slots), never by the member; nothing
// is allocated. The decoder takes bytes through the Source only when a
// code or the checksum needs them, and none once the Source has said it
// has no more (bytes a BufferedSource already holds may be taken early).
// run() hands strings to the sink in batches, but every one decoded is
// handed over before the Source is asked for a byte and before run
// returns: at each read, the sink has had what runReference() gives it by
// the same read. A code that names nothing the table holds is `corrupt`,
// never undefined behaviour. The caller owns the object; each run starts
// it afresh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/crunch_hash.h"
#include "codec/hashed_lzw.h"
#include "codec/lzw_strings.h"
#include "codec/rle90.h"
#include "codec/trailing_checksum.h"
#include "codec/walk.h"

namespace zobrix::codec {

class CrunchDecoder {
 public:
  // Decodes a member from just after its header to the end of its
  // checksum (when the header says one follows: otherwise the end code is
  // the end). `method` is crunched1 or crunched2; anything else is corrupt.
  template <Source In, Sink Out>
  Ending run(Method method, bool checksumPresent, In& source, Out& sink) {
    return decode<Walk::fast>(method, checksumPresent, source, sink);
  }
  // The same through the plain rules, for the tests to hold run() to.
  template <Source In, Sink Out>
  Ending runReference(Method method, bool checksumPresent, In& source, Out& sink) {
    return decode<Walk::reference>(method, checksumPresent, source, sink);
  }

 private:
  friend struct CrunchDecoderInspector;  // the tests' look at the 5,003-slot table

  using Strings = LzwStrings<kCrunchEntries>;

  struct FirstGeneration {
    static constexpr int kWidth = 12;
    static constexpr std::uint16_t kEnd = 0;
  };
  static constexpr std::uint16_t kNoCode = 0xFFFF;  // no previous code, after a start or a reset

  // The bit budget: both walks ask the bit reader for one code at a time
  // (run() asks whether the next one is already held before it takes it),
  // and for the checksum a byte at a time, so the most they look ahead is
  // the widest code.
  static_assert(FirstGeneration::kWidth <= kMaxBitsNeeded && CrunchCodes::kMaxWidth <= kMaxBitsNeeded);

  // What a second generation decode carries from code to code.
  struct SecondState {
    std::uint16_t nextFree = CrunchCodes::kFirstFree;  // the entry the next addition fills; kCrunchEntries when full
    int width = CrunchCodes::kMinWidth;                // bits of the next code
    bool inhibit = true;                               // the next code adds nothing
    std::uint16_t last = kNoCode;                      // the previous code, none after a start or reset
    std::size_t unreferenced = 0;  // entries never used as a code: while 0, a full table stays as it is
  };

  // run()'s batch is handed on once it holds this many bytes.
  static constexpr std::size_t kPendingFlush = 4096;

  // ---- both generations, both walks ----

  template <Walk How, Source In, Sink Out>
  Ending decode(Method method, bool checksumPresent, In& source, Out& sink) {
    if (method != Method::crunched1 && method != Method::crunched2) return Ending::corrupt;
    pendingCount_ = 0;
    SummingSink<Out> summed{sink};
    Rle90<SummingSink<Out>> expanded(summed);
    BitReader<BitOrder::highFirst, In> bits(source);
    const Ending ending = method == Method::crunched1 ? decodeFirstGeneration<How>(bits, expanded)
                                                     : decodeSecondGeneration<How>(bits, expanded);
    if (ending != Ending::ok || !checksumPresent) return ending;
    return takeTrailingChecksum(bits, summed, false);
  }

  // The next code; false when the source ends first. run() hands on its
  // batch before it asks the source for a byte.
  template <Walk How, class Bits, class Out>
  bool takeCode(Bits& bits, int width, std::uint16_t& code, Out& out) {
    if constexpr (How == Walk::fast) {
      if (!bits.haveBuffered(width)) {
        flush(out);
        if (!bits.need(width)) return false;
      }
    } else {
      if (!bits.need(width)) return false;
    }
    code = static_cast<std::uint16_t>(bits.peek(width));
    bits.drop(width);
    return true;
  }

  // How a decode ends: run() hands on what it still holds.
  template <Walk How, class Out>
  Ending ended(Out& out, Ending ending) {
    if constexpr (How == Walk::fast) flush(out);
    return ending;
  }

  // Hands an entry's string on: run() copies it into its batch, the
  // reference spells it along its predecessors, a byte at a time to the
  // sink.
  template <Walk How, class Out>
  [[gnu::always_inline]] void spell(std::uint16_t entry, Out& out) {
    if constexpr (How == Walk::fast) {
      pendingCount_ += strings_.spell(entry, pending_.data() + pendingCount_);
      if (pendingCount_ >= kPendingFlush) flush(out);
    } else {
      std::array<std::uint8_t, Strings::kLongest> spelled;
      const std::size_t count = strings_.spellReference(entry, spelled.data());
      for (std::size_t i = 0; i < count; ++i) out.emitByte(spelled[i]);
    }
  }
  template <class Out>
  void flush(Out& out) {
    emitAll(out, pending_.data(), pendingCount_);
    pendingCount_ = 0;
  }

  // ---- first generation ----

  // New strings go where the mid-square hash of (predecessor, byte) says,
  // as ARC 4.x places them (hashed_lzw.h), with slot 0 kept back for the
  // end code; the single bytes first, which puts byte 0 at 0x800.
  //
  // Both decode loops are inlined into decode(), where the repeat layer and
  // the sum are made: their state is then the loop's own, not the caller's.
  template <Walk How, class Bits, class Out>
  [[gnu::always_inline]] Ending decodeFirstGeneration(Bits& bits, Out& out) {
    slots_.start<How>(LzwHash::midSquare, true, strings_);
    std::uint16_t code = 0;
    if (!takeCode<How>(bits, FirstGeneration::kWidth, code, out)) return Ending::endsEarly;
    if (code == FirstGeneration::kEnd) return Ending::ok;
    if (!slots_.taken(code)) return Ending::corrupt;
    spell<How>(code, out);
    std::uint16_t last = code;
    for (;;) {
      if (!takeCode<How>(bits, FirstGeneration::kWidth, code, out)) return Ending::endsEarly;
      if (code == FirstGeneration::kEnd) return ended<How>(out, Ending::ok);
      if (!slots_.follow<How>(LzwHash::midSquare, last, code, strings_)) return ended<How>(out, Ending::corrupt);
      spell<How>(code, out);
      last = code;
    }
  }

  // ---- second generation ----

  // The single bytes never change and always count as used, as do the
  // reserved codes: a run sets them once, and a reset leaves them be.
  template <Walk How>
  void secondStart(SecondState& state) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      strings_.defineByte<How>(static_cast<std::uint16_t>(byte), static_cast<std::uint8_t>(byte));
      referenced_[byte] = true;
    }
    for (std::uint16_t code = CrunchCodes::kEnd; code < CrunchCodes::kFirstFree; ++code) {
      strings_.forget(code);
      referenced_[code] = true;
    }
    secondRestart<How>(state);
  }
  // The state of a start, also at a reset. Only the reference walk enters
  // the start's entries in the 5,003-slot table now; run() does it when
  // the table fills.
  template <Walk How>
  void secondRestart(SecondState& state) {
    state = SecondState{};
    hashFull_ = false;
    if constexpr (How == Walk::reference) hash_.enterStartEntries();
  }

  template <Walk How>
  void secondAdd(SecondState& state, std::uint16_t pred, std::uint8_t byte) {
    const std::uint16_t entry = state.nextFree++;
    strings_.define<How>(entry, pred, byte);
    referenced_[entry] = false;
    ++state.unreferenced;
    if constexpr (How == Walk::reference) hash_.enter(pred, byte, entry);
    // One entry early: the decoder adds each entry a code after the encoder did.
    state.width = CrunchCodes::widthAfter(state.width, state.nextFree);
    if (state.nextFree == kCrunchEntries) secondFilled<How>();
  }

  // The table has just filled. Until a reset, no entry is added, so no
  // slot of the 5,003 changes from now on: run() builds them now, entering
  // every entry in the order the encoder made them, exactly as entering
  // each at its creation would have.
  template <Walk How>
  void secondFilled() {
    if constexpr (How == Walk::fast) {
      hash_.enterStartEntries();
      for (std::size_t entry = CrunchCodes::kFirstFree; entry < kCrunchEntries; ++entry)
        hash_.enter(strings_.predecessor[entry], strings_.last[entry], static_cast<std::uint16_t>(entry));
      for (std::size_t start = 0; start < reuseResume_.size(); ++start)
        reuseResume_[start] = static_cast<std::uint16_t>(start);
    }
    hashFull_ = true;
  }

  // With the table full, the string goes to the first entry on its probe
  // sequence never yet used as a code; none before a free slot, no change.
  // run() resumes each walk where the last one from the same start
  // stopped: while the table is full no slot changes and no entry loses
  // its referenced flag, so the slots a walk has passed never stop it again.
  // An entry never used as a code is no other's predecessor, so no string
  // extends the one it gives up.
  template <Walk How>
  void secondReuse(std::uint16_t pred, std::uint8_t byte) {
    const std::size_t start = CrunchHashTable::start(pred, byte);
    std::size_t slot = start;
    if constexpr (How == Walk::fast) slot = reuseResume_[start];
    slot = hash_.firstUnreferenced(slot, start, referenced_);
    if constexpr (How == Walk::fast) reuseResume_[start] = static_cast<std::uint16_t>(slot);
    if (hash_.slots[slot] != CrunchHashTable::kEmpty) strings_.define<How>(hash_.slots[slot], pred, byte);
  }

  template <Walk How, class Bits, class Out>
  [[gnu::always_inline]] Ending decodeSecondGeneration(Bits& bits, Out& out) {
    SecondState state;
    secondStart<How>(state);
    for (;;) {
      std::uint16_t code = 0;
      if (!takeCode<How>(bits, state.width, code, out)) return Ending::endsEarly;
      if (code == CrunchCodes::kEnd) return ended<How>(out, Ending::ok);
      if (code == CrunchCodes::kReset) {
        secondRestart<How>(state);
        continue;
      }
      if (code == CrunchCodes::kFillerA || code == CrunchCodes::kFillerB) continue;
      const bool full = state.nextFree == kCrunchEntries;
      if (!full && code >= state.nextFree) {
        // Only the entry about to be added may come before it is defined.
        if (code != state.nextFree || state.last == kNoCode) return ended<How>(out, Ending::corrupt);
        secondAdd<How>(state, state.last, strings_.firstByte<How>(state.last));
        state.inhibit = true;
      }
      // Without a branch: whether a code is used for the first time is as
      // hard to foretell as the data.
      state.unreferenced -= referenced_[code] ? 0 : 1;
      referenced_[code] = true;
      spell<How>(code, out);
      if (state.inhibit) {
        state.inhibit = false;
      } else if (full) {
        if (How == Walk::reference || state.unreferenced != 0)
          secondReuse<How>(state.last, strings_.firstByte<How>(code));
      } else {
        secondAdd<How>(state, state.last, strings_.firstByte<How>(code));
      }
      state.last = code;
    }
  }

  // Every entry's string, as its predecessor entry plus one last byte, with
  // run()'s kept first bytes.
  Strings strings_;
  // First generation: which slots hold a string, and their collision chains.
  HashedLzwSlots slots_;
  // Second generation: the entry has been used as a code (single bytes and reserved codes always count as used).
  std::array<bool, kCrunchEntries> referenced_{};
  // Second generation: entry numbers, placed by the encoder's hash.
  CrunchHashTable hash_;
  // Second generation: the table is full, and hash_ holds all its entries.
  bool hashFull_ = false;
  // run(), table full: for each probe start, the slot its walk resumes at.
  std::array<std::uint16_t, kCrunchEntries + 1> reuseResume_{};
  // run(): strings spelled and not yet handed to the sink. A string's kept
  // bytes are copied whole, so up to kOverrun bytes past its end are
  // written and then overwritten by the next.
  std::array<std::uint8_t, kPendingFlush + Strings::kLongest + Strings::kOverrun> pending_{};
  std::size_t pendingCount_ = 0;  // how many bytes of pending_ are held
};

}  // namespace zobrix::codec
