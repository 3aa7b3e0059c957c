// Sources for fuzz targets, over the input in memory, that abort on a read
// after the end was reported (a test would use strict_source.h): a decoder
// must stop at the member's end, never read past it. The buffered one
// shows the bytes it holds, as a library reader does. Given a sink, they
// also fold every read (where it came, and what the sink had by then) into
// a digest, for holding two decodes' reads to each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/digest_sink.h"

namespace zobrix::testing {

struct EndGuardedSource {
  const std::uint8_t* next;
  const std::uint8_t* end;
  bool toldEnd = false;
  const DigestSink* sink = nullptr;  // whose count each read notes, when given
  std::uint64_t reads = 0;           // the digest of the reads

  bool nextByte(std::uint8_t& byte) {
    if (toldEnd) std::abort();
    if (sink != nullptr)
      reads = (reads ^ static_cast<std::uint64_t>(end - next) ^ sink->count << 24) * 0x100000001B3ull;
    if (next == end) {
      toldEnd = true;
      return false;
    }
    byte = *next++;
    return true;
  }
};

struct BufferedGuardedSource : EndGuardedSource {
  const std::uint8_t* buffered(std::size_t& count) const {
    count = static_cast<std::size_t>(end - next);
    return next;
  }
  void skipBuffered(std::size_t count) { next += count; }
};

}  // namespace zobrix::testing
