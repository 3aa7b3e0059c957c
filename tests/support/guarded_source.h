// Sources for fuzz targets, over the input in memory, that abort on a read
// after the end was reported (a test would use strict_source.h): a decoder
// must stop at the member's end, never read past it. The buffered one
// shows the bytes it holds, as a library reader does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace zobrix::testing {

struct EndGuardedSource {
  const std::uint8_t* next;
  const std::uint8_t* end;
  bool toldEnd = false;

  bool nextByte(std::uint8_t& byte) {
    if (toldEnd) std::abort();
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
