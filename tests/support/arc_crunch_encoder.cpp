#include "support/arc_crunch_encoder.h"

#include <array>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

// ---- methods 5, 6, 7 ----

constexpr uint16_t kNone = 0xFFFF;
constexpr std::size_t kSlots = 4096;

// The sum wraps at 16 bits, so for a root (kNone) it is byte - 1. 'A' gives 64: method 5 squares
// 64 | 0x800 = 2112 and lands in slot 64, while method 7 lands in slot 2112. Neither product
// overflows 32 bits.
uint16_t hashOf(int method, uint16_t pred, uint8_t byte) {
  const uint32_t sum = (uint32_t{pred} + byte) & 0xFFFF;
  if (method == 7) return static_cast<uint16_t>((sum * 15073) & 0xFFF);
  const uint32_t key = sum | 0x800;
  return static_cast<uint16_t>(((key * key) >> 6) & 0xFFF);
}

struct HashedTable {
  int method = 5;
  std::array<bool, kSlots> used{};
  // Next slot of a collision chain, 0 at its end. Slot 0 can't be a link target: root byte 1 has
  // sum 0, hashes to slot 0 and takes it as the second string placed.
  std::array<uint16_t, kSlots> link{};
  std::map<std::pair<uint16_t, uint8_t>, uint16_t> codes;  // (pred, byte) -> slot
  std::size_t placed = 0;

  // Needs a free slot, or the probe below never ends; arcCrunch checks `placed` before adding a
  // string.
  void place(uint16_t pred, uint8_t byte) {
    uint16_t slot = hashOf(method, pred, byte);
    if (used[slot]) {
      uint16_t end = slot;
      while (link[end] != 0) end = link[end];
      // The probe starts from the chain's end, not from the hash: an end at 4050 gives (4050 +
      // 101) % 4096 = 55.
      slot = static_cast<uint16_t>((end + 101) % kSlots);
      while (used[slot]) slot = static_cast<uint16_t>((slot + 1) % kSlots);
      link[end] = slot;
    }
    used[slot] = true;
    codes[{pred, byte}] = slot;
    ++placed;
  }
};

// Two codes fill three bytes: 0x123 and 0x456 become 12 34 56. An odd last code takes two bytes,
// its low nibble padded with zeros: 12 30.
Bytes packTwelveHighFirst(const std::vector<uint16_t>& codes) {
  Bytes out;
  for (std::size_t i = 0; i < codes.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(codes[i] >> 4));
    const uint8_t low = static_cast<uint8_t>((codes[i] & 0x0F) << 4);
    if (i + 1 == codes.size()) {
      out.push_back(low);
    } else {
      out.push_back(static_cast<uint8_t>(low | codes[i + 1] >> 8));
      out.push_back(static_cast<uint8_t>(codes[i + 1]));
    }
  }
  return out;
}

// ---- methods 8, 9 ----

constexpr uint32_t kClear = 256;
constexpr uint32_t kFirstFree = 257;

struct LowFirstBits {
  Bytes out;
  uint64_t bits = 0;
  int count = 0;

  // At most 7 bits wait between calls, so the 64-bit buffer has room. The value must fit its
  // width, since stray high bits would be ORed into the next code. Example: 0x141 at 9 bits writes
  // 41 and leaves a single 1 bit waiting.
  void put(uint32_t value, int width) {
    bits |= uint64_t{value} << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  Bytes finish() {
    if (count > 0) out.push_back(static_cast<uint8_t>(bits));
    return out;
  }
};

// Writes codes as the decoder will read them: its table is a code behind
// the encoder's, so its width grows a code later.
struct DynamicWriter {
  int maxWidth = 12;
  LowFirstBits bits;
  uint32_t decoderNext = kFirstFree;
  int width = 9;
  int inGroup = 0;
  bool firstSinceClear = true;

  void code(uint32_t value) {
    bits.put(value, width);
    if (++inGroup == 8) inGroup = 0;
    // The first code after a clear only gives the decoder a string to extend; it defines no entry.
    if (firstSinceClear) {
      firstSinceClear = false;
      return;
    }
    if (decoderNext < (1u << maxWidth)) {
      ++decoderNext;
      // From 257, the first code plus 255 more bring decoderNext to 512, so 256 codes go out at 9
      // bits and the next at 10. Those are 32 whole groups, so the step needs no padding.
      if (decoderNext == 1u << width && width < maxWidth) {
        ++width;
        inGroup = 0;
      }
    }
  }
  // The clear and its padding go out at the old width. After 2 codes of a group the clear is the
  // third and 5 zero codes follow; as the eighth it needs none.
  void clear() {
    bits.put(kClear, width);
    // The rest of the clear's group is padding.
    for (++inGroup; inGroup < 8; ++inGroup) bits.put(0, width);
    decoderNext = kFirstFree;
    width = 9;
    inGroup = 0;
    firstSinceClear = true;
  }
};

}  // namespace

Bytes arcRepeatEncode(const Bytes& data) { return repeatEncode(data); }

Bytes arcCrunch(const Bytes& data, int method) {
  if (method < 5 || method > 7) throw std::invalid_argument("arcCrunch: method 5, 6 or 7");
  const Bytes input = method == 5 ? data : arcRepeatEncode(data);
  if (input.empty()) return {};
  HashedTable table;
  table.method = method;
  // Roots go in first and in byte order, because collisions make each slot depend on what was
  // placed before.
  for (unsigned byte = 0; byte < 256; ++byte) table.place(kNone, static_cast<uint8_t>(byte));
  std::vector<uint16_t> codes;
  uint16_t cur = table.codes.at({kNone, input[0]});
  for (std::size_t i = 1; i < input.size(); ++i) {
    const uint8_t c = input[i];
    const auto found = table.codes.find({cur, c});
    if (found != table.codes.end()) {
      cur = found->second;
      continue;
    }
    codes.push_back(cur);
    // Once all 4096 slots are taken the table freezes and coding goes on with the strings it has.
    if (table.placed < kSlots) table.place(cur, c);
    cur = table.codes.at({kNone, c});
  }
  codes.push_back(cur);
  return packTwelveHighFirst(codes);
}

Bytes arcDynamicCrunch(const Bytes& data, int method, const ArcDynamicOptions& options) {
  if (method != 8 && method != 9) throw std::invalid_argument("arcDynamicCrunch: method 8 or 9");
  const int maxWidth = method == 8 ? 12 : 13;
  const uint32_t entries = 1u << maxWidth;
  const Bytes input = method == 8 && !options.repeatEncoded ? arcRepeatEncode(data) : data;
  DynamicWriter writer;
  writer.maxWidth = maxWidth;
  if (method == 8) writer.bits.put(12, 8);
  if (input.empty()) return writer.bits.finish();
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
  uint32_t next = kFirstFree;
  std::size_t sinceClear = 0;
  uint32_t cur = input[0];
  for (std::size_t i = 1; i < input.size(); ++i) {
    const uint8_t c = input[i];
    const auto found = table.find({cur, c});
    if (found != table.end()) {
      cur = found->second;
      continue;
    }
    writer.code(cur);
    ++sinceClear;
    if (next < entries) table[{cur, c}] = next++;
    const bool full = next == entries && options.clearWhenFull;
    if (full || (options.clearEvery != 0 && sinceClear >= options.clearEvery)) {
      writer.clear();
      table.clear();
      next = kFirstFree;
      sinceClear = 0;
    }
    cur = c;
  }
  writer.code(cur);
  return writer.bits.finish();
}

Bytes packCodesLowFirst(const std::vector<LzwCode>& codes) {
  LowFirstBits bits;
  for (const LzwCode& code : codes) bits.put(code.value, code.width);
  return bits.finish();
}

}  // namespace zobrix::testing
