// The two bytes that open a compressed member, and what they say it is.
// The method is decided from these, never from the member's extension:
// real members carry misleading ones.
#pragma once

#include <cstdint>

namespace zobrix::codec {

constexpr std::uint8_t kMarkFirst = 0x76;
constexpr std::uint8_t kSqueezedMark = 0xFF;
constexpr std::uint8_t kCrunchedMark = 0xFE;
constexpr std::uint8_t kCrlzhMark = 0xFD;

// Which header follows; crunched and CrLZH members then say their
// generation in the header (lz_header.h).
enum class Family : std::uint8_t { stored, squeezed, crunched, crlzh };

constexpr Family identify(std::uint8_t first, std::uint8_t second) {
  if (first != kMarkFirst) return Family::stored;
  switch (second) {
    case kSqueezedMark: return Family::squeezed;
    case kCrunchedMark: return Family::crunched;
    case kCrlzhMark: return Family::crlzh;
    default: return Family::stored;
  }
}

}  // namespace zobrix::codec
