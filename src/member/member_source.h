// The MemberReader as a codec Source. getByte ends the member operation
// through endMember when the member's data is exhausted, so nextByte never
// returns false: a decoder reading through it never sees its data end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/member_reader.h"

namespace zobrix {

struct MemberSource {
  MemberReader& reader;

  bool nextByte(std::uint8_t& byte) {
    byte = reader.getByte();
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const { return reader.buffered(count); }
  void skipBuffered(std::size_t count) { reader.skipBuffered(count); }
};

}  // namespace zobrix
