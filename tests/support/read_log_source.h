// A codec Source for holding two decodes of the same bytes to each other:
// it shows its bytes a piece at a time, as the library readers do (nextByte
// loads the next piece once the one shown is spent), and notes at every
// byte asked for where it stood and how many bytes the sink had by then.
// With pieces of one byte nothing is shown ahead, so a decoder takes every
// byte through nextByte. Like StrictSource it fails the test when asked
// again after it has said there are no more.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

struct ReadLogSource {
  struct Read {
    std::size_t position;   // bytes handed out before this read
    std::size_t sinkBytes;  // bytes the sink had been given by then
    bool operator==(const Read&) const = default;
  };

  const Bytes& data;
  std::size_t piece;                       // bytes shown at a time (at least 1; SIZE_MAX: all at once)
  std::function<std::size_t()> sinkBytes;  // how many bytes the sink holds now
  std::vector<Read> reads;
  std::size_t position = 0;
  std::size_t shownEnd = 0;  // the end of the piece shown
  bool toldEnd = false;

  ReadLogSource(const Bytes& bytes, std::size_t pieceSize, std::function<std::size_t()> sinkCount)
      : data(bytes), piece(std::max<std::size_t>(pieceSize, 1)), sinkBytes(std::move(sinkCount)) {}

  bool nextByte(std::uint8_t& byte) {
    if (toldEnd) ADD_FAILURE() << "a byte asked for after the end was reported";
    reads.push_back({position, sinkBytes()});
    if (position == data.size()) {
      toldEnd = true;
      return false;
    }
    if (position == shownEnd) shownEnd = position + std::min(piece, data.size() - position);
    byte = data[position++];
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const {
    count = shownEnd - position;
    return data.data() + position;
  }
  void skipBuffered(std::size_t count) { position += count; }
};

}  // namespace zobrix::testing
