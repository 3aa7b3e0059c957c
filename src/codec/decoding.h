// The one place that runs the decoder a member's method needs, from just
// after its header, with that method's checksum judgement. Both front ends
// call it: the walk once it has shown the stored name, the command line
// once it has read the whole header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "codec/codec.h"
#include "codec/crlzh_decoder.h"
#include "codec/crunch_decoder.h"
#include "codec/squeeze_decoder.h"
#include "codec/squeezed_header.h"

namespace zobrix::codec {

// What the header said that the data's decoding needs.
struct BodyFormat {
  Method method = Method::stored;
  bool checksumPresent = true;  // crunched and CrLZH: a checksum follows the data
  // Squeezed: the header's sum of the decoded bytes, judged at the end
  // code when given (the walk does not judge it).
  std::optional<std::uint16_t> squeezedChecksum;
};

// The decoders' tables are large, so they live on the heap, each made the
// first time a member needs it, and serve every member after.
class Decoders {
 public:
  SqueezeDecoder& squeeze() { return made(squeeze_); }
  CrunchDecoder& crunch() { return made(crunch_); }
  CrlzhDecoder& crlzh() { return made(crlzh_); }

 private:
  template <class Decoder>
  static Decoder& made(std::unique_ptr<Decoder>& decoder) {
    if (!decoder) decoder = std::make_unique<Decoder>();
    return *decoder;
  }

  std::unique_ptr<SqueezeDecoder> squeeze_;
  std::unique_ptr<CrunchDecoder> crunch_;
  std::unique_ptr<CrlzhDecoder> crlzh_;
};

// A squeezed member from its node count on: the tree, then the codes. A
// count above what a tree holds is treeTooLarge before any node is read.
template <Source In, Sink Out>
Ending decodeSqueezedBody(SqueezeDecoder& decoder, In& source, Out& sink, std::optional<std::uint16_t> checksum) {
  SqueezedHeaderReader<In> reader(source);
  const SqueezedRead count = reader.readNodeCount();
  if (count == SqueezedRead::treeTooLarge) return Ending::treeTooLarge;
  if (count != SqueezedRead::ok || reader.readTree(decoder.tree) != SqueezedRead::ok) return Ending::endsEarly;
  decoder.start();
  return checksum ? decoder.runVerified(source, sink, *checksum) : decoder.run(source, sink);
}

// Decodes the data that follows a member's header to its end.
template <Source In, Sink Out>
Ending decodeBody(Decoders& decoders, const BodyFormat& format, In& source, Out& sink) {
  switch (format.method) {
    case Method::stored: return copyAll(source, sink);
    case Method::squeezed: return decodeSqueezedBody(decoders.squeeze(), source, sink, format.squeezedChecksum);
    case Method::crunched1:
    case Method::crunched2: return decoders.crunch().run(format.method, format.checksumPresent, source, sink);
    case Method::crlzh1:
    case Method::crlzh2: return decoders.crlzh().run(format.method, format.checksumPresent, source, sink);
  }
  return Ending::corrupt;
}

}  // namespace zobrix::codec
