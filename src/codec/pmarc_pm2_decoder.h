// The Pm2Decoder: PMarc 2's -pm2- data. Bits come high bit first; the
// first bit means nothing. Every command is a symbol of the command table:
// a literal class (0-7), whose plain bits give a position in the
// PmarcByteList, or a copy code (8-30), whose length and distance follow.
// Copies reach back up to 8,192 bytes into a window that starts as spaces.
//
//  * The tables come at fixed counts of bytes output (literal or copied),
//    read just before the first command at or past the count, so a count
//    that falls inside a copy has its tables after the copy's bits: at 0
//    a command table and a distance table of 5 entries; at 1,024 a
//    distance table of 6; at 2,048 one of 7; at 4,096 a bit, a command
//    table if it is 1, then a distance table of 8; at every later multiple
//    of 4,096 a bit, and if it is 1 both tables (8 entries).
//  * A distance table is read only where the command table may need one:
//    with 10 or more symbols, unless its only symbol is the copy of 256
//    (n = 29, m = 0), which has no distance.
//  * Copy codes above 20 (symbols 29, 30) are refused as corrupt, as are
//    tables that cannot be built (Pm2Code) and symbols they do not code.
//  * There is no end code: decoding stops once the original size is
//    reached, checked before each command and inside a copy; data that
//    ends before it ends early.
//
// The reference walk takes a byte at a time and reads every code a bit at
// a time. The fast walk, while the source holds the bits of a whole
// command, looks its codes up; before a command or a table whose bits the
// source does not hold it hands every byte on and reads the reference's
// way, so both walks make the same reads (PmarcOutput gives the bytes).
//
// The tables live in this object, rebuilt from each member's data; its
// window serves every member.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/codec.h"
#include "codec/pmarc_bits.h"
#include "codec/pmarc_output.h"
#include "codec/pmarc_pm2_code.h"
#include "codec/walk.h"

namespace zobrix::codec {

class Pm2Decoder {
 public:
  static constexpr std::size_t kHistory = 8192;
  static constexpr std::uint8_t kWindowFill = 0x20;

  // Decodes one member's data until `originalSize` bytes have come out:
  // ok then; endsEarly when the data ends first; corrupt as above.
  template <Walk How = Walk::fast, Source In, Sink Out>
  Ending run(In& source, Out& sink, std::uint64_t originalSize) {
    if constexpr (How == Walk::fast) {
      return decodeFrom<How>(source, sink, originalSize);
    } else {
      OneByteAtATime<In> single{source};
      return decodeFrom<How>(single, sink, originalSize);
    }
  }

 private:
  static constexpr int kCommandSymbols = 31;
  static constexpr int kLiteralClasses = 8;
  static constexpr int kLongestCopyCode = 20;  // the copy of 256 bytes at distance 0
  static constexpr int kDistanceSymbols = 8;
  using CommandCode = Pm2Code<kCommandSymbols, 10>;
  using DistanceCode = Pm2Code<kDistanceSymbols, 7>;

  // The most bits one command takes: its code (16), a length's plain bits
  // (7), a distance's code (7) and plain bits (12).
  static constexpr int kCommandBits = CommandCode::kLongest + 7 + 7 + 12;
  static_assert(kCommandBits <= kMaxBitsNeeded);

  // A literal's list position: the class's base plus its plain bits.
  struct PlainBits {
    unsigned base;
    int bits;
  };
  static constexpr PlainBits kClassBits[kLiteralClasses] = {{0, 3},  {8, 3},  {16, 4},  {32, 5},
                                                            {64, 5}, {96, 5}, {128, 6}, {192, 6}};
  // Copy codes 15 to 19: the length's base plus plain bits. Below 15 the
  // length is the code + 2; code 20 is 256 bytes.
  static constexpr int kFirstLongCopyCode = 15;
  static constexpr PlainBits kLongCopyBits[5] = {{17, 3}, {25, 3}, {33, 5}, {65, 6}, {129, 7}};
  static constexpr int kNearDistanceBits = 6;  // copy code 0, and distance symbol 0

  // The output counts at which tables come.
  static constexpr std::uint64_t kSecondTables = 1024;
  static constexpr std::uint64_t kTablesEvery = 4096;
  static std::uint64_t nextTablesAt(std::uint64_t at) {
    if (at == 0) return kSecondTables;
    return at < kTablesEvery ? at * 2 : at + kTablesEvery;
  }

  template <Walk How, Source In, Sink Out>
  Ending decodeFrom(In& source, Out& sink, std::uint64_t originalSize) {
    PmarcBits<PastTheEnd::ends, In> bits(source);
    PmarcOutput<How, kHistory, Out> out(window_, kWindowFill, sink, originalSize);
    const Ending ending = decode<How>(bits, out);
    out.flush();
    return ending;
  }

  template <Walk How, class Bits, class Output>
  Ending decode(Bits& bits, Output& out) {
    command_.clear();
    distance_.clear();
    distanceNeeded_ = false;
    if (out.full()) return Ending::ok;
    std::uint32_t ignored = 0;
    if (!bits.take(1, ignored)) return Ending::endsEarly;
    std::uint64_t tablesAt = 0;  // the output count at which the next tables come
    for (;;) {
      if (out.full()) return Ending::ok;
      if (out.produced() >= tablesAt) {
        out.flush();
        const Ending read = readTables(bits, tablesAt);
        if (read != Ending::ok) return read;
        tablesAt = nextTablesAt(tablesAt);
      }
      const Ending step = command<How>(bits, out);
      if (step != Ending::ok) return step;
    }
  }

  // The tables that come at output count `at`.
  template <class Bits>
  Ending readTables(Bits& bits, std::uint64_t at) {
    if (at == 0) {
      const Ending read = readCommandTable(bits);
      return read != Ending::ok ? read : readDistanceTable(bits, 5);
    }
    if (at < kTablesEvery) return readDistanceTable(bits, at == kSecondTables ? 6 : 7);
    std::uint32_t renewed = 0;
    if (!bits.take(1, renewed)) return Ending::endsEarly;
    if (renewed == 1) {
      const Ending read = readCommandTable(bits);
      if (read != Ending::ok) return read;
    } else if (at > kTablesEvery) {
      return Ending::ok;
    }
    return readDistanceTable(bits, kDistanceSymbols);
  }

  // 5 bits n and 3 bits m. m = 0: the only symbol is n - 1. Otherwise 3
  // bits w, then n values of w bits: 0 for no code, v for length m + v - 1.
  template <class Bits>
  Ending readCommandTable(Bits& bits) {
    std::uint32_t count = 0;
    std::uint32_t least = 0;
    if (!bits.take(5, count) || !bits.take(3, least)) return Ending::endsEarly;
    if (least == 0) {
      if (count == 0) return Ending::corrupt;
      command_.single(static_cast<int>(count) - 1);
      distanceNeeded_ = count >= 10 && count != kLiteralClasses + kLongestCopyCode + 1;
      return Ending::ok;
    }
    std::uint32_t width = 0;
    if (!bits.take(3, width)) return Ending::endsEarly;
    std::array<std::uint8_t, kCommandSymbols> lengths{};
    for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
      std::uint32_t value = 0;
      if (width > 0 && !bits.take(static_cast<int>(width), value)) return Ending::endsEarly;
      lengths[symbol] = static_cast<std::uint8_t>(value == 0 ? 0 : least + value - 1);
    }
    distanceNeeded_ = count >= 10;
    return command_.build(lengths.data(), static_cast<int>(count)) ? Ending::ok : Ending::corrupt;
  }

  // `entries` lengths of 3 bits; a single non-zero one is the only symbol,
  // with no bits. Read nothing when the command table needs no distances.
  template <class Bits>
  Ending readDistanceTable(Bits& bits, int entries) {
    if (!distanceNeeded_) return Ending::ok;
    std::array<std::uint8_t, kDistanceSymbols> lengths{};
    int coded = 0;
    int last = 0;
    for (int symbol = 0; symbol < entries; ++symbol) {
      std::uint32_t length = 0;
      if (!bits.take(3, length)) return Ending::endsEarly;
      lengths[static_cast<std::size_t>(symbol)] = static_cast<std::uint8_t>(length);
      if (length != 0) {
        ++coded;
        last = symbol;
      }
    }
    if (coded == 1) {
      distance_.single(last);
      return Ending::ok;
    }
    return distance_.build(lengths.data(), entries) ? Ending::ok : Ending::corrupt;
  }

  template <Walk How, class Code, class Bits>
  static Ending decodeSymbol(const Code& code, Bits& bits, bool inHand, int& symbol) {
    const auto decoded = How == Walk::fast && inHand ? code.decodeInHand(bits, symbol) : code.decodeReference(bits, symbol);
    switch (decoded) {
      case Code::Decoded::symbol: return Ending::ok;
      case Code::Decoded::unused: return Ending::corrupt;
      case Code::Decoded::ended: return Ending::endsEarly;
    }
    return Ending::corrupt;
  }

  // One command: a literal, or a copy with its length and distance.
  template <Walk How, class Bits, class Output>
  Ending command(Bits& bits, Output& out) const {
    bool inHand = false;
    if constexpr (How == Walk::fast) {
      out.makeRoom();
      inHand = bits.haveBuffered(kCommandBits);
      if (!inHand) out.flush();
    }
    int symbol = 0;
    Ending read = decodeSymbol<How>(command_, bits, inHand, symbol);
    if (read != Ending::ok) return read;
    std::uint32_t plain = 0;
    if (symbol < kLiteralClasses) {
      const PlainBits& coding = kClassBits[symbol];
      if (!bits.take(coding.bits, plain)) return Ending::endsEarly;
      out.literal(coding.base + plain);
      return Ending::ok;
    }
    const int code = symbol - kLiteralClasses;
    if (code > kLongestCopyCode) return Ending::corrupt;
    unsigned length = kPmarcLongestCopy;
    if (code < kFirstLongCopyCode) {
      length = static_cast<unsigned>(code) + 2;
    } else if (code < kLongestCopyCode) {
      const PlainBits& coding = kLongCopyBits[code - kFirstLongCopyCode];
      if (!bits.take(coding.bits, plain)) return Ending::endsEarly;
      length = coding.base + plain;
    }
    unsigned distance = 0;
    if (code < kLongestCopyCode) {
      int far = 0;  // the distance symbol: 0, or the width of the plain bits less 5
      if (code > 0) {
        read = decodeSymbol<How>(distance_, bits, inHand, far);
        if (read != Ending::ok) return read;
      }
      const int width = far == 0 ? kNearDistanceBits : far + 5;
      if (!bits.take(width, plain)) return Ending::endsEarly;
      distance = far == 0 ? plain : (1u << width) + plain;
    }
    out.copy(distance + 1, length);
    return Ending::ok;
  }

  CommandCode command_;          // the command table in force
  DistanceCode distance_;        // the distance table in force
  bool distanceNeeded_ = false;  // the command table has copy codes that read a distance symbol
  PmarcWindow<kHistory> window_;  // the output's history, for every member
};

}  // namespace zobrix::codec
