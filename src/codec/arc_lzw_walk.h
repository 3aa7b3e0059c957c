// The two walks of the ARC LZW decoders (methods 5 to 9), shared by both:
// how a code is read and where a decoded string goes.
//
//  * fast: a code is taken from the bits a BufferedSource already holds
//    where it can; strings gather in a buffer that is handed on in
//    batches, and always before the source is asked for a byte. Whether
//    the original size has been reached is asked only then, so a few codes
//    beyond it may be decoded from bits already held; their output is
//    dropped, and an ending they would give does not count once the size
//    is reached.
//  * reference: every code through BitReader::take, every string spelled
//    (and its first byte found) along its predecessors, handed on byte by
//    byte, the size asked after every code.
//
// So both walks ask the source for the same bytes, give the same output
// and end alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/arc_output.h"
#include "codec/walk.h"

namespace zobrix::codec {

enum class CodeRead : std::uint8_t {
  code,   // a code was read
  full,   // the original size has been reached: stop, ok
  ended,  // fewer bits remain than a code needs
};

// Decoded strings not yet handed on (fast walk), or the one being spelled
// (reference walk).
template <class Strings>
struct LzwPending {
  static constexpr std::size_t kFlushAt = 8192;
  std::array<std::uint8_t, kFlushAt + Strings::kLongest + Strings::kOverrun> bytes{};  // the strings, in order
  std::size_t count = 0;                                  // bytes held

  // Hands every byte decoded so far to the sink. Kept out of the decode
  // loops, which call it once a batch or a refill of the bits.
  template <class Stage>
  [[gnu::noinline]] void flush(Stage& stage) {
    stage.emitBytes(bytes.data(), count);
    stage.flush();
    count = 0;
  }
};

// The next code, and where a decoded string goes: both run once a code,
// and are pinned inline in the decoders' loops (GCC left one out of a loop).
template <Walk How, class Bits, class Stage, class Pending>
[[gnu::always_inline]] inline CodeRead readCode(Bits& bits, int width, std::uint32_t& code, Stage& stage,
                                                Pending& pending) {
  if constexpr (How == Walk::fast) {
    if (!bits.haveBuffered(width)) [[unlikely]] {
      pending.flush(stage);
      if (stage.full()) return CodeRead::full;
      if (!bits.need(width)) return CodeRead::ended;
    }
    code = bits.peek(width);
    bits.drop(width);
  } else {
    if (stage.full()) return CodeRead::full;
    if (!bits.take(width, code)) return CodeRead::ended;
  }
  return CodeRead::code;
}

template <Walk How, class Strings, class Stage, class Pending>
[[gnu::always_inline]] inline void emitString(const Strings& strings, std::uint16_t entry, Stage& stage,
                                              Pending& pending) {
  if constexpr (How == Walk::fast) {
    pending.count += strings.spell(entry, pending.bytes.data() + pending.count);
    if (pending.count >= Pending::kFlushAt) pending.flush(stage);
  } else {
    const std::size_t count = strings.spellReference(entry, pending.bytes.data());
    for (std::size_t i = 0; i < count; ++i) stage.emitByte(pending.bytes[i]);
  }
}

// The walk's ending: whatever is pending handed on; reaching the original
// size makes any ending ok.
template <class Stage, class Pending>
ArcDecodeResult finishWalk(ArcDecodeResult result, Stage& stage, Pending& pending) {
  pending.flush(stage);
  return stage.full() ? ArcDecodeResult::ok : result;
}

// What an ended or stopped code read means.
constexpr ArcDecodeResult endOfCodes(CodeRead read) {
  return read == CodeRead::full ? ArcDecodeResult::ok : ArcDecodeResult::endsEarly;
}

}  // namespace zobrix::codec
