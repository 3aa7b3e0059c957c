// Arbitrary bytes as a PMarc member's data: the first byte chooses the
// method (bit 0: -pm2-, else -pm1-) and whether the source shows its
// buffered bytes (bit 1), the next three the original size (low byte
// first, up to 1 MiB), the rest is the data. Both walks must give the same
// ending and the same bytes, never more than the original size; from a
// source that shows nothing ahead they must also make the same reads,
// each with what the sink had been given by then. Nothing may crash, hang
// or read past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "codec/pmarc_pm1_decoder.h"
#include "codec/pmarc_pm2_decoder.h"
#include "support/digest_sink.h"
#include "support/guarded_source.h"

namespace {

using namespace zobrix::codec;
using zobrix::testing::BufferedGuardedSource;
using zobrix::testing::DigestSink;
using zobrix::testing::EndGuardedSource;

struct Decoders {
  Pm1Decoder pm1;
  Pm2Decoder pm2;
};

template <Walk How, class In>
Ending decode(bool pm2, In& source, DigestSink& sink, std::uint64_t size, Decoders& decoders) {
  return pm2 ? decoders.pm2.run<How>(source, sink, size) : decoders.pm1.run<How>(source, sink, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const auto decoders = std::make_unique<Decoders>();
  const bool pm2 = (data[0] & 1) != 0;
  const bool buffered = (data[0] & 2) != 0;
  const std::uint64_t originalSize = data[1] | data[2] << 8 | (data[3] & 0x0F) << 16;
  const std::uint8_t* begin = data + 4;
  const std::uint8_t* end = data + size;

  DigestSink reference;
  EndGuardedSource referenceSource{begin, end};
  referenceSource.sink = &reference;
  const Ending referenceEnding = decode<Walk::reference>(pm2, referenceSource, reference, originalSize, *decoders);

  DigestSink fast;
  Ending fastEnding = Ending::corrupt;
  if (buffered) {
    BufferedGuardedSource source{{begin, end}};
    fastEnding = decode<Walk::fast>(pm2, source, fast, originalSize, *decoders);
  } else {
    EndGuardedSource source{begin, end};
    source.sink = &fast;
    fastEnding = decode<Walk::fast>(pm2, source, fast, originalSize, *decoders);
    if (source.next != referenceSource.next || source.reads != referenceSource.reads) std::abort();
  }
  if (fastEnding != referenceEnding || !(fast == reference) || fast.count > originalSize) std::abort();
  return 0;
}
