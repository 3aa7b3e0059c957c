// A codec Source over bytes in memory that fails the test if a decoder asks
// for a byte again after being told there are none: a decoder must stop at
// the member's end, never read past it. It also counts the bytes taken.
// With Buffered it shows the bytes it holds, as a library reader does, so
// both ways a decoder may take bytes are tried.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "support/bytes.h"

namespace zobrix::testing {

template <bool Buffered>
struct StrictSource {
  const Bytes& data;
  std::size_t position = 0;
  bool toldEnd = false;

  explicit StrictSource(const Bytes& bytes) : data(bytes) {}

  bool nextByte(std::uint8_t& byte) {
    if (toldEnd) ADD_FAILURE() << "a byte asked for after the end was reported";
    if (position == data.size()) {
      toldEnd = true;
      return false;
    }
    byte = data[position++];
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const
    requires Buffered
  {
    count = data.size() - position;
    return data.data() + position;
  }
  void skipBuffered(std::size_t count)
    requires Buffered
  {
    position += count;
  }
};

using StrictByteSource = StrictSource<false>;
using StrictBufferedSource = StrictSource<true>;

}  // namespace zobrix::testing
