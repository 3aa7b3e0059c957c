// A member's bytes straight from the archive's source: positioned reads,
// never past the member nor past the end of the source, with the CRC of every byte
// read kept on the way, so that the member's CRC costs no second read.
// Reads start small and grow to kPieceSize, so that a look at a header
// reads little and a whole member goes in large pieces; memory stays one
// piece whatever the member's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cli/archive/byte_source.h"
#include "codec/codec.h"

namespace zobrix::cli {

// Whether a reader keeps the CRC-16 of what it reads: an LBR entry's
// records are judged by it; an ARC member's CRC is of its decoded bytes.
enum class ExtentCrc : std::uint8_t { kept, none };

class ExtentReader : public codec::PieceSource<ExtentReader> {
 public:
  static constexpr std::size_t kFirstRead = 512;
  static constexpr std::size_t kPieceSize = 64 * 1024;

  // The extent at `offset`, `length` bytes long, in `source`.
  ExtentReader(const ByteSource& source, std::uint64_t offset, std::uint64_t length, ExtentCrc crc = ExtentCrc::kept);

  // Back to the extent's first byte, the CRC started afresh.
  void rewind();
  // Reads what is left of the extent, so that the CRC covers all of it.
  void drain();

  // The CRC-16 of the bytes read so far (0 under ExtentCrc::none).
  std::uint16_t crc() const { return crc_; }
  // Whether the extent's bytes cannot all be read: the file ends inside
  // it, or a read failed (readError() then holds the errno).
  bool cutShort() const { return readable_ < length_ || readError_ != 0; }
  int readError() const { return readError_; }
  // How many of the extent's bytes the file lacks.
  std::uint64_t missingBytes() const { return length_ - readable_; }
  // Bytes read from the file so far, over every rewind.
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  friend class codec::PieceSource<ExtentReader>;
  bool refill();

  const ByteSource& source_;
  std::uint64_t offset_;
  std::uint64_t length_;
  std::uint64_t readable_;      // the part of the extent the file holds
  std::uint64_t position_ = 0;  // bytes of the extent read so far
  std::size_t pieceSize_;       // the buffer: no larger than the extent
  std::size_t nextRead_;        // how much the next read asks for
  std::unique_ptr<std::uint8_t[]> piece_;
  ExtentCrc summing_;  // whether crc_ is kept
  std::uint16_t crc_ = 0;
  int readError_ = 0;
  std::uint64_t bytesRead_ = 0;
};

// A Source that gives at most `limit` bytes of another.
template <class In>
class LimitedSource {
 public:
  LimitedSource(In& source, std::uint64_t limit) : source_(source), left_(limit) {}
  bool nextByte(std::uint8_t& byte) {
    if (left_ == 0 || !source_.nextByte(byte)) return false;
    --left_;
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const {
    const std::uint8_t* held = source_.buffered(count);
    if (count > left_) count = static_cast<std::size_t>(left_);
    return held;
  }
  void skipBuffered(std::size_t count) {
    source_.skipBuffered(count);
    left_ -= count;
  }
  bool exhausted() const { return left_ == 0; }

 private:
  In& source_;
  std::uint64_t left_;
};

}  // namespace zobrix::cli
