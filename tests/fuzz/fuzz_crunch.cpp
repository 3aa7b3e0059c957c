// Arbitrary bytes as a crunched member: the header reader, then the
// crunched decoder of either generation, by both paths. An input that
// opens with the crunched or CrLZH marks is a whole member (as the seeds
// are): its header says the generation, and the input's length whether
// the source shows its buffered bytes. Any other input's first byte
// chooses the generation, the checksum and the source, and the rest is the
// coded data. Nothing may crash, hang or read past the end, and the two
// paths must agree on every byte, the ending, and every read with what the
// sink had been given by then.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "codec/crunch_decoder.h"
#include "codec/lz_header.h"
#include "codec/magic.h"
#include "support/digest_sink.h"
#include "support/guarded_source.h"

namespace {

using namespace zobrix::codec;
using zobrix::testing::DigestSink;

using zobrix::testing::BufferedGuardedSource;
using zobrix::testing::EndGuardedSource;

// One member's data (after its header), by both paths from equal sources.
template <class In>
void decodeBoth(Method method, bool checksum, const In& start, CrunchDecoder& decoder) {
  DigestSink fast;
  In fastSource = start;
  fastSource.sink = &fast;
  const Ending fastEnding = decoder.run(method, checksum, fastSource, fast);
  DigestSink reference;
  In referenceSource = start;
  referenceSource.sink = &reference;
  const Ending referenceEnding = decoder.runReference(method, checksum, referenceSource, reference);
  if (fastEnding != referenceEnding || !(fast == reference) || fastSource.next != referenceSource.next ||
      fastSource.reads != referenceSource.reads)
    std::abort();
}

template <class In>
void decodeMember(Family family, In source, CrunchDecoder& decoder) {
  LzHeader header;
  DigestSink none;
  source.sink = &none;
  if (readLzHeader(family, source, header) != HeaderRead::complete) return;
  // A CrLZH header's generation stands for the same crunched one.
  const bool first = header.method() == Method::crunched1 || header.method() == Method::crlzh1;
  decodeBoth(first ? Method::crunched1 : Method::crunched2, header.checksumPresent(), source, decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static auto decoder = std::make_unique<CrunchDecoder>();
  const Family family = size >= 2 ? identify(data[0], data[1]) : Family::stored;
  if (family == Family::crunched || family == Family::crlzh) {
    if (size % 2 == 0) {
      decodeMember(family, BufferedGuardedSource{{data + 2, data + size}}, *decoder);
    } else {
      decodeMember(family, EndGuardedSource{data + 2, data + size}, *decoder);
    }
    return 0;
  }
  const std::uint8_t choice = data[0];
  const Method method = (choice & 1) != 0 ? Method::crunched1 : Method::crunched2;
  const bool checksum = (choice & 2) != 0;
  if ((choice & 4) != 0) {
    decodeBoth(method, checksum, BufferedGuardedSource{{data + 1, data + size}}, *decoder);
  } else {
    decodeBoth(method, checksum, EndGuardedSource{data + 1, data + size}, *decoder);
  }
  return 0;
}
