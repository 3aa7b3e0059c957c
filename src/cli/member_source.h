// A member's bytes straight from the library file: positioned reads of
// large pieces, never past the member nor past the end of the file, with
// the CRC of every byte read kept on the way, so that the member's CRC
// costs no second read. Memory stays one piece whatever the member's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zobrix::cli {

class MemberSource {
 public:
  static constexpr std::size_t kPieceSize = 64 * 1024;

  // The member at `offset`, `length` bytes long, in a file of `fileSize`.
  MemberSource(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize);

  bool nextByte(std::uint8_t& byte) {
    if (next_ == end_ && !refill()) return false;
    byte = *next_++;
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const {
    count = static_cast<std::size_t>(end_ - next_);
    return next_;
  }
  void skipBuffered(std::size_t count) { next_ += count; }

  // Back to the member's first byte, the CRC started afresh.
  void rewind();
  // Reads what is left of the member, so that the CRC covers all of it.
  void drain();

  // The CRC-16 of the bytes read so far.
  std::uint16_t crc() const { return crc_; }
  // Whether the member's bytes cannot all be read: the file ends inside
  // it, or a read failed (readError() then holds the errno).
  bool cutShort() const { return readable_ < length_ || readError_ != 0; }
  int readError() const { return readError_; }
  // How many of the member's bytes the file lacks.
  std::uint64_t missingBytes() const { return length_ - readable_; }

 private:
  bool refill();

  int fd_;
  std::uint64_t offset_;
  std::uint64_t length_;
  std::uint64_t readable_;  // the part of the member the file holds
  std::uint64_t position_ = 0;  // bytes of the member read so far
  std::unique_ptr<std::uint8_t[]> piece_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint16_t crc_ = 0;
  int readError_ = 0;
};

}  // namespace zobrix::cli
