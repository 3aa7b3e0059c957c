// Feeds arbitrary bytes to the squeezed header reader and decoder. An input
// that opens with the squeezed marks is read as a file from them; any other
// is read as a header from its checksum on. Both walks must agree on every
// byte and on the ending, the table walk whether its sink takes runs or a
// byte at a time; on a source that holds nothing ahead it must also stop
// on the very byte the reference walk stops on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/squeeze_decoder.h"
#include "codec/squeezed_header.h"
#include "support/collecting_sink.h"

namespace {

using zobrix::codec::MemorySource;

using zobrix::testing::CollectingSink;
using zobrix::testing::RunCollectingSink;  // takes runs too, so the table walk hands it batches

// A source with nothing buffered: every byte is a read.
struct UnbufferedSource {
  MemorySource inner;
  bool nextByte(std::uint8_t& byte) { return inner.nextByte(byte); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource header{data, data + size};
  if (size >= 2 && data[0] == 0x76 && data[1] == 0xFF) header.next += 2;
  zobrix::codec::SqueezedHeader read;
  zobrix::codec::SqueezeDecoder decoder;
  if (zobrix::codec::readSqueezedHeader(header, read, decoder.tree) != zobrix::codec::SqueezedRead::ok) return 0;
  decoder.start();

  MemorySource tableSource{header.next, header.end};
  CollectingSink table;
  const auto tableEnding = decoder.runVerified(tableSource, table, read.checksum);
  MemorySource referenceSource{header.next, header.end};
  CollectingSink reference;
  const auto referenceEnding = decoder.runReference(referenceSource, reference);
  UnbufferedSource unbufferedSource{{header.next, header.end}};
  CollectingSink unbuffered;
  const auto unbufferedEnding = decoder.run(unbufferedSource, unbuffered);
  MemorySource batchSource{header.next, header.end};
  RunCollectingSink batched;
  const auto batchedEnding = decoder.run(batchSource, batched);

  if (table.out != reference.out || unbuffered.out != reference.out || batched.out != reference.out)
    std::abort();
  if (batchedEnding != referenceEnding) std::abort();
  if (unbufferedEnding != referenceEnding || unbufferedSource.inner.next != referenceSource.next) std::abort();
  bool verifiedAlike = tableEnding == referenceEnding ||
                       (referenceEnding == zobrix::codec::Ending::ok && tableEnding == zobrix::codec::Ending::checksumBad);
  if (!verifiedAlike) std::abort();
  return 0;
}
