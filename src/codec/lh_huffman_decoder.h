// The LhHuffmanDecoder: -lh4-, -lh5-, -lh6-, -lh7-, -lhx- and LHARK's
// -lh7- data, one algorithm whose LhHuffmanFormat gives the window, the
// position codes and (LHARK) the other length and position rules. Bits
// come high bit first, in blocks:
//  * 16 bits: the block's command count; 0 is refused.
//  * The code-length code (19 symbols): a 5-bit count n, then n length
//    values (3 bits; 7 goes on by one for each 1 bit, a 0 bit ends it; at
//    most 16). After the third comes a 2-bit z, read whenever n >= 3: the
//    next z lengths are 0 and not stored, and those past n are dropped.
//  * The literal/length code: a 9-bit count, then lengths through the
//    code-length code (0: one zero; 1: 4 bits, 3 + b zeros; 2: 9 bits,
//    20 + b zeros; c: length c - 2), a run of zeros stopping at the count.
//  * The position code: a count of `countBits` bits, then length values.
//  * A count of 0 is followed by the one symbol every code of that table
//    decodes to, with no bits. A count above the table is refused.
//  * Then the commands: a byte, or a match length and a position code j
//    with its extra bits, copying from p + 1 bytes back.
// The codes are canonical, as deflate's: by length, then by symbol. A set
// of lengths that overflows is refused; an incomplete one is legal, but
// reaching an unused pattern is corrupt data. Each block sends all three
// tables again.
//
// None of these methods has an end code: the data ends where the original
// size is reached, even inside a block or a match, and nothing after that
// is read. Data that runs out first ends early. The window starts all
// blanks (no real stream reads it, and every position code reaches within
// the window, so no distance goes beyond it).
//
// runReference() decodes every code one bit at a time from the canonical
// counts and keeps the window as a ring, a byte at a time to the sink.
// run() reads the tables the same way, builds a look-up for the next
// kLiteralTableBits (literal codes) and kPositionTableBits (position codes)
// bits once per block, and decodes a whole command from the bits in hand
// while a BufferedSource holds enough bytes for the longest; near the end
// of what the source holds it decodes one bit at a time, as the reference
// does. It never makes a read the reference would not make, and every
// byte decoded reaches the sink before the source is asked for a byte and
// before run() returns.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/lz_history.h"

namespace zobrix::codec {

// What tells the methods apart.
struct LhHuffmanFormat {
  int windowBits;     // the window is 2^windowBits bytes
  int positionCodes;  // NP: symbols of the position code
  int countBits;      // PB: bits of the position code's count (and of its single symbol)
  bool lhark;         // LHARK's -lh7-: 289 literal/length symbols, its own length and position rules
  constexpr std::size_t windowSize() const { return std::size_t{1} << windowBits; }
  constexpr int literalCodes() const { return lhark ? 289 : 510; }
};

inline constexpr LhHuffmanFormat kLh4Format{12, 13, 4, false};
inline constexpr LhHuffmanFormat kLh5Format{13, 14, 4, false};
inline constexpr LhHuffmanFormat kLh6Format{15, 16, 5, false};
inline constexpr LhHuffmanFormat kLh7Format{16, 17, 5, false};
inline constexpr LhHuffmanFormat kLhxFormat{20, 21, 5, false};
inline constexpr LhHuffmanFormat kLharkFormat{16, 32, 6, true};

constexpr int kLhLongestCode = 16;
constexpr int kLhLengthCodes = 19;      // NT: the code-length code's symbols
constexpr int kLhMostLiteralCodes = 510;
constexpr int kLhMostPositionCodes = 32;
constexpr int kLhLongestMatch = 514;    // LHARK's; the standard methods' is 256
constexpr std::uint8_t kLhBlank = 0x20;

// How reading a code, a table or a command went.
enum class LhRead : std::uint8_t { ok, endsEarly, corrupt };

// A canonical code over at most MaxSymbols symbols, built from their code
// lengths, with a look-up of the next TableBits bits for the fast walk.
template <int MaxSymbols, int TableBits>
class LhCanonicalCode {
 public:
  static_assert(TableBits <= kLhLongestCode);

  // The look-up's answer for the next TableBits bits: the symbol and its
  // code's length, or kNotInTable where the code is longer (or unused).
  struct Entry {
    std::uint16_t symbol;
    std::uint8_t length;
  };
  static constexpr std::uint8_t kNotInTable = 0xFF;

  // Every code decodes to `symbol`, taking no bits.
  void setSingle(int symbol, bool withTable) {
    single_ = true;
    single_symbol_ = static_cast<std::uint16_t>(symbol);
    if (withTable) table_.fill({static_cast<std::uint16_t>(symbol), 0});
  }

  // The code of `lengths` (0: no code), false when they overflow.
  bool build(const std::uint8_t* lengths, int symbols, bool withTable) {
    single_ = false;
    std::array<std::uint16_t, kLhLongestCode + 1> next{};
    count_.fill(0);
    for (int s = 0; s < symbols; ++s) ++count_[lengths[s]];
    count_[0] = 0;
    std::uint32_t code = 0;
    std::uint16_t index = 0;
    for (int length = 1; length <= kLhLongestCode; ++length) {
      first_[length] = code;
      offset_[length] = index;
      next[length] = index;
      if (code + count_[length] > std::uint32_t{1} << length) return false;
      code = (code + count_[length]) << 1;
      index = static_cast<std::uint16_t>(index + count_[length]);
    }
    for (int s = 0; s < symbols; ++s) {
      if (lengths[s] != 0) sorted_[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    if (withTable) fillTable();
    return true;
  }

  // One code, a bit at a time from the first code of each length.
  template <class Bits>
  LhRead decodeReference(Bits& bits, int& symbol) const {
    if (single_) {
      symbol = single_symbol_;
      return LhRead::ok;
    }
    std::uint32_t code = 0;
    for (int length = 1; length <= kLhLongestCode; ++length) {
      std::uint32_t bit = 0;
      if (!bits.take(1, bit)) return LhRead::endsEarly;
      code = code << 1 | bit;
      if (code - first_[length] < count_[length]) {
        symbol = sorted_[offset_[length] + (code - first_[length])];
        return LhRead::ok;
      }
    }
    return LhRead::corrupt;
  }

  // One code from the bits in hand (kLhLongestCode or more): false where
  // the bits are an unused pattern.
  template <class Bits>
  [[gnu::always_inline]] bool decodeInHand(Bits& bits, int& symbol) const {
    const Entry entry = table_[bits.peek(TableBits)];
    if (entry.length != kNotInTable) [[likely]] {
      bits.drop(entry.length);
      symbol = entry.symbol;
      return true;
    }
    return decodeLong(bits, symbol);
  }

 private:
  // Past the look-up: the longer lengths, from the next 16 bits.
  template <class Bits>
  [[gnu::noinline]] bool decodeLong(Bits& bits, int& symbol) const {
    const std::uint32_t word = bits.peek(kLhLongestCode);
    for (int length = TableBits + 1; length <= kLhLongestCode; ++length) {
      const std::uint32_t code = word >> (kLhLongestCode - length);
      if (code - first_[length] < count_[length]) {
        symbol = sorted_[offset_[length] + (code - first_[length])];
        bits.drop(length);
        return true;
      }
    }
    return false;
  }

  void fillTable() {
    table_.fill({0, kNotInTable});
    for (int length = 1; length <= TableBits; ++length) {
      const unsigned span = 1u << (TableBits - length);
      for (unsigned n = 0; n < count_[length]; ++n) {
        const Entry entry{sorted_[offset_[length] + n], static_cast<std::uint8_t>(length)};
        const unsigned from = (first_[length] + n) * span;
        std::fill(table_.begin() + from, table_.begin() + from + span, entry);
      }
    }
  }

  bool single_ = false;               // every code decodes to single_symbol_ with no bits
  std::uint16_t single_symbol_ = 0;
  std::array<std::uint16_t, kLhLongestCode + 1> count_{};   // codes of each length
  std::array<std::uint32_t, kLhLongestCode + 1> first_{};   // the first code of each length
  std::array<std::uint16_t, kLhLongestCode + 1> offset_{};  // where that length's symbols start in sorted_
  std::array<std::uint16_t, MaxSymbols> sorted_{};          // the symbols by length, then by value
  std::array<Entry, 1u << TableBits> table_{};              // the fast walk's look-up, built per block
};

class LhHuffmanDecoder {
 public:
  static constexpr int kLiteralTableBits = 12;
  static constexpr int kPositionTableBits = 8;

  template <Source In, Sink Out>
  Ending run(const LhHuffmanFormat& format, In& source, Out& sink, std::uint64_t originalSize) {
    Bits<In> bits(source);
    return endingOf(format.lhark ? fastWalk<true>(format, bits, sink, originalSize)
                                 : fastWalk<false>(format, bits, sink, originalSize));
  }

  template <Source In, Sink Out>
  Ending runReference(const LhHuffmanFormat& format, In& source, Out& sink, std::uint64_t originalSize) {
    OneByteAtATime<In> single{source};
    Bits<OneByteAtATime<In>> bits(single);
    return endingOf(format.lhark ? referenceWalk<true>(format, bits, sink, originalSize)
                                 : referenceWalk<false>(format, bits, sink, originalSize));
  }

 private:
  template <Source In>
  using Bits = BitReader<BitOrder::highFirst, In>;

  // The bits of the longest command: a 16-bit literal/length code, up to 6
  // bits more of an LHARK length, a 16-bit position code and up to 19
  // bits after it (-lhx-'s position 20; LHARK's 31 has 14).
  static constexpr int kLongestCommandBits = kLhLongestCode + 6 + kLhLongestCode + 19;
  static_assert(kLongestCommandBits <= kMaxBitsNeeded);

  static Ending endingOf(LhRead read) {
    switch (read) {
      case LhRead::ok: return Ending::ok;
      case LhRead::endsEarly: return Ending::endsEarly;
      case LhRead::corrupt: return Ending::corrupt;
    }
    return Ending::corrupt;
  }

  // A length value: 3 bits; 7 goes on by one for each 1 bit after it, up
  // to 16, a 0 bit ending it.
  template <class Bits>
  static LhRead takeLengthValue(Bits& bits, int& value) {
    std::uint32_t x = 0;
    if (!bits.take(3, x)) return LhRead::endsEarly;
    if (x == 7) {
      for (;;) {
        std::uint32_t bit = 0;
        if (!bits.take(1, bit)) return LhRead::endsEarly;
        if (bit == 0) break;
        if (++x > kLhLongestCode) return LhRead::corrupt;
      }
    }
    value = static_cast<int>(x);
    return LhRead::ok;
  }

  // A count of `countBits` bits, and for a count of 0 the single symbol
  // (as wide); more than `most` symbols, or a single one past them, is
  // refused.
  template <class Bits>
  static LhRead takeCount(Bits& bits, int countBits, int most, int& count, int& single) {
    std::uint32_t n = 0;
    if (!bits.take(countBits, n)) return LhRead::endsEarly;
    count = static_cast<int>(n);
    if (count > most) return LhRead::corrupt;
    if (count != 0) return LhRead::ok;
    std::uint32_t symbol = 0;
    if (!bits.take(countBits, symbol)) return LhRead::endsEarly;
    single = static_cast<int>(symbol);
    return single < most ? LhRead::ok : LhRead::corrupt;
  }

  // The code-length code, with its 2-bit skip after the third length.
  template <class Bits>
  LhRead readLengthCode(Bits& bits) {
    int count = 0;
    int single = 0;
    if (LhRead read = takeCount(bits, 5, kLhLengthCodes, count, single); read != LhRead::ok) return read;
    if (count == 0) {
      lengthCode_.setSingle(single, false);
      return LhRead::ok;
    }
    std::array<std::uint8_t, kLhLengthCodes> lengths{};
    for (int i = 0; i < count;) {
      int value = 0;
      if (LhRead read = takeLengthValue(bits, value); read != LhRead::ok) return read;
      lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(value);
      if (i == 3) {
        std::uint32_t zeros = 0;
        if (!bits.take(2, zeros)) return LhRead::endsEarly;
        i = std::min(count, i + static_cast<int>(zeros));  // left 0; those past the count dropped
      }
    }
    return lengthCode_.build(lengths.data(), count, false) ? LhRead::ok : LhRead::corrupt;
  }

  template <class Bits>
  LhRead readLiteralCode(Bits& bits, const LhHuffmanFormat& format, bool withTable) {
    int count = 0;
    int single = 0;
    if (LhRead read = takeCount(bits, 9, format.literalCodes(), count, single); read != LhRead::ok) return read;
    if (count == 0) {
      literalCode_.setSingle(single, withTable);
      return LhRead::ok;
    }
    std::array<std::uint8_t, kLhMostLiteralCodes> lengths{};
    for (int i = 0; i < count;) {
      int c = 0;
      if (LhRead read = lengthCode_.decodeReference(bits, c); read != LhRead::ok) return read;
      int zeros = 0;
      if (c == 0) {
        zeros = 1;
      } else if (c == 1 || c == 2) {
        const int width = c == 1 ? 4 : 9;
        std::uint32_t b = 0;
        if (!bits.take(width, b)) return LhRead::endsEarly;
        zeros = static_cast<int>(b) + (c == 1 ? 3 : 20);
      } else {
        lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(c - 2);
        continue;
      }
      i = std::min(count, i + zeros);  // the lengths are 0 already
    }
    return literalCode_.build(lengths.data(), count, withTable) ? LhRead::ok : LhRead::corrupt;
  }

  template <class Bits>
  LhRead readPositionCode(Bits& bits, const LhHuffmanFormat& format, bool withTable) {
    int count = 0;
    int single = 0;
    if (LhRead read = takeCount(bits, format.countBits, format.positionCodes, count, single); read != LhRead::ok)
      return read;
    if (count == 0) {
      positionCode_.setSingle(single, withTable);
      return LhRead::ok;
    }
    std::array<std::uint8_t, kLhMostPositionCodes> lengths{};
    for (int i = 0; i < count; ++i) {
      int value = 0;
      if (LhRead read = takeLengthValue(bits, value); read != LhRead::ok) return read;
      lengths[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    }
    return positionCode_.build(lengths.data(), count, withTable) ? LhRead::ok : LhRead::corrupt;
  }

  // A block's command count and its three tables.
  template <class Bits>
  LhRead readBlockStart(Bits& bits, const LhHuffmanFormat& format, bool withTables, std::uint32_t& commands) {
    if (!bits.take(16, commands)) return LhRead::endsEarly;
    if (commands == 0) return LhRead::corrupt;
    if (LhRead read = readLengthCode(bits); read != LhRead::ok) return read;
    if (LhRead read = readLiteralCode(bits, format, withTables); read != LhRead::ok) return read;
    return readPositionCode(bits, format, withTables);
  }

  // The bits after a length symbol, and after a position code: the extra
  // bits each rule asks for (none where `extra` is 0).
  struct Extra {
    int base;
    int bits;
  };
  template <bool Lhark>
  static Extra lengthRule(int symbol) {
    if constexpr (Lhark) {
      if (symbol <= 263) return {symbol - 253, 0};
      if (symbol == 288) return {514, 0};
      const int bits = (symbol - 260) / 4;
      return {((4 + symbol % 4) << bits) + 3, bits};
    } else {
      return {symbol - 253, 0};
    }
  }
  template <bool Lhark>
  static Extra positionRule(int code) {
    if constexpr (Lhark) {
      if (code < 4) return {code, 0};
      const int bits = (code - 2) / 2;
      return {(2 + code % 2) << bits, bits};
    } else {
      if (code < 2) return {code, 0};
      return {1 << (code - 1), code - 1};
    }
  }

  // One command a bit at a time: a byte (`length` 0) or a match.
  template <bool Lhark, class Bits>
  LhRead takeCommandReference(Bits& bits, int& byteOrLength, int& back) {
    int symbol = 0;
    if (LhRead read = literalCode_.decodeReference(bits, symbol); read != LhRead::ok) return read;
    if (symbol < 256) {
      byteOrLength = symbol;
      back = 0;
      return LhRead::ok;
    }
    const Extra length = lengthRule<Lhark>(symbol);
    std::uint32_t b = 0;
    if (length.bits > 0 && !bits.take(length.bits, b)) return LhRead::endsEarly;
    byteOrLength = length.base + static_cast<int>(b);
    int code = 0;
    if (LhRead read = positionCode_.decodeReference(bits, code); read != LhRead::ok) return read;
    const Extra position = positionRule<Lhark>(code);
    b = 0;
    if (position.bits > 0 && !bits.take(position.bits, b)) return LhRead::endsEarly;
    back = position.base + static_cast<int>(b) + 1;
    return LhRead::ok;
  }

  template <bool Lhark, class Bits, Sink Out>
  LhRead referenceWalk(const LhHuffmanFormat& format, Bits& bits, Out& sink, std::uint64_t left) {
    const std::size_t mask = format.windowSize() - 1;
    ring_.assign(format.windowSize(), kLhBlank);
    std::size_t at = 0;  // where the next byte goes in the ring
    std::uint32_t commands = 0;
    while (left > 0) {
      if (commands == 0) {
        if (LhRead read = readBlockStart(bits, format, false, commands); read != LhRead::ok) return read;
      }
      int byteOrLength = 0;
      int back = 0;
      if (LhRead read = takeCommandReference<Lhark>(bits, byteOrLength, back); read != LhRead::ok) return read;
      --commands;
      const int length = back == 0 ? 1 : byteOrLength;
      for (int n = 0; n < length && left > 0; ++n, --left) {
        const std::uint8_t byte =
            back == 0 ? static_cast<std::uint8_t>(byteOrLength) : ring_[(at - static_cast<std::size_t>(back)) & mask];
        ring_[at] = byte;
        at = (at + 1) & mask;
        sink.emitByte(byte);
      }
    }
    return LhRead::ok;
  }

  template <bool Lhark, class Bits, Sink Out>
  LhRead fastWalk(const LhHuffmanFormat& format, Bits& bits, Out& sink, std::uint64_t left) {
    const std::size_t window = format.windowSize();
    std::uint8_t* at = history_.begin(window, kLhLongestMatch);
    std::fill(at - window, at, kLhBlank);
    std::uint8_t* sent = at;  // the first byte not yet handed on
    std::uint32_t commands = 0;
    LhRead ended = LhRead::ok;
    while (left > 0) {
      if (commands == 0) {
        LzHistory::send(sink, sent, at);
        if (ended = readBlockStart(bits, format, true, commands); ended != LhRead::ok) break;
      }
      if (at >= history_.batchEnd()) at = history_.roll(sink, sent, at);
      int byteOrLength = 0;
      int back = 0;
      if (bits.haveBuffered(kLongestCommandBits)) [[likely]] {
        int symbol = 0;
        if (!literalCode_.decodeInHand(bits, symbol)) [[unlikely]] {
          ended = LhRead::corrupt;
          break;
        }
        --commands;
        if (symbol < 256) {
          *at++ = static_cast<std::uint8_t>(symbol);
          --left;
          continue;
        }
        const Extra length = lengthRule<Lhark>(symbol);
        byteOrLength = length.base + static_cast<int>(takeInHand(bits, length.bits));
        int code = 0;
        if (!positionCode_.decodeInHand(bits, code)) [[unlikely]] {
          ended = LhRead::corrupt;
          break;
        }
        const Extra position = positionRule<Lhark>(code);
        back = position.base + static_cast<int>(takeInHand(bits, position.bits)) + 1;
      } else {
        LzHistory::send(sink, sent, at);
        if (ended = takeCommandReference<Lhark>(bits, byteOrLength, back); ended != LhRead::ok) break;
        --commands;
        if (back == 0) {
          *at++ = static_cast<std::uint8_t>(byteOrLength);
          --left;
          continue;
        }
      }
      LzHistory::copyMatch(at, static_cast<std::size_t>(back), static_cast<std::size_t>(byteOrLength));
      // The original size may end inside the match: the bytes copied past
      // it lie beyond what is handed on.
      const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(byteOrLength), left));
      at += kept;
      left -= kept;
    }
    LzHistory::send(sink, sent, at);
    return ended;
  }

  // `width` bits in hand (0 to 19) as a number.
  template <class Bits>
  static std::uint32_t takeInHand(Bits& bits, int width) {
    if (width == 0) return 0;
    const std::uint32_t value = bits.peek(width);
    bits.drop(width);
    return value;
  }

  // The block's three codes, read afresh at each block start.
  LhCanonicalCode<kLhLengthCodes, 1> lengthCode_;  // the code-length code, read a bit at a time by both walks
  LhCanonicalCode<kLhMostLiteralCodes, kLiteralTableBits> literalCode_;     // bytes and match lengths
  LhCanonicalCode<kLhMostPositionCodes, kPositionTableBits> positionCode_;  // position codes
  LzHistory history_;               // the fast walk's output
  std::vector<std::uint8_t> ring_;  // the reference walk's window
};

}  // namespace zobrix::codec
