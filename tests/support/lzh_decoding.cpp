/*
 * Decodes one member's data into a collecting sink wrapped in a CRC sink and gathers the ending,
 * bytes, CRC and read log into one result. The comparing function decodes by the reference walk
 * first, then repeats the fast walk at three piece sizes and checks each against it. A mismatch is
 * recorded without stopping, so the reference decode is still returned.
 */
#include "support/lzh_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "codec/crc16_arc.h"
#include "support/collecting_sink.h"

namespace zobrix::testing {

LzhDecoded decodeLzh(codec::LzhMethod method, const Bytes& data, std::uint64_t originalSize, codec::Walk walk,
                     std::size_t piece) {
  codec::LzhDecoders decoders;
  RunCollectingSink collected;
  codec::Crc16ArcSink<RunCollectingSink> crc{collected};
  // The lambda reports the sink's size, so `collected` must outlive the source and keep its bytes
  // until decoding ends.
  ReadLogSource source(data, piece, [&] { return collected.out.size(); });
  const codec::LzhDecodeResult result = walk == codec::Walk::fast
                                            ? codec::decodeLzhData(method, source, crc, originalSize, decoders)
                                            : codec::decodeLzhDataReference(method, source, crc, originalSize, decoders);
  return {result, std::move(collected.out), crc.crc, std::move(source.reads), source.position};
}

LzhDecoded decodeLzhBothWays(codec::LzhMethod method, const Bytes& data, std::uint64_t originalSize) {
  LzhDecoded reference = decodeLzh(method, data, originalSize, codec::Walk::reference);
  for (std::size_t piece : {std::size_t{SIZE_MAX}, std::size_t{7}, std::size_t{1}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const LzhDecoded fast = decodeLzh(method, data, originalSize, codec::Walk::fast, piece);
    EXPECT_EQ(fast.result, reference.result);
    EXPECT_TRUE(sameBytes(reference.out, fast.out));
    if (piece == 1) {
      EXPECT_EQ(fast.consumed, reference.consumed);
      EXPECT_EQ(fast.reads, reference.reads);
      continue;
    }
    // Both logs go up by position: one pass finds each fast read.
    auto seen = reference.reads.begin();
    for (const ReadLogSource::Read& read : fast.reads) {
      // The search resumes at the last match, not after it, so order is enforced while equal
      // neighbouring reads may share one entry.
      seen = std::find(seen, reference.reads.end(), read);
      if (seen == reference.reads.end()) {
        ADD_FAILURE() << "a read at byte " << read.position << " with " << read.sinkBytes << " bytes handed on";
        break;
      }
    }
  }
  return reference;
}

}  // namespace zobrix::testing
