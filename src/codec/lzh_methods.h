// The methods of LZH, LZS and PMA archives, and the one entry point for a
// member's data whatever its method: decodeLzhData runs the method's
// decoder from the first data byte, decodeLzhDataReference the same
// through every decoder's reference walk (what the fast walks are tested
// against).
//
//  * The method is the 5 bytes at header offset 2. The header's layout
//    never depends on it, so a member of any method can be listed and
//    skipped by its size.
//  * -lh0-, -lz4-, -pm0- (stored): the data is the file, all of it; a
//    caller warns when the header's original size differs.
//  * -lhd- (a directory) has no data: nothing is read or written.
//  * The compressed methods have no end code: each is decoded until the
//    original size is reached, then stops, even inside a match or a
//    block, and reads nothing more; data that ends first gives endsEarly.
//  * -lh7- is two formats: LHARK 0.4d writes its own under the same name,
//    told by the header (level 1, OS id ' '): lharkRule.
//  * -lh2-, -lh3- (LHarc 2 betas) and any other name are unsupported, as
//    -pm1- and -pm2- are until their decoders are wired in.
//
// The source must end with the member's data: decoders never ask for a
// byte after it has said there are none. The large state lives in
// LzhDecoders, which the caller keeps for a whole archive. The CRC is the
// caller's to judge, through a Crc16ArcSink.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "codec/codec.h"
#include "codec/lh1_decoder.h"
#include "codec/lh_huffman_decoder.h"
#include "codec/lz5_decoder.h"
#include "codec/lzs_decoder.h"
#include "codec/walk.h"

namespace zobrix::codec {

enum class LzhMethod : std::uint8_t {
  lh0,        // stored (LHarc, LHA)
  lh1,        // LZ77 with adaptive Huffman, 4 KiB (LHarc 1.x)
  lh2,        // LHarc 2 experimental: not decoded
  lh3,        // LHarc 2 experimental: not decoded
  lh4,        // static Huffman blocks, 4 KiB window
  lh5,        // the same, 8 KiB
  lh6,        // the same, 32 KiB
  lh7,        // the same, 64 KiB
  lhark,      // LHARK's -lh7- (stored as -lh7-; lharkRule tells it)
  lhx,        // the same as -lh5-, 1 MiB (UNLHA32.DLL)
  lhd,        // a directory: no data
  lz4,        // stored (LArc)
  lz5,        // LZSS, byte-aligned flags (LArc)
  lzs,        // LZSS, bit stream (early LArc)
  pm0,        // stored (PMarc)
  pm1,        // PMarc 1
  pm2,        // PMarc 2
  unknown,    // any other name: listed by its stored bytes, never decoded
};

// The name as a header stores it; LHARK's variant by the name lhasa gives
// it, "-lk7-"; none for an unknown method, whose stored bytes are its name.
constexpr std::string_view lzhMethodName(LzhMethod method) {
  switch (method) {
    case LzhMethod::lh0: return "-lh0-";
    case LzhMethod::lh1: return "-lh1-";
    case LzhMethod::lh2: return "-lh2-";
    case LzhMethod::lh3: return "-lh3-";
    case LzhMethod::lh4: return "-lh4-";
    case LzhMethod::lh5: return "-lh5-";
    case LzhMethod::lh6: return "-lh6-";
    case LzhMethod::lh7: return "-lh7-";
    case LzhMethod::lhark: return "-lk7-";
    case LzhMethod::lhx: return "-lhx-";
    case LzhMethod::lhd: return "-lhd-";
    case LzhMethod::lz4: return "-lz4-";
    case LzhMethod::lz5: return "-lz5-";
    case LzhMethod::lzs: return "-lzs-";
    case LzhMethod::pm0: return "-pm0-";
    case LzhMethod::pm1: return "-pm1-";
    case LzhMethod::pm2: return "-pm2-";
    case LzhMethod::unknown: return "";
  }
  return "";
}

// The method the 5 bytes at header offset 2 name. LHARK's variant is never
// the answer: its bytes are -lh7-'s (see lharkRule).
constexpr LzhMethod classifyLzhMethod(std::string_view bytes) {
  constexpr LzhMethod kNamed[] = {LzhMethod::lh0, LzhMethod::lh1, LzhMethod::lh2, LzhMethod::lh3, LzhMethod::lh4,
                                  LzhMethod::lh5, LzhMethod::lh6, LzhMethod::lh7, LzhMethod::lhx, LzhMethod::lhd,
                                  LzhMethod::lz4, LzhMethod::lz5, LzhMethod::lzs, LzhMethod::pm0, LzhMethod::pm1,
                                  LzhMethod::pm2};
  for (LzhMethod method : kNamed) {
    if (lzhMethodName(method) == bytes) return method;
  }
  return LzhMethod::unknown;
}

// LHARK 0.4d writes its -lh7- at header level 1 with OS id ' ' (0x20), as
// no LHA-family writer does; that is how lhasa tells the two apart.
constexpr std::uint8_t kLharkOsId = 0x20;
constexpr LzhMethod lharkRule(LzhMethod method, int headerLevel, std::uint8_t osId) {
  return method == LzhMethod::lh7 && headerLevel == 1 && osId == kLharkOsId ? LzhMethod::lhark : method;
}

// How a member's data decoded. The CRC is the caller's to judge.
enum class LzhDecodeResult : std::uint8_t {
  ok,           // the original size was reached (stored: every data byte copied)
  endsEarly,    // the data ended before the original size was reached
  corrupt,      // a table or a code the data cannot hold
  unsupported,  // a method this program does not decode (-lh2-, -lh3-, unknown; -pm1-, -pm2- until wired in)
};

// "ok", "ends-early", "corrupt", "unsupported".
constexpr std::string_view lzhDecodeResultName(LzhDecodeResult result) {
  switch (result) {
    case LzhDecodeResult::ok: return "ok";
    case LzhDecodeResult::endsEarly: return "ends-early";
    case LzhDecodeResult::corrupt: return "corrupt";
    case LzhDecodeResult::unsupported: return "unsupported";
  }
  return "corrupt";
}

// The decoders' state is large (-lhx-'s window is 1 MiB), so each is made
// on the heap the first time a member needs it, and serves every member
// after.
class LzhDecoders {
 public:
  Lh1Decoder& lh1() { return made(lh1_); }
  LhHuffmanDecoder& huffman() { return made(huffman_); }
  Lz5Decoder& lz5() { return made(lz5_); }
  LzsDecoder& lzs() { return made(lzs_); }

 private:
  template <class Decoder>
  static Decoder& made(std::unique_ptr<Decoder>& decoder) {
    if (!decoder) decoder = std::make_unique<Decoder>();
    return *decoder;
  }

  std::unique_ptr<Lh1Decoder> lh1_;
  std::unique_ptr<LhHuffmanDecoder> huffman_;
  std::unique_ptr<Lz5Decoder> lz5_;
  std::unique_ptr<LzsDecoder> lzs_;
};

namespace lzh_detail {

constexpr LzhDecodeResult resultOf(Ending ending) {
  switch (ending) {
    case Ending::ok:
    case Ending::okChecksumVariant:
    case Ending::checksumBad: return LzhDecodeResult::ok;
    case Ending::endsEarly: return LzhDecodeResult::endsEarly;
    case Ending::corrupt:
    case Ending::treeTooLarge: return LzhDecodeResult::corrupt;
  }
  return LzhDecodeResult::corrupt;
}

// The decoder of a method and its walk: one call each.
template <Walk How>
struct Run {
  template <class Decoder, Source In, Sink Out, class... Format>
  static Ending with(Decoder& decoder, In& source, Out& sink, std::uint64_t originalSize, const Format&... format) {
    if constexpr (How == Walk::fast) {
      return decoder.run(format..., source, sink, originalSize);
    } else {
      return decoder.runReference(format..., source, sink, originalSize);
    }
  }
};

template <Walk How, Source In, Sink Out>
LzhDecodeResult decode(LzhMethod method, In& source, Out& sink, std::uint64_t originalSize, LzhDecoders& decoders) {
  using R = Run<How>;
  const auto huffman = [&](const LhHuffmanFormat& format) {
    return resultOf(R::with(decoders.huffman(), source, sink, originalSize, format));
  };
  switch (method) {
    case LzhMethod::lh0:
    case LzhMethod::lz4:
    case LzhMethod::pm0: {
      if constexpr (How == Walk::fast) {
        copyAll(source, sink);
      } else {
        OneByteAtATime<In> single{source};
        copyAll(single, sink);
      }
      return LzhDecodeResult::ok;
    }
    case LzhMethod::lhd: return LzhDecodeResult::ok;
    case LzhMethod::lh1: return resultOf(R::with(decoders.lh1(), source, sink, originalSize));
    case LzhMethod::lh4: return huffman(kLh4Format);
    case LzhMethod::lh5: return huffman(kLh5Format);
    case LzhMethod::lh6: return huffman(kLh6Format);
    case LzhMethod::lh7: return huffman(kLh7Format);
    case LzhMethod::lhark: return huffman(kLharkFormat);
    case LzhMethod::lhx: return huffman(kLhxFormat);
    case LzhMethod::lz5: return resultOf(R::with(decoders.lz5(), source, sink, originalSize));
    case LzhMethod::lzs: return resultOf(R::with(decoders.lzs(), source, sink, originalSize));
    // The PMarc decoders (pmarc_*.h) are wired in here.
    case LzhMethod::pm1:
    case LzhMethod::pm2: return LzhDecodeResult::unsupported;
    case LzhMethod::lh2:
    case LzhMethod::lh3:
    case LzhMethod::unknown: return LzhDecodeResult::unsupported;
  }
  return LzhDecodeResult::unsupported;
}

}  // namespace lzh_detail

template <Source In, Sink Out>
LzhDecodeResult decodeLzhData(LzhMethod method, In& source, Out& sink, std::uint64_t originalSize,
                              LzhDecoders& decoders) {
  return lzh_detail::decode<Walk::fast>(method, source, sink, originalSize, decoders);
}

template <Source In, Sink Out>
LzhDecodeResult decodeLzhDataReference(LzhMethod method, In& source, Out& sink, std::uint64_t originalSize,
                                       LzhDecoders& decoders) {
  return lzh_detail::decode<Walk::reference>(method, source, sink, originalSize, decoders);
}

}  // namespace zobrix::codec
