// A codec Sink that keeps a running digest of the bytes and their count:
// enough for a fuzz target to tell two decoders' outputs apart without
// keeping them.
#pragma once

#include <cstdint>

namespace zobrix::testing {

struct DigestSink {
  std::uint64_t digest = 0;  // FNV-1a over the bytes so far
  std::uint64_t count = 0;   // bytes so far
  void emitByte(std::uint8_t byte) {
    digest = (digest ^ byte) * 0x100000001B3ull;
    ++count;
  }
  bool operator==(const DigestSink&) const = default;
};

}  // namespace zobrix::testing
