// The console buffer. DOS writes each character at once; here the
// characters are gathered and written out in large blocks, because one
// system call per character would make viewing a member slow. The system
// writes the buffer out before anything that can take time or block (a
// key wait, a file read, create or write), so that what is shown always
// comes before the work it announces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zobrix {

// Where the buffer's bytes go when it is written out.
class ConsoleDevice {
 public:
  virtual void writeOut(const std::uint8_t* data, std::size_t count) = 0;

 protected:
  ~ConsoleDevice() = default;
};

class ConsoleBuffer {
 public:
  static constexpr std::size_t kSize = 64 * 1024;

  explicit ConsoleBuffer(ConsoleDevice& device) : device_(device) {}

  void put(std::uint8_t character) {
    if (fill_ == kSize) flush();
    bytes_[fill_++] = character;
  }
  void append(const std::uint8_t* data, std::size_t count);
  // Writes out what the buffer holds.
  void flush();
  // Drops what the buffer holds, unwritten.
  void discard();
  // Whether the last byte written out ended a line (CR or LF), or nothing
  // has been written yet. After a discard nobody knows: no.
  bool atLineStart() const { return atLineStart_; }

 private:
  ConsoleDevice& device_;
  std::array<std::uint8_t, kSize> bytes_{};
  std::size_t fill_ = 0;
  bool atLineStart_ = true;
};

}  // namespace zobrix
