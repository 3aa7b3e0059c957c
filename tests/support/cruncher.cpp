/*
 * Crunches data in either generation of the format by running, beside the encoder, the code table
 * a decoder would build. The data is first repeat-encoded; then the longest string in the table is
 * found at each position, its code is written, and the view follows that code so the next search
 * sees what a decoder would know. Where an entry lands matters as much as its string: the first
 * generation's codes are hash slots, while the second's count upwards until the table is full and
 * then reuse entries met on a hash chain. The checksum is taken over the original data, not the
 * repeat-encoded symbols.
 */
#include "support/cruncher.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>

#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

constexpr std::size_t kEntries = 4096;
constexpr std::size_t kSlots = 5003;
constexpr uint16_t kFirstFree = 0x104;
// The parent values below lie above the last entry, 4095, so they can't be mistaken for one. They
// still go into the hashes, so they help decide which slots the starting entries take.
constexpr uint16_t kByteParent = 0x3FFF;
constexpr uint16_t kReservedParent = 0x7FFF;
constexpr uint16_t kFree = 0xFFFF;
constexpr uint16_t kNone = 0xFFFF;
constexpr int kMinWidth = 9;
constexpr int kMaxWidth = 12;

// Writes codes high bit first.
class CodeWriter {
 public:
  void put(std::uint32_t code, int width) {
    for (int bit = width - 1; bit >= 0; --bit) {
      current_ = static_cast<uint8_t>(current_ << 1 | ((code >> bit) & 1));
      if (++used_ == 8) flush();
    }
  }
  // Pads the last byte with zero bits at its low end and adds nothing when the codes ended on a
  // whole byte. The buffer is moved out, so a writer is finished once.
  Bytes finish() {
    if (used_ > 0) {
      current_ = static_cast<uint8_t>(current_ << (8 - used_));
      flush();
    }
    return std::move(out_);
  }

 private:
  void flush() {
    out_.push_back(current_);
    current_ = 0;
    used_ = 0;
  }
  Bytes out_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// The strings of a code table: each entry is its parent's string plus one
// byte, with a look-up from (entry, byte) to the entry that spells one more
// byte. Both generations keep their strings this way; they differ in where
// an entry goes.
class StringEntries {
 public:
  uint16_t extended(uint16_t entry, uint8_t byte) const {
    auto found = extension_.find(key(entry, byte));
    return found == extension_.end() ? kNone : found->second;
  }
  std::size_t lengthOf(uint16_t entry) const { return length_[entry]; }
  uint8_t firstOf(uint16_t entry) const { return first_[entry]; }
  // Fills the text from its last byte to its first, since an entry knows only its own final byte
  // and its parent. The stored length tells where to begin.
  Bytes spell(uint16_t entry) const {
    Bytes text(length_[entry]);
    for (std::size_t at = text.size(); at-- > 0; entry = parent_[entry]) text[at] = byte_[entry];
    return text;
  }

 protected:
  static uint32_t key(uint16_t entry, uint8_t byte) { return uint32_t{entry} << 8 | byte; }

  void set(uint16_t entry, uint16_t parent, uint8_t byte) {
    parent_[entry] = parent;
    byte_[entry] = byte;
    first_[entry] = parent == kByteParent ? byte : first_[parent];
    length_[entry] = parent == kByteParent ? 1 : static_cast<uint16_t>(length_[parent] + 1);
    // On a duplicate string the look-up keeps the entry that had it first.
    if (parent != kByteParent) extension_.try_emplace(key(parent, byte), entry);
  }
  // Drops the look-up to `entry`, before it is given another string.
  void forget(uint16_t entry) {
    // The look-up may belong to another entry with the same string, so it is dropped only when it
    // leads to this one.
    auto old = extension_.find(key(parent_[entry], byte_[entry]));
    if (old != extension_.end() && old->second == entry) extension_.erase(old);
  }
  void forgetAll() { extension_.clear(); }

 private:
  std::array<uint16_t, kEntries> parent_{};
  std::array<uint8_t, kEntries> byte_{};
  std::array<uint8_t, kEntries> first_{};
  std::array<uint16_t, kEntries> length_{};
  std::unordered_map<uint32_t, uint16_t> extension_;
};

// The code table as a decoder sees it.
class DecoderView : public StringEntries {
 public:
  DecoderView() { restart(); }

  void restart() {
    slots_.fill(kFree);
    forgetAll();
    for (unsigned byte = 0; byte < 256; ++byte) {
      set(static_cast<uint16_t>(byte), kByteParent, static_cast<uint8_t>(byte));
      used_[byte] = true;
      place(kByteParent, static_cast<uint8_t>(byte), static_cast<uint16_t>(byte));
    }
    // The reserved codes take slots as well, which lengthens the chains that later entries walk.
    // With parent 0x7FFF and byte 0 they start at slot 4096, where byte 0 already sits, so the
    // first of them moves on to (4096 + 4096) % 5003 = 3189. Being marked used keeps them from
    // reuse.
    for (uint16_t code = kCrEnd; code < kFirstFree; ++code) {
      used_[code] = true;
      place(kReservedParent, 0, code);
    }
    nextFree = kFirstFree;
    width = kMinWidth;
    skipNext = true;
    last = kNone;
  }

  bool full() const { return nextFree == kEntries; }

  // What a decoder does on reading `code`; returns true when it reused an entry.
  bool follow(uint16_t code) {
    // The code names the entry about to be made, so its string must be the last one plus that
    // string's own first byte. It is added before the code is looked at, and skipNext is spent
    // just below so that this code doesn't add a second string.
    if (!full() && code == nextFree) {
      add(last, firstOf(last));
      skipNext = true;
    }
    // Set after a possible add, which clears the mark, and before a possible reuse, so the entry
    // just read can't be overwritten.
    used_[code] = true;
    bool reused = false;
    if (skipNext) {
      skipNext = false;
    } else if (full()) {
      reused = reuse(last, firstOf(code));
    } else {
      add(last, firstOf(code));
    }
    last = code;
    return reused;
  }

  uint16_t nextFree = kFirstFree;
  int width = kMinWidth;
  // True when the code being followed adds no string: the first after a restart, which has no
  // string before it, or one that has just defined itself.
  bool skipNext = true;
  uint16_t last = kNone;

 private:
  // Parent 0x104 with byte 0x41 gives 0x10 ^ 0x41 = 0x51, then 0x400 from the parent's low four
  // bits, then 1 more: slot 0x452. The added 1 keeps the result from 1 to 4096, so it can also
  // serve as the probe step, which must not be 0.
  static std::size_t firstSlot(uint16_t parent, uint8_t byte) {
    return ((((parent >> 4) & 0xFFu) ^ byte) | ((parent & 0x0Fu) << 8)) + 1;
  }

  // Steps by the starting slot itself. As 5003 is prime, the walk meets each slot before it
  // repeats, and at most 4096 entries are ever placed, so a free slot turns up.
  void place(uint16_t parent, uint8_t byte, uint16_t entry) {
    const std::size_t start = firstSlot(parent, byte);
    std::size_t slot = start;
    while (slots_[slot] != kFree) slot = (slot + start) % kSlots;
    slots_[slot] = entry;
  }
  void add(uint16_t parent, uint8_t byte) {
    const uint16_t entry = nextFree++;
    set(entry, parent, byte);
    used_[entry] = false;
    place(parent, byte, entry);
    // The width grows one code early: once entry 510 is added nextFree is 511, and the next code
    // already takes 10 bits. It stops at 12.
    if (width < kMaxWidth && nextFree == (1u << width) - 1) ++width;
  }
  // Gives the new string to the first entry on its chain whose code was never read, or drops the
  // string when a free slot ends the chain. The entry keeps its old slot, so chains don't change.
  // A parent has always been read, so an entry that others build on is never replaced.
  bool reuse(uint16_t parent, uint8_t byte) {
    const std::size_t start = firstSlot(parent, byte);
    for (std::size_t slot = start; slots_[slot] != kFree; slot = (slot + start) % kSlots) {
      const uint16_t entry = slots_[slot];
      if (used_[entry]) continue;
      forget(entry);
      set(entry, parent, byte);
      return true;
    }
    return false;
  }

  std::array<bool, kEntries> used_{};
  std::array<uint16_t, kSlots> slots_{};
};

// The 1.x code table as a decoder sees it: strings in the slots a
// mid-square hash picks, slot 0 taken from the start.
class OldDecoderView : public StringEntries {
 public:
  // Slot 0 is taken without holding a string, which leaves code 0 free to end the data and lets a
  // link of 0 mean the end of a chain. The bytes are added in rising order because each one's slot
  // depends on those already taken.
  OldDecoderView() {
    taken_[0] = true;
    for (unsigned byte = 0; byte < 256; ++byte) add(kByteParent, static_cast<uint8_t>(byte));
  }

  bool full() const { return strings_ == kOldMaxStrings; }
  uint16_t single(uint8_t byte) const { return singles_[byte]; }
  // Where the string the next code adds (after `last`, with `byte`) will go.
  uint16_t nextSlot(uint8_t byte) const { return place(last, byte).first; }

  void follow(uint16_t code) {
    // An untaken slot means the code names the string this step adds, so the missing byte is the
    // last string's first. The encoder chose that slot through nextSlot with the same parent and
    // byte, so the add lands on it.
    if (last != kNone && !full()) add(last, taken_[code] ? firstOf(code) : firstOf(last));
    last = code;
  }

  uint16_t last = kNone;

 private:
  // One less than the slots, as slot 0 holds no string. Callers ask for a place only while the
  // table isn't full, so the search for an untaken slot ends.
  static constexpr std::size_t kOldMaxStrings = kEntries - 1;

  // The slot for (parent, byte), and the chain end that must link to it (kNone: none).
  std::pair<uint16_t, uint16_t> place(uint16_t parent, uint8_t byte) const {
    uint32_t slot = 0x800;
    if (parent != kByteParent || byte != 0) {
      // The middle bits of a square pick the slot. Byte 1 as a single gives mid 0x800, whose
      // square shifted right by 6 ends in twelve zero bits: slot 0, which is taken. It goes 101
      // past the chain's end instead, to slot 101, and slot 0 then links there.
      const uint32_t mid = ((uint32_t{parent} + byte) | 0x800) & 0x1FFF;
      slot = (mid * mid >> 6) & 0xFFF;
    }
    if (!taken_[slot]) return {static_cast<uint16_t>(slot), kNone};
    uint32_t end = slot;
    while (link_[end] != 0) end = link_[end];
    slot = (end + 101) % kEntries;
    while (taken_[slot]) slot = (slot + 1) % kEntries;
    return {static_cast<uint16_t>(slot), static_cast<uint16_t>(end)};
  }
  void add(uint16_t parent, uint8_t byte) {
    const auto [slot, end] = place(parent, byte);
    if (end != kNone) link_[end] = slot;
    taken_[slot] = true;
    set(slot, parent, byte);
    if (parent == kByteParent) singles_[byte] = slot;
    ++strings_;
  }

  std::array<bool, kEntries> taken_{};
  std::array<uint16_t, kEntries> link_{};
  std::array<uint16_t, 256> singles_{};
  std::size_t strings_ = 0;
};

// The longest string at `at` that the view holds, as (entry, length).
uint16_t singleOf(const DecoderView&, uint8_t byte) { return byte; }
// A first-generation single byte has the code of the slot it was hashed to; in the later table a
// byte is its own code.
uint16_t singleOf(const OldDecoderView& view, uint8_t byte) { return view.single(byte); }

// Grows the match a symbol at a time until the table has no longer entry or the symbols run out.
// There must be a symbol at `at`.
template <class View>
std::pair<uint16_t, std::size_t> longestMatch(const View& view, const Bytes& symbols, std::size_t at) {
  uint16_t entry = singleOf(view, symbols[at]);
  std::size_t length = 1;
  while (at + length < symbols.size()) {
    const uint16_t longer = view.extended(entry, symbols[at + length]);
    if (longer == kNone) break;
    entry = longer;
    ++length;
  }
  return {entry, length};
}

// The last string plus its own first byte, if it is what comes next and longer.
template <class View>
bool notYetDefinedFits(const View& view, const Bytes& symbols, std::size_t at, std::size_t matched) {
  if (view.full() || view.last == kNone) return false;
  // After "ab", the entry a decoder makes next could be "aba", so if "aba" comes next its code can
  // be sent before it exists. It is worth sending only when it beats the match already found.
  const std::size_t length = view.lengthOf(view.last) + 1;
  if (length <= matched || at + length > symbols.size()) return false;
  Bytes wanted = view.spell(view.last);
  wanted.push_back(view.firstOf(view.last));
  return std::equal(wanted.begin(), wanted.end(), symbols.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

CrunchOptions firstGenerationOptions() { return {.firstGeneration = true}; }
CrunchOptions definedOnlyOptions() { return {.useNotYetDefined = false}; }
CrunchOptions oldDefinedOnlyOptions() { return {.firstGeneration = true, .useNotYetDefined = false}; }
CrunchOptions noChecksumOptions() { return {.checksum = false}; }
CrunchOptions resetWhenFullOptions() { return {.resetWhenFull = true}; }
CrunchOptions resetEveryOptions(std::size_t codes) { return {.resetEvery = codes}; }
CrunchOptions fillerEveryOptions(std::size_t codes) { return {.fillerEvery = codes}; }

Bytes crunchHeader(const std::string& nameField, std::uint8_t significantRevision, std::uint8_t errorDetection,
                   std::uint8_t referenceRevision) {
  // The reference revision comes before the significant one in the file, the reverse of the
  // parameter order.
  return concat({{0x76, 0xFE}, toBytes(nameField), {0x00, referenceRevision, significantRevision, errorDetection, 0x00}});
}

Bytes packCodes(const std::vector<std::pair<std::uint32_t, int>>& codes) {
  CodeWriter writer;
  for (const auto& [code, width] : codes) writer.put(code, width);
  return writer.finish();
}

Bytes crunchChecksum(const Bytes& data) {
  uint16_t sum = 0;
  for (uint8_t byte : data) sum = static_cast<uint16_t>(sum + byte);
  return {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)};
}

Bytes crunchOldCodes(const Bytes& symbols, const CrunchOptions& options, CrunchStats& counted) {
  auto view = std::make_unique<OldDecoderView>();
  CodeWriter writer;
  auto put = [&](uint16_t code) {
    // First-generation codes are 12 bits wide from the start: 0x123 and the closing 0 pack to 12
    // 30 00.
    writer.put(code, kMaxWidth);
    ++counted.codes;
    ++counted.widths[kMaxWidth];
  };
  for (std::size_t at = 0; at < symbols.size();) {
    auto [code, length] = longestMatch(*view, symbols, at);
    if (options.useNotYetDefined && notYetDefinedFits(*view, symbols, at, length)) {
      // Asks for the slot before follow changes the table, so the code written is where the string
      // will go.
      code = view->nextSlot(view->firstOf(view->last));
      length = view->lengthOf(view->last) + 1;
      ++counted.notYetDefined;
    }
    const bool wasFull = view->full();
    put(code);
    view->follow(code);
    if (!wasFull && view->full()) ++counted.fills;
    counted.longest = std::max(counted.longest, length);
    at += length;
  }
  put(0);
  return writer.finish();
}

Bytes crunch(const Bytes& data, const CrunchOptions& options, CrunchStats* stats) {
  CrunchStats counted;
  const Bytes symbols = repeatEncode(data);
  if (options.firstGeneration) {
    const Bytes codes = crunchOldCodes(symbols, options, counted);
    if (stats != nullptr) *stats = counted;
    Bytes file = concat({crunchHeader(options.nameField, 0x10, options.checksum ? 0 : 1, 0x12), codes});
    if (options.checksum) file = concat({file, crunchChecksum(data)});
    return file;
  }
  auto view = std::make_unique<DecoderView>();
  CodeWriter writer;
  std::size_t sinceReset = 0;
  std::size_t sinceFiller = 0;
  auto put = [&](uint16_t code) {
    // The width is read before follow can raise it, just as a decoder reads a code before its
    // table grows.
    writer.put(code, view->width);
    ++counted.codes;
    ++counted.widths[view->width];
  };
  auto reset = [&] {
    // The reset code still goes out at the old width; only the codes after it start again at 9
    // bits.
    put(kCrReset);
    view->restart();
    ++counted.resets;
    sinceReset = 0;
  };
  for (std::size_t at = 0; at < symbols.size();) {
    auto [code, length] = longestMatch(*view, symbols, at);
    if (options.useNotYetDefined && notYetDefinedFits(*view, symbols, at, length)) {
      code = view->nextFree;
      length = view->lengthOf(view->last) + 1;
      ++counted.notYetDefined;
    }
    // Remembered so that a fill is counted once, when the table becomes full, and not for each
    // code after that.
    const bool wasFull = view->full();
    put(code);
    if (view->follow(code)) ++counted.reuses;
    if (!wasFull && view->full()) ++counted.fills;
    counted.longest = std::max(counted.longest, length);
    at += length;
    if (options.fillerEvery != 0 && ++sinceFiller == options.fillerEvery) {
      // A filler doesn't pass through follow, so it changes neither the table nor the last string.
      // The parity of the codes written so far picks one of two neighbouring values.
      put(static_cast<uint16_t>(kCrFiller + counted.codes % 2));
      sinceFiller = 0;
    }
    // No reset is written after the last symbol; the end code follows directly. Empty data skips
    // the loop and gives the end code alone.
    if (at == symbols.size()) break;
    if ((options.resetWhenFull && view->full()) || (options.resetEvery != 0 && ++sinceReset == options.resetEvery))
      reset();
  }
  put(kCrEnd);
  if (stats != nullptr) *stats = counted;
  Bytes file = concat({crunchHeader(options.nameField, 0x20, options.checksum ? 0 : 1, options.referenceRevision),
                       writer.finish()});
  if (options.checksum) file = concat({file, crunchChecksum(data)});
  return file;
}

}  // namespace zobrix::testing
