// The benchmarks' counting sink: it gathers the decoded bytes in a buffer,
// as a file sink does, and counts them, handing nothing on.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace zobrix::bench {

class BufferSink {
 public:
  void emitByte(std::uint8_t byte) {
    if (fill_ == buffer_.size()) handOn();
    buffer_[fill_++] = byte;
  }
  void emitBytes(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      if (fill_ == buffer_.size()) handOn();
      const std::size_t taking = std::min(count, buffer_.size() - fill_);
      std::copy(bytes, bytes + taking, buffer_.begin() + static_cast<std::ptrdiff_t>(fill_));
      fill_ += taking;
      bytes += taking;
      count -= taking;
    }
  }
  std::size_t total() const { return total_ + fill_; }

 private:
  void handOn() {
    total_ += fill_;
    fill_ = 0;
    benchmark::DoNotOptimize(buffer_.data());
  }

  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t fill_ = 0;
  std::size_t total_ = 0;
};

}  // namespace zobrix::bench
