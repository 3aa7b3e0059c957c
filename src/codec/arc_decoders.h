// One entry point for the data of an ARC member, whatever its method:
// decodeArcData runs the method's decoder from the first data byte, and
// decodeArcDataReference the same through every decoder's reference walk
// (what the fast walks are tested against), which takes the source a byte
// at a time and hands its output on a byte at a time. Both walks ask the
// source for the same bytes and give the same output and the same ending.
//
//  * Methods 1 and 2 (stored): the data is the file, all of it; a caller
//    warns when the header's original size differs.
//  * Methods 3 to 9: decoded until the original size is reached or the
//    data ends, whichever comes first; never more than the original size.
//    Data that ends first gives endsEarly. Method 3 is the repeat layer
//    alone; 4 a node count, a tree and Huffman codes over it (from the
//    node count on, as in a squeezed file; the end code is not to be
//    relied on, since ARC 5.21q writes partial ones); 5 to 7
//    arc_hashed_lzw_decoder.h; 8 a bits byte (only 12 is decoded, any other
//    is unsupported) and arc_dynamic_lzw_decoder.h; 9 the same without the
//    bits byte.
//  * Data of no bytes at all is an empty file for every method: ok, and
//    nothing is read.
//  * Any other method (end markers, information records, subdirectories,
//    later methods) is unsupported: a reader lists or skips those.
//
// The source must end with the member's data: decoders never ask for a
// byte after it has said there are none. The large state lives in
// ArcDecoders, which the caller keeps (on the heap) for a whole archive.
// The CRC is the caller's to judge, through a Crc16ArcSink.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/arc_dynamic_lzw_decoder.h"
#include "codec/arc_hashed_lzw_decoder.h"
#include "codec/arc_header.h"
#include "codec/arc_output.h"
#include "codec/bit_reader.h"
#include "codec/codec.h"
#include "codec/squeeze_decoder.h"
#include "codec/squeezed_header.h"
#include "codec/walk.h"

namespace zobrix::codec {

// The only bits byte method 8 is decoded with; ARC 5.21q refuses others.
constexpr std::uint8_t kArcCrunchBits = 12;

struct ArcDecoders {
  SqueezeDecoder squeeze;     // method 4
  HashedLzwDecoder hashed;    // methods 5, 6, 7
  DynamicLzwDecoder dynamic;  // methods 8, 9
};

namespace arc_detail {

template <Walk How, Source In, Sink Out>
ArcDecodeResult copyStored(In& source, Out& sink) {
  if constexpr (How == Walk::fast) {
    copyAll(source, sink);
  } else {
    OneByteAtATime<In> single{source};
    copyAll(single, sink);
  }
  return ArcDecodeResult::ok;
}

// Method 3: every data byte a symbol of the repeat layer. The fast walk
// takes what the source holds, only as far as the original size needs.
template <Walk How, Source In, class Stage>
ArcDecodeResult unpack(In& source, Stage& stage) {
  for (;;) {
    if constexpr (How == Walk::fast && BufferedSource<In>) {
      std::size_t count = 0;
      const std::uint8_t* bytes = source.buffered(count);
      std::size_t used = 0;
      while (used < count && !stage.full()) stage.emitByte(bytes[used++]);
      source.skipBuffered(used);
    }
    stage.flush();
    if (stage.full()) return ArcDecodeResult::ok;
    std::uint8_t byte = 0;
    if (!source.nextByte(byte)) return ArcDecodeResult::endsEarly;
    stage.emitByte(byte);
  }
}

template <Walk How, Source In, class Stage>
ArcDecodeResult unsqueeze(In& source, Stage& stage, SqueezeDecoder& decoder) {
  StopWhenFull<In, Stage> limited{source, stage};
  SqueezedHeaderReader<StopWhenFull<In, Stage>> header(limited);
  SqueezedRead read = header.readNodeCount();
  if (read == SqueezedRead::ok) read = header.readTree(decoder.tree);
  switch (read) {
    case SqueezedRead::ok: break;
    case SqueezedRead::treeTooLarge: return ArcDecodeResult::corrupt;
    case SqueezedRead::notSqueezed:
    case SqueezedRead::endsEarly: return ArcDecodeResult::endsEarly;
  }
  decoder.start();
  // The decoder has its own repeat layer: the stage only caps.
  const Ending ending = How == Walk::fast ? decoder.run(limited, stage) : decoder.runReference(limited, stage);
  stage.flush();
  if (stage.full()) return ArcDecodeResult::ok;
  switch (ending) {
    case Ending::ok:
    case Ending::okChecksumVariant:
    case Ending::checksumBad: return ArcDecodeResult::ok;
    case Ending::endsEarly: return ArcDecodeResult::endsEarly;
    case Ending::corrupt:
    case Ending::treeTooLarge: return ArcDecodeResult::corrupt;
  }
  return ArcDecodeResult::corrupt;
}

template <Walk How, BitOrder Order, Source In, class Stage, class Run>
ArcDecodeResult withBits(In& source, Stage& stage, Run&& run) {
  if constexpr (How == Walk::fast) {
    BitReader<Order, In> bits(source);
    return run(bits, stage);
  } else {
    OneByteAtATime<In> single{source};
    BitReader<Order, OneByteAtATime<In>> bits(single);
    return run(bits, stage);
  }
}

template <Walk How, Source In, Sink Out>
ArcDecodeResult decodeCounted(ArcMethod method, In& source, Out& sink, std::uint64_t originalSize,
                              ArcDecoders& decoders) {
  const auto hashed = [&](LzwHash hash) {
    return [&decoders, hash](auto& bits, auto& stage) { return decoders.hashed.run<How>(hash, bits, stage); };
  };
  const auto dynamic = [&](int width) {
    return [&decoders, width](auto& bits, auto& stage) { return decoders.dynamic.run<How>(width, bits, stage); };
  };
  switch (method) {
    case ArcMethod::storedOld:
    case ArcMethod::stored: return copyStored<How>(source, sink);
    case ArcMethod::packed: {
      ArcStage<true, Out> stage(sink, originalSize);
      return unpack<How>(source, stage);
    }
    case ArcMethod::squeezed: {
      ArcStage<false, Out> stage(sink, originalSize);
      return unsqueeze<How>(source, stage, decoders.squeeze);
    }
    case ArcMethod::crunched5: {
      ArcStage<false, Out> stage(sink, originalSize);
      return withBits<How, BitOrder::highFirst>(source, stage, hashed(LzwHash::midSquare));
    }
    case ArcMethod::crunched6: {
      ArcStage<true, Out> stage(sink, originalSize);
      return withBits<How, BitOrder::highFirst>(source, stage, hashed(LzwHash::midSquare));
    }
    case ArcMethod::crunched7: {
      ArcStage<true, Out> stage(sink, originalSize);
      return withBits<How, BitOrder::highFirst>(source, stage, hashed(LzwHash::multiply));
    }
    case ArcMethod::crunched8: {
      std::uint8_t bitsByte = 0;
      if (!source.nextByte(bitsByte)) return ArcDecodeResult::endsEarly;
      if (bitsByte != kArcCrunchBits) return ArcDecodeResult::unsupported;
      ArcStage<true, Out> stage(sink, originalSize);
      return withBits<How, BitOrder::lowFirst>(source, stage, dynamic(DynamicLzwDecoder::kCrunchedWidth));
    }
    case ArcMethod::squashed: {
      ArcStage<false, Out> stage(sink, originalSize);
      return withBits<How, BitOrder::lowFirst>(source, stage, dynamic(DynamicLzwDecoder::kSquashedWidth));
    }
    case ArcMethod::end:
    case ArcMethod::unsupported:
    case ArcMethod::information:
    case ArcMethod::subdirectory:
    case ArcMethod::subdirectoryEnd:
    case ArcMethod::unknown:
    case ArcMethod::acorn: return ArcDecodeResult::unsupported;
  }
  return ArcDecodeResult::unsupported;
}

template <Walk How, Source In, Sink Out>
ArcDecodeResult decode(ArcMethod method, In& source, Out& sink, std::uint64_t originalSize, ArcDecoders& decoders) {
  if (originalSize == 0 && !isArcStored(method)) return ArcDecodeResult::ok;
  CountedSource<In> counted{source};
  const ArcDecodeResult result = decodeCounted<How>(method, counted, sink, originalSize, decoders);
  // No data at all is an empty file, whatever the method says.
  if (result == ArcDecodeResult::endsEarly && counted.taken == 0) return ArcDecodeResult::ok;
  return result;
}

}  // namespace arc_detail

template <Source In, Sink Out>
ArcDecodeResult decodeArcData(ArcMethod method, In& source, Out& sink, std::uint64_t originalSize,
                              ArcDecoders& decoders) {
  return arc_detail::decode<Walk::fast>(method, source, sink, originalSize, decoders);
}

template <Source In, Sink Out>
ArcDecodeResult decodeArcDataReference(ArcMethod method, In& source, Out& sink, std::uint64_t originalSize,
                                       ArcDecoders& decoders) {
  return arc_detail::decode<Walk::reference>(method, source, sink, originalSize, decoders);
}

}  // namespace zobrix::codec
