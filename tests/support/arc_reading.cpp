/*
 * Walks ARC images header by header and decodes member data through the codec, recording what came
 * out. One decoding is done by decodeFrom: a StrictSource feeds the chosen walk, whose output
 * passes through a CRC sink into a collecting sink. decodeArcOnce calls it for the fast walk
 * alone, while decodeArcEveryWay calls it four times and compares the outcomes. Disagreements
 * become gtest failures instead of return values.
 */
#include "support/arc_reading.h"

#include <memory>

#include "codec/crc16_arc.h"
#include "support/collecting_sink.h"
#include "support/strict_source.h"

namespace zobrix::testing {
namespace {

template <bool Buffered>
ArcDecoded decodeFrom(codec::ArcMethod method, const Bytes& data, std::uint64_t originalSize, bool reference,
                      codec::ArcDecoders& decoders) {
  StrictSource<Buffered> source(data);
  RunCollectingSink collected;  // takes runs whole, as the program's sinks do
  codec::Crc16ArcSink<RunCollectingSink> crc{collected};
  ArcDecoded decoded;
  decoded.result = reference ? codec::decodeArcDataReference(method, source, crc, originalSize, decoders)
                             : codec::decodeArcData(method, source, crc, originalSize, decoders);
  decoded.out = std::move(collected.out);
  decoded.crc = crc.crc;
  decoded.consumed = source.position;
  // The CRC sink's own count must match what arrived behind it, or the CRC would cover other bytes
  // than out holds.
  if (crc.count != decoded.out.size()) ADD_FAILURE() << "the CRC sink counted " << crc.count;
  return decoded;
}

}  // namespace

std::string arcResultName(codec::ArcDecodeResult result) { return std::string(codec::arcDecodeResultName(result)); }

std::vector<ArcWalkedMember> walkArcMembers(const Bytes& image, std::size_t start) {
  std::vector<ArcWalkedMember> members;
  std::size_t at = start;
  for (;;) {
    // A stated size can carry at past the image: with 100 bytes and at 140, the span starts at 100
    // with length 0, where a plain subtraction would wrap round.
    const std::span<const std::uint8_t> rest(image.data() + std::min(at, image.size()), image.size() - std::min(at, image.size()));
    ArcWalkedMember member;
    member.offset = at;
    if (codec::parseArcHeader(rest, member.header) != codec::ArcHeaderRead::ok) break;
    if (member.header.size == codec::kArcShortHeaderSize) break;
    const std::size_t dataAt = at + member.header.size;
    const std::size_t dataEnd = std::min<std::size_t>(image.size(), dataAt + member.header.compressedSize);
    member.data.assign(image.begin() + static_cast<std::ptrdiff_t>(dataAt), image.begin() + static_cast<std::ptrdiff_t>(dataEnd));
    members.push_back(member);
    // Moves on by the stated size, not by the bytes kept: from offset 0 with a 29-byte header, 100
    // stated and a 60-byte image, data gets 31 bytes and at becomes 129.
    at = dataAt + member.header.compressedSize;
  }
  return members;
}

ArcDecoded decodeArcOnce(codec::ArcMethod method, const Bytes& data, std::uint64_t originalSize, bool buffered) {
  auto decoders = std::make_unique<codec::ArcDecoders>();
  return buffered ? decodeFrom<true>(method, data, originalSize, false, *decoders)
                  : decodeFrom<false>(method, data, originalSize, false, *decoders);
}

ArcDecoded decodeArcEveryWay(codec::ArcMethod method, const Bytes& data, std::uint64_t originalSize) {
  auto decoders = std::make_unique<codec::ArcDecoders>();
  // One decoders object serves the four runs in turn, so state left by one run that alters the
  // next can show as a difference.
  const ArcDecoded fastBytewise = decodeFrom<false>(method, data, originalSize, false, *decoders);
  const ArcDecoded referenceBytewise = decodeFrom<false>(method, data, originalSize, true, *decoders);
  const ArcDecoded referenceBuffered = decodeFrom<true>(method, data, originalSize, true, *decoders);
  const ArcDecoded fastBuffered = decodeFrom<true>(method, data, originalSize, false, *decoders);
  for (const ArcDecoded* other : {&referenceBytewise, &referenceBuffered, &fastBytewise}) {
    EXPECT_EQ(arcResultName(other->result), arcResultName(fastBuffered.result)) << "the walks end differently";
    EXPECT_TRUE(sameBytes(fastBuffered.out, other->out)) << "the walks give different bytes";
    EXPECT_EQ(other->crc, fastBuffered.crc);
  }
  // The fast buffered run is left out of these two checks, and its count is replaced below by the
  // bytewise one, as its position may include bytes taken ahead.
  EXPECT_EQ(fastBytewise.consumed, referenceBytewise.consumed) << "the walks take different bytes";
  EXPECT_EQ(referenceBuffered.consumed, referenceBytewise.consumed) << "the reference walk took bytes ahead";
  ArcDecoded result = fastBuffered;
  result.consumed = fastBytewise.consumed;
  return result;
}

}  // namespace zobrix::testing
