// Feeds arbitrary bytes to the squeezed header reader and decoder. An input
// that opens with the squeezed marks is read as a file from them; any other
// is read as a header from its checksum on. Both walks must agree on every
// byte and on the ending; the table walk on a source that holds nothing
// ahead must also stop on the very byte the reference walk stops on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec/squeeze_decoder.h"
#include "codec/squeezed_header.h"

namespace {

using zobrix::codec::MemorySource;

// A running digest of the bytes: enough to tell two outputs apart.
struct DigestSink {
  std::uint64_t digest = 0;
  std::uint64_t count = 0;
  void emitByte(std::uint8_t byte) {
    digest = (digest ^ byte) * 0x100000001B3ull;
    ++count;
  }
};

// A source with nothing buffered: every byte is a read.
struct UnbufferedSource {
  MemorySource inner;
  bool nextByte(std::uint8_t& byte) { return inner.nextByte(byte); }
};

bool same(const DigestSink& one, const DigestSink& other) {
  return one.digest == other.digest && one.count == other.count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource header{data, data + size};
  if (size >= 2 && data[0] == 0x76 && data[1] == 0xFF) header.next += 2;
  zobrix::codec::SqueezedHeader read;
  zobrix::codec::SqueezeDecoder decoder;
  if (zobrix::codec::readSqueezedHeader(header, read, decoder.tree) != zobrix::codec::SqueezedRead::ok) return 0;
  decoder.start();

  MemorySource tableSource{header.next, header.end};
  DigestSink table;
  const auto tableEnding = decoder.runVerified(tableSource, table, read.checksum);
  MemorySource referenceSource{header.next, header.end};
  DigestSink reference;
  const auto referenceEnding = decoder.runReference(referenceSource, reference);
  UnbufferedSource unbufferedSource{{header.next, header.end}};
  DigestSink unbuffered;
  const auto unbufferedEnding = decoder.run(unbufferedSource, unbuffered);

  if (!same(table, reference) || !same(unbuffered, reference)) std::abort();
  if (unbufferedEnding != referenceEnding || unbufferedSource.inner.next != referenceSource.next) std::abort();
  bool verifiedAlike = tableEnding == referenceEnding ||
                       (referenceEnding == zobrix::codec::Ending::ok && tableEnding == zobrix::codec::Ending::checksumBad);
  if (!verifiedAlike) std::abort();
  return 0;
}
