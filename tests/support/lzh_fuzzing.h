// The body the LZH decoder fuzz targets share: arbitrary bytes as a
// member's data. The first byte chooses one of the family's methods (by
// its value modulo their count) and whether the source shows its buffered
// bytes (bit 7); the next two bytes give the original size (low byte
// first); the rest is the data. The fast walk and the reference walk must
// give the same result, bytes and CRC, never more than the original size
// (but for a stored method), and never read past the end (the guarded
// sources abort).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "codec/crc16_arc.h"
#include "codec/lzh_methods.h"
#include "support/collecting_sink.h"
#include "support/guarded_source.h"

namespace zobrix::testing {

namespace lzh_fuzzing {

struct Decoded {
  codec::LzhDecodeResult result;
  std::vector<std::uint8_t> out;
  std::uint16_t crc;
};

template <class In>
Decoded decode(codec::Walk walk, codec::LzhMethod method, In source, std::uint64_t size,
               codec::LzhDecoders& decoders) {
  RunCollectingSink collected;
  codec::Crc16ArcSink<RunCollectingSink> crc{collected};
  const codec::LzhDecodeResult result = walk == codec::Walk::fast
                                            ? codec::decodeLzhData(method, source, crc, size, decoders)
                                            : codec::decodeLzhDataReference(method, source, crc, size, decoders);
  return {result, std::move(collected.out), crc.crc};
}

}  // namespace lzh_fuzzing

inline int fuzzLzhDecoders(std::initializer_list<codec::LzhMethod> family, const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static auto decoders = std::make_unique<codec::LzhDecoders>();
  const codec::LzhMethod method = family.begin()[(data[0] & 0x7F) % family.size()];
  const bool buffered = (data[0] & 0x80) != 0;
  const std::uint64_t originalSize = data[1] | data[2] << 8;
  const std::uint8_t* begin = data + 3;
  const std::uint8_t* end = data + size;
  using lzh_fuzzing::decode;
  const auto fast = buffered ? decode(codec::Walk::fast, method, BufferedGuardedSource{{begin, end}}, originalSize, *decoders)
                             : decode(codec::Walk::fast, method, EndGuardedSource{begin, end}, originalSize, *decoders);
  const auto reference = decode(codec::Walk::reference, method, EndGuardedSource{begin, end}, originalSize, *decoders);
  if (fast.result != reference.result || fast.out != reference.out || fast.crc != reference.crc) std::abort();
  if (fast.out.size() > originalSize) std::abort();
  return 0;
}

}  // namespace zobrix::testing
