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
// Two paths give the same bytes, endings and reads. runReference() keeps
// the 5,003-slot table up to date at every new entry, walks it from the
// start of the probe sequence at every reuse, and spells each string by
// walking its predecessors, a byte at a time to the sink. run() builds the
// 5,003-slot table only when the table fills (from the entries in the
// order they were made, which gives the same slots), so that an encoder
// that resets before then never costs a hash; it resumes each reuse walk
// where the last one from the same start stopped; and it copies strings
// from kept first bytes into batches handed on at once.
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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/crunch_hash.h"
#include "codec/hashed_lzw.h"
#include "codec/rle90.h"
#include "codec/trailing_checksum.h"

namespace zobrix::codec {

constexpr std::size_t kCrunchEntries = 4096;

class CrunchDecoder {
 public:
  // Decodes a member from just after its header to the end of its
  // checksum (when the header says one follows: otherwise the end code is
  // the end). `method` is crunched1 or crunched2; anything else is corrupt.
  template <Source In, Sink Out>
  Ending run(Method method, bool checksumPresent, In& source, Out& sink) {
    return decode<Path::fast>(method, checksumPresent, source, sink);
  }
  // The same through the plain rules, for the tests to hold run() to.
  template <Source In, Sink Out>
  Ending runReference(Method method, bool checksumPresent, In& source, Out& sink) {
    return decode<Path::reference>(method, checksumPresent, source, sink);
  }

 private:
  friend struct CrunchDecoderInspector;  // the tests' look at the 5,003-slot table

  enum class Path : std::uint8_t { fast, reference };

  static constexpr std::uint16_t kNoPredecessor = 0x3FFF;  // a single byte's "predecessor"

  struct FirstGeneration {
    static constexpr int kWidth = 12;
    static constexpr std::uint16_t kEnd = 0;
  };

  struct SecondGeneration {
    static constexpr int kMinWidth = 9;
    static constexpr int kMaxWidth = 12;
    static constexpr std::uint16_t kEnd = 0x100;
    static constexpr std::uint16_t kReset = 0x101;
    static constexpr std::uint16_t kFillerA = 0x102;
    static constexpr std::uint16_t kFillerB = 0x103;
    static constexpr std::uint16_t kFirstFree = 0x104;
    static constexpr std::uint16_t kReservedPredecessor = 0x7FFF;  // the reserved codes' in the hash
    static constexpr std::uint16_t kNoCode = 0xFFFF;
  };

  // The bit budget: both paths ask the bit reader for one code at a time
  // (run() asks whether the next one is already held before it takes it),
  // and for the checksum a byte at a time, so the most they look ahead is
  // the widest code.
  static_assert(FirstGeneration::kWidth <= kMaxBitsNeeded && SecondGeneration::kMaxWidth <= kMaxBitsNeeded);

  // What a second generation decode carries from code to code.
  struct SecondState {
    std::uint16_t nextFree = SecondGeneration::kFirstFree;  // the entry the next addition fills; kCrunchEntries when full
    int width = SecondGeneration::kMinWidth;                // bits of the next code
    bool inhibit = true;                                    // the next code adds nothing
    std::uint16_t last = SecondGeneration::kNoCode;         // the previous code, none after a start or reset
    std::size_t unreferenced = 0;  // entries never used as a code: while 0, a full table stays as it is
  };

  // run() keeps each string's first bytes in words, so that a new string's
  // are copied and extended in registers: a byte stored into a copy just
  // made in memory holds up the next read of the copy until both stores
  // are done.
  using KeptWord = std::uint64_t;
  static constexpr std::size_t kKeptWords = 2;
  static constexpr std::size_t kKeptBytes = kKeptWords * sizeof(KeptWord);
  using Kept = std::array<KeptWord, kKeptWords>;
  // run()'s batch is handed on once it holds this many bytes.
  static constexpr std::size_t kPendingFlush = 4096;

  // ---- both generations, both paths ----

  template <Path How, Source In, Sink Out>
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
  template <Path How, class Bits, class Out>
  bool takeCode(Bits& bits, int width, std::uint16_t& code, Out& out) {
    if constexpr (How == Path::fast) {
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
  template <Path How, class Out>
  Ending ended(Out& out, Ending ending) {
    if constexpr (How == Path::fast) flush(out);
    return ending;
  }

  template <Path How>
  void define(std::uint16_t entry, std::uint16_t pred, std::uint8_t byte) {
    predecessor_[entry] = pred;
    suffix_[entry] = byte;
    length_[entry] = pred == kNoPredecessor ? 1 : static_cast<std::uint16_t>(length_[pred] + 1);
    if constexpr (How == Path::fast) {
      if (pred == kNoPredecessor) {
        kept_[entry] = Kept{placed(byte, 0), 0};
        return;
      }
      KeptWord low = kept_[pred][0];
      KeptWord high = kept_[pred][1];
      const std::size_t at = length_[entry] - 1u;
      if (at < sizeof(KeptWord)) {
        low = withByte(low, at, byte);
      } else if (at < kKeptBytes) {
        high = withByte(high, at - sizeof(KeptWord), byte);
      }
      kept_[entry][0] = low;
      kept_[entry][1] = high;
    }
  }
  // A byte where the `at`th byte of a KeptWord lies in memory.
  static KeptWord placed(std::uint8_t byte, std::size_t at) {
    const std::size_t shift = std::endian::native == std::endian::little ? 8 * at : 8 * (sizeof(KeptWord) - 1 - at);
    return KeptWord{byte} << shift;
  }
  static KeptWord withByte(KeptWord word, std::size_t at, std::uint8_t byte) {
    return (word & ~placed(0xFF, at)) | placed(byte, at);
  }

  // The first byte of an entry's string.
  template <Path How>
  std::uint8_t leadingByte(std::uint16_t entry) const {
    if constexpr (How == Path::fast) {
      std::uint8_t first = 0;
      std::memcpy(&first, kept_[entry].data(), 1);
      return first;
    } else {
      while (predecessor_[entry] != kNoPredecessor) entry = predecessor_[entry];
      return suffix_[entry];
    }
  }

  // Hands an entry's string on. Every string extends one defined before it
  // (the predecessor is always a code already decoded, and such a code is
  // never given another string), so the walk back along predecessors ends
  // within kCrunchEntries steps.
  template <Path How, class Out>
  void spell(std::uint16_t entry, Out& out) {
    if constexpr (How == Path::fast) {
      spellKept(entry, out);
    } else {
      std::array<std::uint8_t, kCrunchEntries> spelled;  // the string, backwards from its end
      std::uint8_t* const end = spelled.data() + spelled.size();
      std::uint8_t* at = end;
      for (; entry != kNoPredecessor; entry = predecessor_[entry]) *--at = suffix_[entry];
      for (; at != end; ++at) out.emitByte(*at);
    }
  }

  // The string into run()'s batch: a long one is built backwards along its
  // predecessors (a chain that always reaches a string of kKeptBytes) in
  // front of the kept start of that one.
  template <class Out>
  void spellKept(std::uint16_t entry, Out& out) {
    const std::uint16_t count = length_[entry];
    std::uint8_t* const begin = pending_.data() + pendingCount_;
    pendingCount_ += count;
    if (count > kKeptBytes) {
      std::uint8_t* at = begin + count;
      while (length_[entry] > kKeptBytes) {
        *--at = suffix_[entry];
        entry = predecessor_[entry];
      }
    }
    std::memcpy(begin, kept_[entry].data(), kKeptBytes);
    if (pendingCount_ >= kPendingFlush) flush(out);
  }
  template <class Out>
  void flush(Out& out) {
    emitAll(out, pending_.data(), pendingCount_);
    pendingCount_ = 0;
  }

  // ---- first generation ----

  // New strings go where the mid-square hash of (predecessor, byte) says,
  // as ARC 4.x places them (hashed_lzw.h), with slot 0 kept back for the
  // end code. A single byte is hashed with the table's own "no
  // predecessor", which puts byte 0 at 0x800.
  HashedPlace firstPlace(std::uint16_t pred, std::uint8_t byte) const {
    return slots_.find(LzwHash::midSquare, pred == kNoPredecessor ? kHashedNoPredecessor : pred, byte);
  }
  template <Path How>
  void firstAdd(HashedPlace place, std::uint16_t pred, std::uint8_t byte) {
    slots_.take(place);
    define<How>(place.slot, pred, byte);
  }

  template <Path How>
  void firstStart() {
    length_.fill(0);
    slots_.reset(true);
    for (unsigned byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<std::uint8_t>(byte);
      firstAdd<How>(firstPlace(kNoPredecessor, b), kNoPredecessor, b);
    }
  }

  // Both decode loops are inlined into decode(), where the repeat layer and
  // the sum are made: their state is then the loop's own, not the caller's.
  template <Path How, class Bits, class Out>
  [[gnu::always_inline]] Ending decodeFirstGeneration(Bits& bits, Out& out) {
    firstStart<How>();
    std::uint16_t code = 0;
    if (!takeCode<How>(bits, FirstGeneration::kWidth, code, out)) return Ending::endsEarly;
    if (code == FirstGeneration::kEnd) return Ending::ok;
    if (length_[code] == 0) return Ending::corrupt;
    spell<How>(code, out);
    std::uint16_t last = code;
    for (;;) {
      if (!takeCode<How>(bits, FirstGeneration::kWidth, code, out)) return Ending::endsEarly;
      if (code == FirstGeneration::kEnd) return ended<How>(out, Ending::ok);
      if (length_[code] != 0) {
        if (slots_.free() > 0) {
          const std::uint8_t byte = leadingByte<How>(code);
          firstAdd<How>(firstPlace(last, byte), last, byte);
        }
      } else {
        // Not yet defined: it can only be the string this step adds.
        if (slots_.free() == 0) return ended<How>(out, Ending::corrupt);
        const std::uint8_t byte = leadingByte<How>(last);
        const HashedPlace place = firstPlace(last, byte);
        if (place.slot != code) return ended<How>(out, Ending::corrupt);
        firstAdd<How>(place, last, byte);
      }
      spell<How>(code, out);
      last = code;
    }
  }

  // ---- second generation ----

  // The single bytes and the reserved codes, as the encoder enters them at
  // its start and at every reset: the reserved codes all with suffix 0.
  void enterStartEntries() {
    hash_.clear();
    for (unsigned byte = 0; byte < 256; ++byte)
      hash_.enter(kNoPredecessor, static_cast<std::uint8_t>(byte), static_cast<std::uint16_t>(byte));
    for (std::uint16_t code = SecondGeneration::kEnd; code < SecondGeneration::kFirstFree; ++code)
      hash_.enter(SecondGeneration::kReservedPredecessor, 0, code);
  }

  // The single bytes never change and always count as used, as do the
  // reserved codes: a run sets them once, and a reset leaves them be.
  template <Path How>
  void secondStart(SecondState& state) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      define<How>(static_cast<std::uint16_t>(byte), kNoPredecessor, static_cast<std::uint8_t>(byte));
      referenced_[byte] = true;
    }
    for (std::uint16_t code = SecondGeneration::kEnd; code < SecondGeneration::kFirstFree; ++code) {
      length_[code] = 0;
      referenced_[code] = true;
    }
    secondRestart<How>(state);
  }
  // The state of a start, also at a reset. Only the reference path enters
  // the start's entries in the 5,003-slot table now; run() does it when
  // the table fills.
  template <Path How>
  void secondRestart(SecondState& state) {
    state = SecondState{};
    hashFull_ = false;
    if constexpr (How == Path::reference) enterStartEntries();
  }

  template <Path How>
  void secondAdd(SecondState& state, std::uint16_t pred, std::uint8_t byte) {
    const std::uint16_t entry = state.nextFree++;
    define<How>(entry, pred, byte);
    referenced_[entry] = false;
    ++state.unreferenced;
    if constexpr (How == Path::reference) hash_.enter(pred, byte, entry);
    // One entry early: the decoder adds each entry a code after the encoder did.
    if (state.width < SecondGeneration::kMaxWidth && state.nextFree == (1u << state.width) - 1) ++state.width;
    if (state.nextFree == kCrunchEntries) secondFilled<How>();
  }

  // The table has just filled. Until a reset, no entry is added, so no
  // slot of the 5,003 changes from now on: run() builds them now, entering
  // every entry in the order the encoder made them, exactly as entering
  // each at its creation would have.
  template <Path How>
  void secondFilled() {
    if constexpr (How == Path::fast) {
      enterStartEntries();
      for (std::size_t entry = SecondGeneration::kFirstFree; entry < kCrunchEntries; ++entry)
        hash_.enter(predecessor_[entry], suffix_[entry], static_cast<std::uint16_t>(entry));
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
  template <Path How>
  void secondReuse(std::uint16_t pred, std::uint8_t byte) {
    const std::size_t start = CrunchHashTable::start(pred, byte);
    std::size_t slot = start;
    if constexpr (How == Path::fast) slot = reuseResume_[start];
    slot = hash_.firstUnreferenced(slot, start, referenced_);
    if constexpr (How == Path::fast) reuseResume_[start] = static_cast<std::uint16_t>(slot);
    if (hash_.slots[slot] != CrunchHashTable::kEmpty) define<How>(hash_.slots[slot], pred, byte);
  }

  template <Path How, class Bits, class Out>
  [[gnu::always_inline]] Ending decodeSecondGeneration(Bits& bits, Out& out) {
    SecondState state;
    secondStart<How>(state);
    for (;;) {
      std::uint16_t code = 0;
      if (!takeCode<How>(bits, state.width, code, out)) return Ending::endsEarly;
      if (code == SecondGeneration::kEnd) return ended<How>(out, Ending::ok);
      if (code == SecondGeneration::kReset) {
        secondRestart<How>(state);
        continue;
      }
      if (code == SecondGeneration::kFillerA || code == SecondGeneration::kFillerB) continue;
      const bool full = state.nextFree == kCrunchEntries;
      if (!full && code >= state.nextFree) {
        // Only the entry about to be added may come before it is defined.
        if (code != state.nextFree || state.last == SecondGeneration::kNoCode) return ended<How>(out, Ending::corrupt);
        secondAdd<How>(state, state.last, leadingByte<How>(state.last));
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
        if (How == Path::reference || state.unreferenced != 0) secondReuse<How>(state.last, leadingByte<How>(code));
      } else {
        secondAdd<How>(state, state.last, leadingByte<How>(code));
      }
      state.last = code;
    }
  }

  // Every entry's string, as its predecessor entry plus one last byte.
  std::array<std::uint16_t, kCrunchEntries> predecessor_{};
  std::array<std::uint8_t, kCrunchEntries> suffix_{};
  std::array<std::uint16_t, kCrunchEntries> length_{};  // the string's length; 0: no string (yet)
  // run(): the string's first kKeptBytes bytes (what lies past a shorter
  // string's end is of no account), copied from its predecessor's when it
  // is defined, so most strings are spelled without a walk. A string is
  // never changed while another extends it, so the copies stay true.
  std::array<Kept, kCrunchEntries> kept_{};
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
  // bytes are copied whole, so up to kKeptBytes past its end are written
  // and then overwritten by the next.
  std::array<std::uint8_t, kPendingFlush + kCrunchEntries + kKeptBytes> pending_{};
  std::size_t pendingCount_ = 0;  // how many bytes of pending_ are held
};

}  // namespace zobrix::codec
