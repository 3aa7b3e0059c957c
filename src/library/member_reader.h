// The MemberReader: every read of the library goes through readBlock into
// the InputBuffer; a member is handed out byte by byte or a fill at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lbr/directory_entry.h"
#include "library/member_ending.h"
#include "platform/file_services.h"

namespace zobrix {

constexpr std::uint16_t kChunkRecords = 108;
constexpr std::size_t kBufferSize = kChunkRecords * kRecordSize;  // 13,824 bytes

// One buffer takes every read of the library: the command tail, the
// directory image and member data in turn. The program owns no other
// large buffer but the OutputBuffer, so the directory is read back after
// each member operation instead of being kept apart.
using InputBuffer = std::array<std::uint8_t, kBufferSize>;

// What a block read gave.
enum class BlockStatus : std::uint8_t {
  read,       // at least one record arrived
  endOfFile,  // the file had ended before the first record
  failed,     // the read failed (no room for the transfer)
};

class MemberReader {
 public:
  MemberReader(FileServices& files, Fcb& fcb, InputBuffer& buffer, MemberEnding& ending)
      : files_(files), fcb_(fcb), buffer_(buffer), ending_(ending) {}

  // Reads records at the FCB's random record into the InputBuffer, from
  // its first byte on.
  BlockStatus readBlock(std::uint16_t records);
  // The member's next records, at most a buffer full.
  BlockStatus nextChunk();
  void startMember(const DirectoryEntry& entry);

  std::uint8_t getByte() {
    if (readPosition_ < fillCount_) return buffer_[readPosition_++];
    return refill();
  }
  std::uint16_t getWord() {
    std::uint8_t low = getByte();
    return static_cast<std::uint16_t>(low | getByte() << 8);
  }
  // The bytes of the current fill not yet handed out, for a reader that
  // takes several at once (skipBuffered); never reads.
  const std::uint8_t* buffered(std::size_t& count) const {
    count = static_cast<std::size_t>(fillCount_ - readPosition_);
    return buffer_.data() + readPosition_;
  }
  void skipBuffered(std::size_t count) { readPosition_ = static_cast<std::uint16_t>(readPosition_ + count); }
  // Hands the last one or two bytes of the current fill out again.
  void stepBack(std::uint16_t bytes) { readPosition_ -= bytes; }

  const InputBuffer& buffer() const { return buffer_; }
  // The bytes of the last read that the file really held.
  std::size_t bytesHeld() const { return bytesHeld_; }

  std::uint16_t readPosition() const { return readPosition_; }
  std::uint16_t fillCount() const { return fillCount_; }
  std::uint16_t recordsLeft() const { return recordsLeft_; }

 private:
  std::uint8_t refill();

  FileServices& files_;
  Fcb& fcb_;
  InputBuffer& buffer_;
  MemberEnding& ending_;
  std::size_t bytesHeld_ = 0;
  std::uint16_t readPosition_ = 0;  // next byte to hand out
  std::uint16_t fillCount_ = 0;     // bytes in the current fill
  std::uint16_t recordsLeft_ = 0;   // the member's records not yet asked for
};

}  // namespace zobrix
