// The Lh1Decoder: an LZH member's -lh1- data (LHarc 1.x), the LZHUF code
// of lzhuf_decoder.h with 314 symbols and no end code: a byte, or a match
// length (3 to 60, symbols 256 to 313) followed by a 12-bit distance coded
// as CrLZH 1.x codes it, over a 4,096-byte window of blanks. Real members
// copy from those blanks before writing there (text that starts with
// spaces), so the blanks are part of the format.
//
// The data ends where the original size is reached, even inside a match;
// the bits after it are padding and are never read. Data that runs out
// first ends early.
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/lzhuf_decoder.h"

namespace zobrix::codec {

struct Lh1Decoder {
  LzhufDecoder<kLh1Code> lzhuf;  // the tree, the window and the fast walk's output

  template <Source In, Sink Out>
  Ending run(In& source, Out& sink, std::uint64_t originalSize) {
    Bits<In> bits(source);
    return endingOf(lzhuf.decode(bits, sink, kCrlzh1Positions, originalSize));
  }
  template <Source In, Sink Out>
  Ending runReference(In& source, Out& sink, std::uint64_t originalSize) {
    OneByteAtATime<In> single{source};
    Bits<OneByteAtATime<In>> bits(single);
    return endingOf(lzhuf.decodeReference(bits, sink, kCrlzh1Positions, originalSize));
  }

 private:
  template <Source In>
  using Bits = BitReader<BitOrder::highFirst, In>;

  static Ending endingOf(LzhufStop stop) {
    switch (stop) {
      case LzhufStop::full: return Ending::ok;
      case LzhufStop::endsEarly: return Ending::endsEarly;
      case LzhufStop::endCode: return Ending::corrupt;  // -lh1- has none
    }
    return Ending::corrupt;
  }
};

}  // namespace zobrix::codec
