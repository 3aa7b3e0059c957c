// What every decoder shares: the methods a member may be stored with, how
// a decode ended, and what a decoder asks of the bytes it reads (a Source)
// and of the place its output goes (a Sink). Nothing in this folder knows
// of libraries, files, the console or the DOS services.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zobrix::codec {

enum class Method : std::uint8_t { stored, squeezed, crunched1, crunched2, crlzh1, crlzh2 };

// How much of a stored name a header keeps: far more than any real name,
// and what the walk accepts for one file name. A name that runs past it is
// not known whole, and no file is made of it.
constexpr std::size_t kNameBytesKept = 4096;

// The words the fixtures' manifests use: "stored", "squeezed", "crunched-1",
// "crunched-2", "crlzh-1", "crlzh-2".
constexpr std::string_view methodName(Method method) {
  switch (method) {
    case Method::stored: return "stored";
    case Method::squeezed: return "squeezed";
    case Method::crunched1: return "crunched-1";
    case Method::crunched2: return "crunched-2";
    case Method::crlzh1: return "crlzh-1";
    case Method::crlzh2: return "crlzh-2";
  }
  return "stored";
}

enum class Ending : std::uint8_t {
  ok,                 // the end code came, and the checksum agrees
  okChecksumVariant,  // CrLZH: it agrees once the first output byte is counted twice
  checksumBad,        // the end code came, and the checksum does not agree
  endsEarly,          // the data ran out before the end code or its checksum
  corrupt,            // a code outside the table, a tree that cannot be built
  treeTooLarge,       // squeezed: the header counts more nodes than a tree holds
};

// "ok", "ok-checksum-variant", "checksum-bad", "ends-early", "corrupt" (a
// tree too large is corrupt data too).
constexpr std::string_view endingName(Ending ending) {
  switch (ending) {
    case Ending::ok: return "ok";
    case Ending::okChecksumVariant: return "ok-checksum-variant";
    case Ending::checksumBad: return "checksum-bad";
    case Ending::endsEarly: return "ends-early";
    case Ending::corrupt:
    case Ending::treeTooLarge: return "corrupt";
  }
  return "corrupt";
}

constexpr bool endedCleanly(Ending ending) { return ending == Ending::ok || ending == Ending::okChecksumVariant; }

// A Source hands out a member's bytes in order, and says when there are no
// more. It never reads past the member. It may also show the bytes it
// already holds, so that a decoder can take several at once without
// causing a read that a byte-at-a-time decoder would not make:
//   const std::uint8_t* buffered(std::size_t& count);
//   void skipBuffered(std::size_t count);
template <class S>
concept Source = requires(S& source, std::uint8_t& byte) {
  { source.nextByte(byte) } -> std::same_as<bool>;
};

template <class S>
concept BufferedSource = Source<S> && requires(S& source, std::size_t& count) {
  { source.buffered(count) } -> std::same_as<const std::uint8_t*>;
  source.skipBuffered(count);
};

// A Sink takes the decoded bytes one at a time. It may also take a run of
// them at once, which a decoder that gathers its output uses:
//   void emitBytes(const std::uint8_t* bytes, std::size_t count);
template <class S>
concept Sink = requires(S& sink, std::uint8_t byte) { sink.emitByte(byte); };

template <class S>
concept BatchSink = Sink<S> && requires(S& sink, const std::uint8_t* bytes, std::size_t count) {
  sink.emitBytes(bytes, count);
};

// Hands a run of bytes to any Sink, at once where it can take them so.
template <Sink Out>
void emitAll(Out& sink, const std::uint8_t* bytes, std::size_t count) {
  if constexpr (BatchSink<Out>) {
    sink.emitBytes(bytes, count);
  } else {
    for (std::size_t i = 0; i < count; ++i) sink.emitByte(bytes[i]);
  }
}

// A stored member is its bytes as they are: all that the source gives,
// with what a BufferedSource holds handed on at once after each byte.
template <Source In, Sink Out>
Ending copyAll(In& source, Out& sink) {
  for (;;) {
    std::uint8_t byte = 0;
    if (!source.nextByte(byte)) return Ending::ok;
    sink.emitByte(byte);
    if constexpr (BufferedSource<In>) {
      std::size_t count = 0;
      const std::uint8_t* held = source.buffered(count);
      emitAll(sink, held, count);
      source.skipBuffered(count);
    }
  }
}

// The source with its buffered bytes hidden, so that a reference walk's
// bytes come strictly one at a time.
template <Source In>
struct OneByteAtATime {
  In& source;
  bool nextByte(std::uint8_t& byte) { return source.nextByte(byte); }
};

// A Source over bytes in memory.
struct MemorySource {
  const std::uint8_t* next;
  const std::uint8_t* end;

  bool nextByte(std::uint8_t& byte) {
    if (next == end) return false;
    byte = *next++;
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const {
    count = static_cast<std::size_t>(end - next);
    return next;
  }
  void skipBuffered(std::size_t count) { next += count; }
};

// A BufferedSource over pieces that the derived class brings in, one at a
// time, with a `bool refill()` that calls hold() on the next piece (false
// when there is none): what reads a file or a spilled buffer shares.
template <class Pieces>
class PieceSource {
 public:
  bool nextByte(std::uint8_t& byte) {
    if (next_ == end_ && !static_cast<Pieces*>(this)->refill()) return false;
    byte = *next_++;
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const {
    count = static_cast<std::size_t>(end_ - next_);
    return next_;
  }
  void skipBuffered(std::size_t count) { next_ += count; }

 protected:
  void hold(const std::uint8_t* bytes, std::size_t count) {
    next_ = bytes;
    end_ = bytes + count;
  }
  void dropHeld() { next_ = end_ = nullptr; }

 private:
  const std::uint8_t* next_ = nullptr;  // the next byte to hand out, in the piece held
  const std::uint8_t* end_ = nullptr;   // the end of the piece held
};

// The 16-bit sum of the decoded bytes that every method's checksum is, and
// the first byte, which a known CrLZH encoder counts twice.
template <Sink Inner>
struct SummingSink {
  Inner& inner;
  std::uint16_t sum = 0;
  std::uint64_t count = 0;
  std::uint8_t first = 0;

  void emitByte(std::uint8_t byte) {
    if (count++ == 0) first = byte;
    sum = static_cast<std::uint16_t>(sum + byte);
    inner.emitByte(byte);
  }
  void emitBytes(const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return;
    if (count == 0) first = bytes[0];
    count += n;
    // Wider than the sum, so the loop need not wrap at every byte; 2^16
    // divides 2^32, so the low half is the same whatever the length.
    std::uint32_t total = sum;
    for (std::size_t i = 0; i < n; ++i) total += bytes[i];
    sum = static_cast<std::uint16_t>(total);
    emitAll(inner, bytes, n);
  }
};

// The verdict on a stored checksum against the bytes a sink summed.
template <class Summed>
Ending judgeChecksum(std::uint16_t stored, const Summed& summed, bool variantKnown) {
  if (stored == summed.sum) return Ending::ok;
  if (variantKnown && summed.count > 0 && stored == static_cast<std::uint16_t>(summed.sum + summed.first))
    return Ending::okChecksumVariant;
  return Ending::checksumBad;
}

}  // namespace zobrix::codec
