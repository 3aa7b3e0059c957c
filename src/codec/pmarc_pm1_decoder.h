// The Pm1Decoder: PMarc's -pm1- data. Bits come high bit first. Literals
// are positions in the PmarcByteList; copies reach back at most 10,816
// bytes into what this member has output, with no window content before
// its first byte.
//
//  * The data opens with 5 bits t, choosing one of 32 codes for the
//    literal classes (kPm1ClassCodes). Then commands: a bit 0 is a copy;
//    a bit 1 a run of L literals (1 to 216), followed at once by a copy
//    with no command bit of its own unless L is 216.
//  * How a copy's range is coded depends on how many bytes came before it
//    (pos): below 64, 576 and 2,624 bytes some of its bits are not sent,
//    and the widths of its distance grow with pos. A distance reaching
//    before the first byte (d >= pos) is corrupt.
//  * There is no end code: decoding stops once the original size is
//    reached, which is checked before each command, after each literal
//    (so also before the copy that follows a run) and inside a copy.
//  * Past the end of the data bits read as zeros. A step (a command, a
//    literal, the copy after a run) that begins with no bit of the data
//    left ends the data early; one that begins inside the data and runs
//    past it is finished with zeros. Reading the copy after a run that
//    already reached the size is what made other decoders run past real
//    members' data; the checks above never read it.
//
// The reference walk takes a byte at a time, matches a literal's class
// code bit by bit against the code's listed codes and hands each byte on
// as it comes (PmarcOutput). The fast walk, while the source holds the
// bits of a whole step, finds the class by a look-up of the next 5 bits
// and makes its bytes in batches; before a step whose bits the source
// does not hold it hands every byte on and takes that step the
// reference's way, so both walks make the same reads.
//
// The code tables are made once by the constructor and serve every
// member; the window is this object's too. run() starts each member
// afresh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/codec.h"
#include "codec/pmarc_bits.h"
#include "codec/pmarc_output.h"
#include "codec/walk.h"

namespace zobrix::codec {

constexpr int kPm1StartTables = 32;
constexpr int kPm1Classes = 6;

// The literal-class codes of each start table t, as "class:code" pairs.
// t = 17 gives classes 3 and 4 two codes each and 0 and 1 none; t = 31
// codes only class 0, with no bits.
constexpr std::array<std::string_view, kPm1StartTables> kPm1ClassCodes = {
    "0:0000 1:0001 2:001 3:01 4:10 5:11",     // 0
    "0:000 1:001 2:010 3:10 4:11 5:011",      // 1
    "0:000 1:001 2:01 3:10 4:110 5:111",      // 2
    "0:00 1:010 2:011 3:10 4:110 5:111",      // 3
    "0:00 1:010 2:10 3:011 4:110 5:111",      // 4
    "0:00 1:010 2:10 3:11 4:0110 5:0111",     // 5
    "0:00 1:01 2:100 3:101 4:110 5:111",      // 6
    "0:00 1:01 2:100 3:11 4:1010 5:1011",     // 7
    "0:00 1:01 2:10 3:110 4:1110 5:1111",     // 8
    "0:0 1:1000 2:101 3:110 4:111 5:1001",    // 9
    "0:0 1:1000 2:101 3:11 4:10010 5:10011",  // 10
    "0:0 1:1000 2:1001 3:101 4:110 5:111",    // 11
    "0:0 1:100 2:1010 3:110 4:111 5:1011",    // 12
    "0:0 1:100 2:101 3:110 4:1110 5:1111",    // 13
    "0:0 1:100 2:11 3:1010 4:10110 5:10111",  // 14
    "0:0 1:10 2:1100 3:1101 4:1110 5:1111",   // 15
    "0:0 1:10 2:110 3:1110 4:11110 5:11111",  // 16
    "2:01 3:000 3:10 4:001 4:11",             // 17
    "0:00 1:010 2:10 3:11 4:011",             // 18
    "0:00 1:01 2:10 3:110 4:111",             // 19
    "0:0 1:1000 2:101 3:11 4:1001",           // 20
    "0:0 1:100 2:101 3:110 4:111",            // 21
    "0:0 1:100 2:11 3:1010 4:1011",           // 22
    "0:0 1:10 2:110 3:1110 4:1111",           // 23
    "0:000 1:001 2:01 3:1",                   // 24
    "0:00 1:010 2:1 3:011",                   // 25
    "0:00 1:01 2:10 3:11",                    // 26
    "0:0 1:100 2:11 3:101",                   // 27
    "0:0 1:10 2:110 3:111",                   // 28
    "0:0 1:10 2:11",                          // 29
    "0:0 1:1",                                // 30
    "0:",                                     // 31
};

class Pm1Decoder {
 public:
  static constexpr std::size_t kHistory = 16384;  // a power of two past the farthest copy, 10,816

  Pm1Decoder();

  // Decodes one member's data until `originalSize` bytes have come out:
  // ok then; endsEarly when the data ends first (as above); corrupt at a
  // copy from before the first byte or a class code not in t's table.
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
  // One class's code in a start table: `length` bits, the first highest.
  struct ClassCode {
    std::uint8_t klass = 0;   // 0-5
    std::uint8_t length = 0;  // 0 (t = 31) to kLongestClassCode
    std::uint8_t bits = 0;
  };
  // What the next kClassLookUpBits bits begin with.
  struct ClassEntry {
    std::uint8_t klass = 0;
    std::uint8_t length = kNoCode;  // bits of the code; kNoCode where no code begins so
  };
  static constexpr std::uint8_t kNoCode = 0xFF;
  static constexpr int kLongestClassCode = 5;
  static constexpr int kClassLookUpBits = kLongestClassCode;
  struct ClassTable {
    std::array<ClassCode, 8> codes{};  // as listed; t = 17 gives two classes two codes each
    std::size_t count = 0;             // codes listed
    std::array<ClassEntry, 1u << kClassLookUpBits> lookUp{};  // the same codes, by the next 5 bits
  };
  // A literal's list position: a class's base plus its plain bits.
  struct ClassBits {
    unsigned base;
    int bits;
  };
  static constexpr ClassBits kClassBits[kPm1Classes] = {{0, 4}, {16, 4}, {32, 5}, {64, 6}, {128, 6}, {192, 6}};

  static constexpr int kStartTableBits = 5;
  static constexpr unsigned kLongestRun = 216;  // a run of this many has no copy after it
  static constexpr unsigned kShortCopy = 2;     // ranges 0 and 1 send no length
  static constexpr int kNoClass = -1;

  // The most bits one step takes: a copy with its command bit (1, a range
  // of up to 3, a length of up to 2 + 3 + 6 + 7, a distance of up to 13),
  // more than a run's command bit and length (1 + 16) or a literal (5 + 6).
  static constexpr int kStepBits = 1 + 3 + 18 + 13;
  static_assert(kStepBits <= kMaxBitsNeeded);

  template <Walk How, Source In, Sink Out>
  Ending decodeFrom(In& source, Out& sink, std::uint64_t originalSize) {
    PmarcBits<PastTheEnd::zeros, In> bits(source);
    PmarcOutput<How, kHistory, Out> out(window_, 0, sink, originalSize);
    const Ending ending = decode<How>(bits, out);
    out.flush();
    return ending;
  }

  template <Walk How, class Bits, class Output>
  Ending decode(Bits& bits, Output& out) const {
    if (out.full()) return Ending::ok;
    if (!bits.anyLeft()) return Ending::endsEarly;
    const ClassTable& classes = classTables_[bits.takeOrZeros(kStartTableBits)];
    for (;;) {
      if (out.full()) return Ending::ok;
      beginStep<How>(bits, out);
      if (!bits.anyLeft()) return Ending::endsEarly;
      if (bits.takeOrZeros(1) == 1) {
        const unsigned run = readRunLength(bits);
        for (unsigned n = 0; n < run; ++n) {
          const bool inHand = beginStep<How>(bits, out);
          if (!bits.anyLeft()) return Ending::endsEarly;
          const int position = readLiteral<How>(bits, classes, inHand);
          if (position < 0) return Ending::corrupt;
          out.literal(static_cast<unsigned>(position));
          if (out.full()) return Ending::ok;
        }
        if (run == kLongestRun) continue;
        beginStep<How>(bits, out);
        if (!bits.anyLeft()) return Ending::endsEarly;
      }
      if (!copy(bits, out)) return Ending::corrupt;
    }
  }

  // Readies the output for a step and tells whether the step's bits are in
  // hand. The fast walk hands its bytes on before a step that may ask the
  // source for a byte.
  template <Walk How, class Bits, class Output>
  static bool beginStep(Bits& bits, Output& out) {
    if constexpr (How == Walk::fast) {
      out.makeRoom();
      if (bits.haveBuffered(kStepBits)) [[likely]]
        return true;
      out.flush();
    }
    return false;
  }

  // A literal's list position, or kNoClass.
  template <Walk How, class Bits>
  static int readLiteral(Bits& bits, const ClassTable& classes, bool inHand) {
    int klass = kNoClass;
    if (How == Walk::fast && inHand) {
      const ClassEntry entry = classes.lookUp[bits.peek(kClassLookUpBits)];
      if (entry.length != kNoCode) {
        if (entry.length > 0) bits.drop(entry.length);
        klass = entry.klass;
      }
    }
    if (klass == kNoClass) klass = readClassReference(bits, classes);
    if (klass == kNoClass) return kNoClass;
    const ClassBits& plain = kClassBits[klass];
    return static_cast<int>(plain.base + bits.takeOrZeros(plain.bits));
  }

  // The class whose listed code the next bits are, taken a bit at a time.
  template <class Bits>
  static int readClassReference(Bits& bits, const ClassTable& classes) {
    unsigned code = 0;
    for (int length = 0;; ++length) {
      for (std::size_t n = 0; n < classes.count; ++n) {
        const ClassCode& listed = classes.codes[n];
        if (listed.length == length && listed.bits == code) return listed.klass;
      }
      if (length == kLongestClassCode) return kNoClass;
      code = code << 1 | bits.takeOrZeros(1);
    }
  }

  // 2 bits, then 3, then 4, each of whose top value says more follow; the
  // 4 bits' two top values give 6 or 7 more.
  template <class Bits>
  static unsigned readRunLength(Bits& bits) {
    unsigned x = bits.takeOrZeros(2);
    if (x < 3) return x + 1;
    x = bits.takeOrZeros(3);
    if (x < 7) return x + 4;
    x = bits.takeOrZeros(4);
    if (x < 14) return x + 11;
    return x == 14 ? bits.takeOrZeros(6) + 25 : bits.takeOrZeros(7) + 89;
  }

  // Ranges 2 to 5: 3 to 244 bytes.
  template <class Bits>
  static unsigned readCopyLength(Bits& bits) {
    unsigned x = bits.takeOrZeros(2);
    if (x < 3) return x + 3;
    x = bits.takeOrZeros(3);
    if (x < 5) return x + 6;
    if (x == 5) return bits.takeOrZeros(2) + 11;
    if (x == 6) return bits.takeOrZeros(3) + 15;
    x = bits.takeOrZeros(6);
    if (x < 62) return x + 23;
    return x == 62 ? bits.takeOrZeros(5) + 85 : bits.takeOrZeros(7) + 117;
  }

  // The range (0 to 5). Below 64 bytes output the bit that tells 0 from 1
  // and 2 from 3 is not sent, below 576 the one for range 4, below 2,624
  // the one for 5.
  template <class Bits>
  static unsigned readRange(Bits& bits, std::uint64_t pos) {
    if (bits.takeOrZeros(1) == 0) {
      if (pos >= 576 && bits.takeOrZeros(1) == 1) return 4;
      return pos >= 64 ? bits.takeOrZeros(1) : 0;
    }
    if (pos >= 64 && bits.takeOrZeros(1) == 0) return 3;
    if (pos >= 2624) return bits.takeOrZeros(1) == 0 ? 5 : 2;
    return 2;
  }

  // A range's distances: its base plus plain bits, one more for each
  // threshold that pos has reached.
  struct RangeDistance {
    unsigned base;
    int bits;
    std::array<unsigned, 5> thresholds;  // 0 ends the list
  };
  static constexpr RangeDistance kRangeDistances[6] = {
      {0, 6, {}},
      {64, 8, {}},
      {0, 6, {}},
      {64, 8, {320}},
      {576, 8, {832, 1088, 1600}},
      {2624, 8, {2880, 3136, 3648, 4672, 6720}},
  };

  template <class Bits>
  static unsigned readDistance(Bits& bits, unsigned range, std::uint64_t pos) {
    const RangeDistance& coding = kRangeDistances[range];
    int width = coding.bits;
    for (unsigned threshold : coding.thresholds)
      if (threshold != 0 && pos >= threshold) ++width;
    return coding.base + bits.takeOrZeros(width);
  }

  // A copy's range, length and distance, then its bytes; false for a
  // distance reaching before the first byte.
  template <class Bits, class Output>
  static bool copy(Bits& bits, Output& out) {
    const std::uint64_t pos = out.produced();
    const unsigned range = readRange(bits, pos);
    const unsigned length = range <= 1 ? kShortCopy : readCopyLength(bits);
    const unsigned distance = readDistance(bits, range, pos);
    if (distance >= pos) return false;
    out.copy(distance + 1, length);
    return true;
  }

  std::array<ClassTable, kPm1StartTables> classTables_{};  // made by the constructor from kPm1ClassCodes
  PmarcWindow<kHistory> window_;                           // the output's history, for every member
};

}  // namespace zobrix::codec
