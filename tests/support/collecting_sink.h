// The tests' codec Sinks that keep what a decoder gives: a byte at a time
// (CollectingSink), or also in runs, the batch path a decoder takes with a
// sink that has emitBytes (RunCollectingSink, which keeps each run's
// length too). DigestSink (digest_sink.h) keeps only a digest. And the
// command line's PieceWriter that keeps what a member's reading gives
// (CollectingWriter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/archive/byte_output.h"
#include "support/bytes.h"

namespace zobrix::testing {

struct CollectingSink {
  Bytes out;
  void emitByte(std::uint8_t byte) { out.push_back(byte); }
};

struct RunCollectingSink {
  Bytes out;
  std::vector<std::size_t> runs;  // the length of each run handed over; 1 for each single byte
  void emitByte(std::uint8_t byte) {
    out.push_back(byte);
    runs.push_back(1);
  }
  void emitBytes(const std::uint8_t* bytes, std::size_t count) {
    out.insert(out.end(), bytes, bytes + count);
    runs.push_back(count);
  }
};

struct CollectingWriter final : cli::PieceWriter {
  Bytes out;
  void write(const std::uint8_t* bytes, std::size_t count) override { out.insert(out.end(), bytes, bytes + count); }
};

}  // namespace zobrix::testing
