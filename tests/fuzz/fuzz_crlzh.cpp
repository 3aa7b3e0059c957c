// Feeds arbitrary bytes to the CrLZH decoder. An input that opens with the
// CrLZH marks is read as a file: its header says the version and whether a
// checksum follows (any other revision is taken as 2.x). Any other input's
// first byte chooses: bit 0 the version, bit 1 a checksum; the rest is the
// data. Both walks must agree on every byte and on the ending.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec/crlzh_decoder.h"
#include "codec/lz_header.h"
#include "codec/magic.h"
#include "support/digest_sink.h"

namespace {

using zobrix::codec::Method;

using zobrix::testing::DigestSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  zobrix::codec::MemorySource header{data, data + size};
  Method method = data[0] & 1 ? Method::crlzh1 : Method::crlzh2;
  bool checksum = (data[0] & 2) != 0;
  const std::uint8_t* start = data + 1;
  if (size >= 2 && zobrix::codec::identify(data[0], data[1]) == zobrix::codec::Family::crlzh) {
    header.next = data + 2;
    zobrix::codec::LzHeader read;
    if (zobrix::codec::readLzHeader(zobrix::codec::Family::crlzh, header, read) !=
        zobrix::codec::HeaderRead::complete)
      return 0;
    method = read.method() == Method::crlzh1 ? Method::crlzh1 : Method::crlzh2;
    checksum = read.checksumPresent();
    start = header.next;
  }
  zobrix::codec::CrlzhDecoder decoder;
  zobrix::codec::MemorySource fastSource{start, data + size};
  DigestSink fast;
  const auto fastEnding = decoder.run(method, checksum, fastSource, fast);
  zobrix::codec::MemorySource referenceSource{start, data + size};
  DigestSink reference;
  const auto referenceEnding = decoder.runReference(method, checksum, referenceSource, reference);
  if (fastEnding != referenceEnding || fast.digest != reference.digest || fast.count != reference.count) std::abort();
  return 0;
}
