#include "codec/crunch_encoder.h"

#include <array>
#include <map>
#include <memory>

#include "codec/bit_writer.h"
#include "codec/crunch_hash.h"
#include "codec/magic.h"
#include "codec/rle90_encoder.h"

namespace zobrix::codec {
namespace {

// 2^32 over the golden ratio: multiplied by it, keys that differ a little
// spread over the whole table (its top bits are the slot).
constexpr std::uint32_t kMultiplicativeHash = 2654435761u;

constexpr std::uint16_t kEntries = static_cast<std::uint16_t>(kCrunchEntries);
constexpr std::uint16_t kNoCode = 0xFFFF;
constexpr int kEntryBits = CrunchCodes::kMaxWidth;

// (string, next byte) as one number: 12 bits of entry, 8 of byte.
constexpr std::uint32_t keyOf(std::uint16_t string, std::uint8_t byte) { return std::uint32_t{string} << 8 | byte; }

// Which entry spells a string and one more byte, for the strings the
// decoder's table holds beyond the single bytes. Where the table holds a
// string twice (a reused entry can repeat one), the entry found first is
// kept. Each slot holds key and entry in one word, 0 marking a free slot
// (no such string is entry 0): at most 3,836 strings in 8,192 slots, so
// probes stay short; a string given up is taken out by shifting back the
// slots after it that belong before it.
class HashedStrings {
 public:
  std::uint16_t find(std::uint16_t string, std::uint8_t byte) const {
    const std::uint32_t key = keyOf(string, byte);
    for (std::uint32_t slot = homeOf(key);; slot = nextSlot(slot)) {
      const std::uint32_t held = slots_[slot];
      if (held == kFree) return kNoCode;
      if (held >> kEntryBits == key) return static_cast<std::uint16_t>(held & (kEntries - 1));
    }
  }
  void add(std::uint16_t string, std::uint8_t byte, std::uint16_t entry) {
    const std::uint32_t key = keyOf(string, byte);
    std::uint32_t slot = homeOf(key);
    for (; slots_[slot] != kFree; slot = nextSlot(slot))
      if (slots_[slot] >> kEntryBits == key) return;
    slots_[slot] = key << kEntryBits | entry;
  }
  void remove(std::uint16_t string, std::uint8_t byte, std::uint16_t entry) {
    const std::uint32_t word = keyOf(string, byte) << kEntryBits | entry;
    std::uint32_t hole = homeOf(word >> kEntryBits);
    for (; slots_[hole] != word; hole = nextSlot(hole))
      if (slots_[hole] == kFree) return;
    for (std::uint32_t slot = nextSlot(hole); slots_[slot] != kFree; slot = nextSlot(slot)) {
      // A word may move into the hole if its home is not between the hole and it.
      const std::uint32_t home = homeOf(slots_[slot] >> kEntryBits);
      const bool homeAfterHole = hole <= slot ? (home > hole && home <= slot) : (home > hole || home <= slot);
      if (homeAfterHole) continue;
      slots_[hole] = slots_[slot];
      hole = slot;
    }
    slots_[hole] = kFree;
  }

 private:
  static constexpr int kSlotBits = 13;
  static constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
  static constexpr std::uint32_t kFree = 0;
  static_assert(20 + kEntryBits <= 32, "key and entry share one word");

  static std::uint32_t homeOf(std::uint32_t key) { return (key * kMultiplicativeHash) >> (32 - kSlotBits); }
  static std::uint32_t nextSlot(std::uint32_t slot) { return (slot + 1) & kSlotMask; }

  std::array<std::uint32_t, 1u << kSlotBits> slots_{};
};

// The same in an ordered map.
class MappedStrings {
 public:
  std::uint16_t find(std::uint16_t string, std::uint8_t byte) const {
    auto found = strings_.find(keyOf(string, byte));
    return found == strings_.end() ? kNoCode : found->second;
  }
  void add(std::uint16_t string, std::uint8_t byte, std::uint16_t entry) {
    strings_.try_emplace(keyOf(string, byte), entry);
  }
  void remove(std::uint16_t string, std::uint8_t byte, std::uint16_t entry) {
    auto found = strings_.find(keyOf(string, byte));
    if (found != strings_.end() && found->second == entry) strings_.erase(found);
  }

 private:
  std::map<std::uint32_t, std::uint16_t> strings_;
};

// How the search for an entry to reuse walks the decoder's 5,003-slot
// table: from its start every time, or on from where the last search with
// the same start stopped (the decoder's way: with the table full no slot
// changes and no entry loses its referenced flag, so the slots a search
// passed never stop it again).
enum class ReuseWalk : std::uint8_t { resumed, fromStart };

// The code table exactly as the decoder keeps it after reading the codes
// written so far: the entries' strings (as a predecessor and a last byte),
// which entries have been read as codes, the 5,003-slot table in which the
// decoder looks for an entry to reuse once all 4,096 are in use, the code
// width, and the strings by (string, byte) for the encoder's matching.
template <class Strings, ReuseWalk Reuse>
class DecoderTable {
 public:
  DecoderTable() {
    hash_.enterStartEntries();
    for (std::uint16_t byte = 0; byte < 256; ++byte) {
      firstByte_[byte] = static_cast<std::uint8_t>(byte);
      referenced_[byte] = true;
    }
    for (std::uint16_t code = CrunchCodes::kEnd; code < CrunchCodes::kFirstFree; ++code) referenced_[code] = true;
  }

  std::uint16_t longer(std::uint16_t string, std::uint8_t byte) const { return strings_.find(string, byte); }
  bool full() const { return nextFree_ == kEntries; }
  std::uint16_t nextFree() const { return nextFree_; }
  bool hasLast() const { return last_ != kNoCode; }
  int width() const { return width_; }

  // What the decoder does on reading `code` (a string's, below kEntries).
  void follow(std::uint16_t code) {
    const bool wasFull = full();
    if (!wasFull && code == nextFree_) {
      // The string not yet defined: the decoder defines it first.
      add(last_, firstByte_[last_]);
      inhibit_ = true;
    }
    if (!referenced_[code]) {
      referenced_[code] = true;
      --unreferenced_;
    }
    if (inhibit_) {
      inhibit_ = false;
    } else if (wasFull) {
      if (unreferenced_ != 0) reuse(last_, firstByte_[code]);
    } else {
      add(last_, firstByte_[code]);
    }
    last_ = code;
  }

 private:
  void define(std::uint16_t entry, std::uint16_t pred, std::uint8_t byte) {
    predecessor_[entry] = pred;
    suffix_[entry] = byte;
    firstByte_[entry] = firstByte_[pred];
    strings_.add(pred, byte, entry);
  }
  void add(std::uint16_t pred, std::uint8_t byte) {
    const std::uint16_t entry = nextFree_++;
    define(entry, pred, byte);
    referenced_[entry] = false;
    ++unreferenced_;
    hash_.enter(pred, byte, entry);
    width_ = CrunchCodes::widthAfter(width_, nextFree_);
    if (full())
      for (std::size_t start = 0; start < resume_.size(); ++start) resume_[start] = static_cast<std::uint16_t>(start);
  }
  // The first entry never read as a code on the probe sequence of (pred,
  // byte), up to the first free slot, takes the string; none, no change.
  void reuse(std::uint16_t pred, std::uint8_t byte) {
    const std::size_t start = CrunchHashTable::start(pred, byte);
    const std::size_t from = Reuse == ReuseWalk::resumed ? resume_[start] : start;
    const std::size_t slot = hash_.firstUnreferenced(from, start, referenced_);
    if constexpr (Reuse == ReuseWalk::resumed) resume_[start] = static_cast<std::uint16_t>(slot);
    const std::uint16_t entry = hash_.slots[slot];
    if (entry == CrunchHashTable::kEmpty) return;
    strings_.remove(predecessor_[entry], suffix_[entry], entry);
    define(entry, pred, byte);
  }

  std::array<std::uint16_t, kCrunchEntries> predecessor_{};
  std::array<std::uint8_t, kCrunchEntries> suffix_{};
  std::array<std::uint8_t, kCrunchEntries> firstByte_{};
  std::array<bool, kCrunchEntries> referenced_{};      // read as a code (single bytes and reserved codes always)
  CrunchHashTable hash_;  // entries placed by the decoder's hash
  std::array<std::uint16_t, kCrunchEntries + 1> resume_{};   // resumed: by probe start, where the next search goes on
  Strings strings_;
  std::uint16_t nextFree_ = CrunchCodes::kFirstFree;  // the entry the next addition fills; kEntries when full
  std::size_t unreferenced_ = 0;         // entries never read as a code: while 0 a full table stays as it is
  std::uint16_t last_ = kNoCode;         // the code read before; none before the first
  bool inhibit_ = true;                  // the next code adds nothing (the first, and after a code not yet defined)
  int width_ = CrunchCodes::kMinWidth;   // bits of the next code
};

// Codes for the repeat layer's symbols: at each place the longest string
// the decoder's table holds, or the string it is about to define (the last
// string and its own first byte) when that is what comes and is longer.
template <class Table>
void writeCodes(const std::vector<std::uint8_t>& symbols, Table& table, BitWriter<BitOrder::highFirst>& bits) {
  std::size_t lastLength = 0;  // symbols the last code stood for
  for (std::size_t at = 0; at < symbols.size();) {
    std::uint16_t code = symbols[at];
    std::size_t length = 1;
    for (; at + length < symbols.size(); ++length) {
      const std::uint16_t longer = table.longer(code, symbols[at + length]);
      if (longer == kNoCode) break;
      code = longer;
    }
    if (!table.full() && table.hasLast() && lastLength + 1 > length && at + lastLength < symbols.size()) {
      // The last string stands just before `at`, so the one not yet
      // defined comes next when the symbols repeat with its length as period.
      std::size_t same = 0;
      while (same <= lastLength && symbols[at + same] == symbols[at + same - lastLength]) ++same;
      if (same > lastLength) {
        code = table.nextFree();
        length = lastLength + 1;
      }
    }
    bits.put(code, table.width());
    table.follow(code);
    lastLength = length;
    at += length;
  }
  bits.put(CrunchCodes::kEnd, table.width());
  bits.finish();
}

template <class Strings, ReuseWalk Reuse>
std::vector<std::uint8_t> crunchWith(std::span<const std::uint8_t> data, std::string_view storedName) {
  std::vector<std::uint8_t> symbols;
  symbols.reserve(data.size());
  forEachRepeatSymbol(data, [&symbols](std::uint8_t symbol) { symbols.push_back(symbol); });

  std::vector<std::uint8_t> out;
  out.reserve(storedName.size() + symbols.size() / 2 + 64);
  appendLzHeader(out, kCrunchedMark, storedName, kCrunchInfo);
  auto table = std::make_unique<DecoderTable<Strings, Reuse>>();
  BitWriter<BitOrder::highFirst> bits(out);
  writeCodes(symbols, *table, bits);
  appendWord(out, plainSum(data));
  return out;
}

}  // namespace

std::vector<std::uint8_t> crunchFile(std::span<const std::uint8_t> data, std::string_view storedName) {
  return crunchWith<HashedStrings, ReuseWalk::resumed>(data, storedName);
}

std::vector<std::uint8_t> crunchFileReference(std::span<const std::uint8_t> data, std::string_view storedName) {
  return crunchWith<MappedStrings, ReuseWalk::fromStart>(data, storedName);
}

}  // namespace zobrix::codec
