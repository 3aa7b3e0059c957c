// Where the decoded bytes of an ARC member go: through the repeat layer
// (methods 3, 4, 6, 7 and 8) or not, and never past the member's original
// size. Every method but stored stops once that many bytes have come out:
// ARC 5.21q's squeezed members end inside their end code, and some carry
// extra symbols before it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/codec.h"
#include "codec/rle90.h"

namespace zobrix::codec {

// How a member's data decoded. The CRC is the caller's to judge.
enum class ArcDecodeResult : std::uint8_t {
  ok,           // the original size was reached, or the data ended at a clean end
  endsEarly,    // the data ended before the original size was reached
  corrupt,      // a code or a tree the data cannot hold
  unsupported,  // a form this program does not decode (method 8 packed with other than 12 bits)
};

// "ok", "ends-early", "corrupt", "unsupported".
constexpr std::string_view arcDecodeResultName(ArcDecodeResult result) {
  switch (result) {
    case ArcDecodeResult::ok: return "ok";
    case ArcDecodeResult::endsEarly: return "ends-early";
    case ArcDecodeResult::corrupt: return "corrupt";
    case ArcDecodeResult::unsupported: return "unsupported";
  }
  return "corrupt";
}

// Passes on at most `left` bytes and drops the rest.
template <Sink Out>
struct CappedSink {
  Out& inner;
  std::uint64_t left;  // bytes still to pass before the original size is reached

  void emitByte(std::uint8_t byte) {
    if (left == 0) return;
    --left;
    inner.emitByte(byte);
  }
  void emitBytes(const std::uint8_t* bytes, std::size_t n) {
    const std::size_t passing = static_cast<std::size_t>(std::min<std::uint64_t>(n, left));
    left -= passing;
    emitAll(inner, bytes, passing);
  }
  bool full() const { return left == 0; }
};

// Gathers bytes handed over one at a time and passes them on in runs, so
// that the sink (and a CRC over it) works on runs, not single bytes.
template <Sink Out>
class Gathered {
 public:
  static constexpr std::size_t kSize = 4096;

  explicit Gathered(Out& sink) : sink_(sink) {}

  void emitByte(std::uint8_t byte) {
    bytes_[count_++] = byte;
    if (count_ == kSize) flush();
  }
  void emitBytes(const std::uint8_t* bytes, std::size_t n) {
    if (n >= kSize / 2) {
      flush();
      emitAll(sink_, bytes, n);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) emitByte(bytes[i]);
  }
  void flush() {
    if (count_ == 0) return;
    emitAll(sink_, bytes_.data(), count_);
    count_ = 0;
  }

 private:
  Out& sink_;
  std::array<std::uint8_t, kSize> bytes_;  // not yet passed on; `count_` of them
  std::size_t count_ = 0;
};

// The last layers of a member: the repeat layer or none, then the cap,
// then the gathering. What a decoder hands over reaches the sink when it
// calls flush(): every decoder does at its end, and the packed and LZW
// decoders also before they ask the source for a byte.
template <bool Repeats, Sink Out>
class ArcStage {
 public:
  ArcStage(Out& sink, std::uint64_t originalSize) : gathered_(sink), capped_{gathered_, originalSize}, repeats_(capped_) {}
  ArcStage(const ArcStage&) = delete;
  ArcStage& operator=(const ArcStage&) = delete;

  void emitByte(std::uint8_t byte) {
    if constexpr (Repeats) {
      repeats_.emitByte(byte);
    } else {
      capped_.emitByte(byte);
    }
  }
  void emitBytes(const std::uint8_t* bytes, std::size_t n) {
    if constexpr (Repeats) {
      repeats_.emitBytes(bytes, n);
    } else {
      capped_.emitBytes(bytes, n);
    }
  }
  void flush() { gathered_.flush(); }
  bool full() const { return capped_.full(); }

 private:
  Gathered<Out> gathered_;
  CappedSink<Gathered<Out>> capped_;
  Rle90<CappedSink<Gathered<Out>>> repeats_;  // feeds capped_; unused without the layer
};

// A Source that reports its end once `stage` is full, for a decoder that
// cannot itself be told to stop at the original size (the squeezed one).
template <Source In, class Stage>
struct StopWhenFull {
  In& source;
  const Stage& stage;

  bool nextByte(std::uint8_t& byte) { return !stage.full() && source.nextByte(byte); }
  const std::uint8_t* buffered(std::size_t& count) const
    requires BufferedSource<In>
  {
    const std::uint8_t* bytes = source.buffered(count);
    if (stage.full()) count = 0;
    return bytes;
  }
  void skipBuffered(std::size_t count)
    requires BufferedSource<In>
  {
    source.skipBuffered(count);
  }
};

// A Source that counts the bytes it handed out: a member whose data was
// empty is an empty file, whatever its method.
template <Source In>
struct CountedSource {
  In& source;
  std::uint64_t taken = 0;  // bytes handed out so far

  bool nextByte(std::uint8_t& byte) {
    if (!source.nextByte(byte)) return false;
    ++taken;
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const
    requires BufferedSource<In>
  {
    return source.buffered(count);
  }
  void skipBuffered(std::size_t count)
    requires BufferedSource<In>
  {
    taken += count;
    source.skipBuffered(count);
  }
};

}  // namespace zobrix::codec
