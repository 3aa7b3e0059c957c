// Pm2Code: the prefix code of one of -pm2-'s tables, its command table
// (up to 31 symbols) or its distance table (up to 8), as its code lengths
// give it.
//
//  * Canonical, as LZH's static-Huffman methods have it: codes go to the
//    symbols in order of length, shortest first, and within a length in
//    symbol order; the first is all zeros, each next one the one before
//    plus one, shifted left as the length grows. Bits come high first.
//  * A length above 16, or more codes of a length than it has room for,
//    cannot be built: corrupt data. A set that leaves patterns unused is
//    built, and reaching an unused pattern is corrupt: known once the
//    bits read are as many as the longest code's.
//  * A table may instead name a single symbol, taken with no bits, or no
//    symbol at all: any use of that one is corrupt.
//
// decodeReference takes a bit at a time, as the rule reads. decodeInHand
// looks the next kLookUpBits bits up in a table made with the code and
// goes on the reference's way for a longer code; the caller has made sure
// the source holds kLongest bits, so the two take the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zobrix::codec {

template <int kSymbols, int kLookUpBits>
class Pm2Code {
 public:
  static constexpr int kLongest = 16;
  static_assert(kLookUpBits <= kLongest);

  enum class Decoded : std::uint8_t { symbol, unused, ended };

  // A code from `count` lengths (0: the symbol has no code); false when it
  // cannot be built. No length at all gives a table of no symbol.
  bool build(const std::uint8_t* lengths, int count) {
    counts_.fill(0);
    for (int symbol = 0; symbol < count; ++symbol) {
      if (lengths[symbol] > kLongest) return false;
      ++counts_[lengths[symbol]];
    }
    counts_[0] = 0;
    int room = 1;  // patterns still free at the length reached
    for (std::size_t length = 1; length <= kLongest; ++length) {
      room = room * 2 - counts_[length];
      if (room < 0) return false;
    }
    // The symbols in canonical order: by length, then by symbol.
    std::array<std::size_t, std::size_t{kLongest} + 2> next{};
    for (std::size_t length = 1; length <= kLongest; ++length) next[length + 1] = next[length] + counts_[length];
    for (int symbol = 0; symbol < count; ++symbol)
      if (lengths[symbol] != 0) sorted_[next[lengths[symbol]]++] = static_cast<std::uint8_t>(symbol);
    const std::size_t coded = next[kLongest + 1];
    kind_ = coded == 0 ? Kind::none : Kind::canonical;
    longest_ = kLongest;
    while (longest_ > 0 && counts_[static_cast<std::size_t>(longest_)] == 0) --longest_;
    buildLookUp();
    return true;
  }
  // A table of one symbol, coded with no bits.
  void single(int symbol) {
    kind_ = Kind::single;
    only_ = static_cast<std::uint8_t>(symbol);
  }
  // A table of no symbol.
  void clear() { kind_ = Kind::none; }

  template <class Bits>
  Decoded decodeReference(Bits& bits, int& symbol) const {
    switch (kind_) {
      case Kind::none: return Decoded::unused;
      case Kind::single: symbol = only_; return Decoded::symbol;
      case Kind::canonical: break;
    }
    return walk(bits, symbol);
  }

  // The same, kLongest bits being in hand.
  template <class Bits>
  Decoded decodeInHand(Bits& bits, int& symbol) const {
    if (kind_ == Kind::canonical) {
      const Entry entry = lookUp_[bits.peek(kLookUpBits)];
      if (entry.length != 0) [[likely]] {
        bits.drop(entry.length);
        symbol = entry.symbol;
        return Decoded::symbol;
      }
    }
    return decodeReference(bits, symbol);
  }

 private:
  enum class Kind : std::uint8_t { none, single, canonical };

  // A canonical code one bit at a time: at each length, the code read so
  // far is one of that length's when it is below the first such code plus
  // their number.
  template <class Bits>
  Decoded walk(Bits& bits, int& symbol) const {
    int code = 0;   // the bits read so far
    int first = 0;  // the first code of the length reached
    int index = 0;  // in sorted_, of that code's symbol
    for (int length = 1; length <= longest_; ++length) {
      std::uint32_t bit = 0;
      if (!bits.take(1, bit)) return Decoded::ended;
      code |= static_cast<int>(bit);
      const int count = counts_[static_cast<std::size_t>(length)];
      if (code - first < count) {
        symbol = sorted_[static_cast<std::size_t>(index + code - first)];
        return Decoded::symbol;
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return Decoded::unused;
  }

  // Every kLookUpBits-bit pattern that begins with a code no longer than
  // that: the code's symbol and length; 0 for the others.
  void buildLookUp() {
    lookUp_.fill({});
    unsigned code = 0;
    std::size_t index = 0;
    for (int length = 1; length <= kLookUpBits; ++length) {
      for (int n = 0; n < counts_[static_cast<std::size_t>(length)]; ++n, ++code, ++index) {
        const int spare = kLookUpBits - length;
        for (unsigned low = 0; low < 1u << spare; ++low)
          lookUp_[(code << spare) | low] = {sorted_[index], static_cast<std::uint8_t>(length)};
      }
      code <<= 1;
    }
  }

  struct Entry {
    std::uint8_t symbol = 0;
    std::uint8_t length = 0;  // 0: no code this short begins so
  };

  Kind kind_ = Kind::none;
  std::uint8_t only_ = 0;                            // single: the symbol
  int longest_ = 0;                                  // canonical: the longest code's length
  std::array<std::uint8_t, std::size_t{kLongest} + 1> counts_{};  // canonical: codes of each length
  std::array<std::uint8_t, std::size_t{kSymbols}> sorted_{};  // canonical: the symbols in code order
  std::array<Entry, std::size_t{1} << kLookUpBits> lookUp_{};  // canonical: by the next kLookUpBits bits
};

}  // namespace zobrix::codec
