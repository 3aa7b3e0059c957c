#include "cli/archive/extent_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "codec/crc16.h"

namespace zobrix::cli {

bool readExactly(int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    ssize_t got = pread(fd, bytes, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

ExtentReader::ExtentReader(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize,
                           ExtentCrc crc)
    : fd_(fd),
      offset_(offset),
      length_(length),
      readable_(offset >= fileSize ? 0 : std::min(length, fileSize - offset)),
      pieceSize_(static_cast<std::size_t>(std::min<std::uint64_t>(readable_, kPieceSize))),
      nextRead_(kFirstRead),
      summing_(crc) {}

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
  nextRead_ = std::min(nextRead_ * 2, kPieceSize);
  ssize_t got;
  do {
    got = pread(fd_, piece_.get(), want, static_cast<off_t>(offset_ + position_));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // The file shrank under us, or the disk failed: what is missing stays missing.
    readError_ = got < 0 ? errno : EIO;
    return false;
  }
  position_ += static_cast<std::uint64_t>(got);
  bytesRead_ += static_cast<std::uint64_t>(got);
  hold(piece_.get(), static_cast<std::size_t>(got));
  if (summing_ == ExtentCrc::kept) crc_ = codec::crc16Update(crc_, {piece_.get(), static_cast<std::size_t>(got)});
  return true;
}

}  // namespace zobrix::cli
