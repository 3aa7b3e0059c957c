#include "support/arc_bomb.h"

#include <stdexcept>

#include "codec/crc16_arc.h"
#include "support/arc_crunch_encoder.h"
#include "support/arc_writer.h"
#include "support/cruncher.h"

namespace zobrix::testing {

namespace {

constexpr std::uint64_t kRun = 255;  // the longest run one repeat count gives
constexpr uint8_t kRepeatMark = 0x90;

}  // namespace

ArcBomb arcBomb(std::uint64_t innerBytes, std::uint64_t decodedBytes) {
  CrunchOptions options;
  options.nameField = "BOMB.TXT";
  const Bytes inner = crunch(Bytes(innerBytes, 0), options);
  if (decodedBytes < inner.size() || decodedBytes > 0xFFFFFFFFu)
    throw std::invalid_argument("arcBomb: the decoded size must hold the crunched file and fit 32 bits");
  const std::uint64_t zeros = decodedBytes - inner.size();
  // The repeat layer's form of the whole member: the crunched file's, then
  // each run of zeros as 00 90 FF.
  Bytes repeated = arcRepeatEncode(inner);
  for (std::uint64_t run = 0; run < zeros / kRun; ++run) repeated.insert(repeated.end(), {0x00, kRepeatMark, 0xFF});
  const Bytes rest = arcRepeatEncode(Bytes(zeros % kRun, 0));
  repeated.insert(repeated.end(), rest.begin(), rest.end());
  ArcDynamicOptions packing;
  packing.repeatEncoded = true;
  const Bytes data = arcDynamicCrunch(repeated, 8, packing);

  std::uint16_t crc = codec::crc16Arc(inner);
  const Bytes block(1 << 20, 0);
  for (std::uint64_t left = zeros; left > 0;) {
    const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    crc = codec::crc16ArcUpdate(crc, {block.data(), now});
    left -= now;
  }
  ArcHeaderFields fields;
  fields.method = 8;
  fields.nameField = arcNameField("BOMB.TZT");
  fields.compressedSize = static_cast<uint32_t>(data.size());
  fields.crc = crc;
  fields.originalSize = static_cast<uint32_t>(decodedBytes);
  return {ArcWriter().header(fields, data).end().build(), decodedBytes, innerBytes};
}

}  // namespace zobrix::testing
