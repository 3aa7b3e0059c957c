// The CrlzhDecoder: CrLZH 1.x and 2.x data, the bits that follow a CrLZH
// header's four info bytes. The LZHUF code of lzhuf_decoder.h with CrLZH's
// end code: a byte, the end code, or a match length followed by its
// distance. Matches copy from a window primed with blanks (4,096 bytes for
// 1.x, 2,048 for 2.x). There is no repeat layer.
//
// Guarantees (those of the LzhufDecoder, and): the source is never asked
// for a byte after the end code's checksum (nor after the end code when
// there is none). run() and runReference() give the same bytes and make
// the same reads; run() hands its bytes on in batches, all of them before
// the source is asked for another byte and before it returns.
#pragma once

#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/lzhuf_decoder.h"
#include "codec/trailing_checksum.h"

namespace zobrix::codec {

constexpr bool isCrlzh(Method method) { return method == Method::crlzh1 || method == Method::crlzh2; }

struct CrlzhDecoder {
  LzhufDecoder<kCrlzhCode> lzhuf;  // the tree, the window and the fast walk's output

  // Decodes one member's data to its end code and, when the header says
  // one follows, its checksum. A method other than crlzh1 or crlzh2 is
  // corrupt. The data ending early gives endsEarly; every bit string
  // decodes, so nothing else is corrupt.
  template <Source In, Sink Out>
  Ending run(Method method, bool checksumPresent, In& source, Out& sink) {
    if (!isCrlzh(method)) return Ending::corrupt;
    Bits<In> bits(source);
    SummingSink<Out> out{sink};
    if (lzhuf.decode(bits, out, codingOf(method), lzhuf.kNoLimit) != LzhufStop::endCode) return Ending::endsEarly;
    if (!checksumPresent) return Ending::ok;
    return takeTrailingChecksum(bits, out, true);
  }

  // The same through the LzhufDecoder's reference walk.
  template <Source In, Sink Out>
  Ending runReference(Method method, bool checksumPresent, In& source, Out& sink) {
    if (!isCrlzh(method)) return Ending::corrupt;
    Bits<In> bits(source);
    SummingSink<Out> out{sink};
    if (lzhuf.decodeReference(bits, out, codingOf(method), lzhuf.kNoLimit) != LzhufStop::endCode)
      return Ending::endsEarly;
    if (!checksumPresent) return Ending::ok;
    return takeTrailingChecksum(bits, out, true);
  }

 private:
  template <Source In>
  using Bits = BitReader<BitOrder::highFirst, In>;

  static CrlzhPositionCoding codingOf(Method method) {
    return method == Method::crlzh1 ? kCrlzh1Positions : kCrlzh2Positions;
  }
};

}  // namespace zobrix::codec
