// Arbitrary bytes as an ARC member's data: the first byte chooses the
// method (1 to 9, by its value modulo 9) and whether the source shows its
// buffered bytes (bit 7), the next two bytes the original size (low byte
// first), the rest is the data. Every method is decoded by its fast walk
// and by its reference walk, which must give the same ending and the same
// bytes. Nothing may crash, hang or read past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codec/arc_decoders.h"
#include "codec/crc16_arc.h"
#include "support/collecting_sink.h"
#include "support/guarded_source.h"

namespace {

using namespace zobrix::codec;
using zobrix::testing::BufferedGuardedSource;
using zobrix::testing::EndGuardedSource;

using CollectingSink = zobrix::testing::RunCollectingSink;  // takes runs too, as the reader's sink does

struct Decoded {
  ArcDecodeResult result;
  std::vector<std::uint8_t> out;
  std::uint16_t crc;
};

template <class In>
Decoded decode(bool reference, ArcMethod method, In source, std::uint64_t size, ArcDecoders& decoders) {
  CollectingSink collected;
  Crc16ArcSink<CollectingSink> crc{collected};
  const ArcDecodeResult result = reference ? decodeArcDataReference(method, source, crc, size, decoders)
                                           : decodeArcData(method, source, crc, size, decoders);
  return {result, std::move(collected.out), crc.crc};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static auto decoders = std::make_unique<ArcDecoders>();
  const auto method = classifyArcMethod(static_cast<std::uint8_t>(1 + (data[0] & 0x7F) % 9));
  const bool buffered = (data[0] & 0x80) != 0;
  const std::uint64_t originalSize = data[1] | data[2] << 8;
  const std::uint8_t* begin = data + 3;
  const std::uint8_t* end = data + size;
  const Decoded fast = buffered ? decode(false, method, BufferedGuardedSource{{begin, end}}, originalSize, *decoders)
                                : decode(false, method, EndGuardedSource{begin, end}, originalSize, *decoders);
  const Decoded reference = decode(true, method, EndGuardedSource{begin, end}, originalSize, *decoders);
  if (fast.result != reference.result || fast.out != reference.out || fast.crc != reference.crc) std::abort();
  const bool stored = method == ArcMethod::stored || method == ArcMethod::storedOld;
  if (!stored && fast.out.size() > originalSize) std::abort();
  return 0;
}
