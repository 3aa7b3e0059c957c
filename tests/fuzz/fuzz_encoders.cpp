// Arbitrary bytes through each product encoder and back through its
// decoder in the codec layer: the same bytes must come back, with the end
// code and a good checksum, the whole file read (but the byte after a
// squeezed file's code) and nothing asked for after it. Small inputs also
// go through the reference look-ups and searches, which must give the same
// files. Any difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codec/crlzh_encoder.h"
#include "codec/crunch_encoder.h"
#include "codec/squeeze_encoder.h"
#include "support/compressed_file.h"

namespace {

using zobrix::testing::Bytes;
using zobrix::testing::DecodedFile;

// The reference CrLZH search tries the whole window for every byte.
constexpr std::size_t kLargestForReference = 256;

void require(bool holds) {
  if (!holds) std::abort();
}

void checkRoundTrip(const Bytes& file, const Bytes& data, std::size_t trailing) {
  const DecodedFile decoded = zobrix::testing::decodeCompressedFile(file);
  require(decoded.recognised);
  require(decoded.ending == zobrix::codec::Ending::ok);
  require(decoded.bytes == data);
  require(!decoded.readPastEnd);
  require(decoded.consumed <= file.size() && decoded.consumed + trailing >= file.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const Bytes data(bytes, bytes + size);
  const Bytes squeezed = zobrix::codec::squeezeFile(data, "FUZZ.BIN");
  const Bytes crunched = zobrix::codec::crunchFile(data, "FUZZ.BIN");
  const Bytes crlzh = zobrix::codec::crlzhFile(data, "FUZZ.BIN");
  checkRoundTrip(squeezed, data, 1);
  checkRoundTrip(crunched, data, 0);
  checkRoundTrip(crlzh, data, 0);
  if (size <= kLargestForReference) {
    require(zobrix::codec::crunchFileReference(data, "FUZZ.BIN") == crunched);
    require(zobrix::codec::crlzhFileReference(data, "FUZZ.BIN") ==
            zobrix::codec::crlzhFile(data, "FUZZ.BIN", zobrix::codec::MatchSearch::exhaustive));
  }
  return 0;
}
