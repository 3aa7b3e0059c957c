/*
 * Fetches an extent piece by piece through ByteSource::read, summing the CRC as each piece arrives
 * rather than as it is consumed. The base class hands out the held piece and calls refill when it
 * needs another.
 */
#include "cli/archive/extent_reader.h"

#include <algorithm>
#include <cerrno>

#include "codec/crc16.h"
#include "platform/io.h"

namespace zobrix::cli {

// With a source of 1000 bytes, an extent at 900 of length 256 has 100 readable bytes and 156
// missing. The offset is tested first so that the subtraction cannot wrap.
ExtentReader::ExtentReader(const ByteSource& source, std::uint64_t offset, std::uint64_t length, ExtentCrc crc)
    : source_(source),
      offset_(offset),
      length_(length),
      readable_(offset >= source.size ? 0 : std::min(length, source.size - offset)),
      pieceSize_(static_cast<std::size_t>(std::min<std::uint64_t>(readable_, kPieceSize))),
      nextRead_(kFirstRead),
      summing_(crc) {}

// readError_ and bytesRead_ survive: a failed reader stays failed, and bytes read again count
// again.
void ExtentReader::rewind() {
  position_ = 0;
  dropHeld();
  crc_ = 0;
  nextRead_ = kFirstRead;
}

void ExtentReader::drain() {
  while (refill()) dropHeld();
}

bool ExtentReader::refill() {
  if (readError_ != 0) return false;
  std::uint64_t left = readable_ - position_;
  if (left == 0) return false;
  if (!piece_) piece_.reset(new std::uint8_t[pieceSize_]);
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::min(nextRead_, pieceSize_)));
  // Requests go 512, 1024, 2048 and so on up to 64 KiB.
  nextRead_ = std::min(nextRead_ * 2, kPieceSize);
  const io::Transfer got = source_.read(piece_.get(), want, offset_ + position_);
  // The file shrank under us, or the disk failed: what is missing stays
  // missing. What came before a failure is still handed out.
  if (got.error != 0 || got.bytes == 0) readError_ = got.error != 0 ? got.error : EIO;
  if (got.bytes == 0) return false;
  position_ += got.bytes;
  bytesRead_ += got.bytes;
  hold(piece_.get(), got.bytes);
  if (summing_ == ExtentCrc::kept) crc_ = codec::crc16Update(crc_, {piece_.get(), got.bytes});
  return true;
}

}  // namespace zobrix::cli
