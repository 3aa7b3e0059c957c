// The MemberReader: every read of the library goes through readBlock into
// the InputBuffer; a member is handed out byte by byte or a fill at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "library/directory_entry.h"
#include "library/member_ending.h"
#include "platform/file_services.h"

namespace zobrix {

constexpr std::uint16_t kChunkRecords = 108;
constexpr std::size_t kBufferSize = kChunkRecords * kRecordSize;  // 13,824 bytes

using InputBuffer = std::array<std::uint8_t, kBufferSize>;

class MemberReader {
 public:
  MemberReader(FileServices& files, Fcb& fcb, InputBuffer& buffer, MemberEnding& ending)
      : files_(files), fcb_(fcb), buffer_(buffer), ending_(ending) {}

  // Reads records at the FCB's random record into the InputBuffer:
  // 0 when at least one record arrived, 1 when the file had ended, another
  // value when the read failed.
  std::uint8_t readBlock(std::uint16_t records);
  // The member's next records, at most a buffer full.
  std::uint8_t nextChunk();
  void startMember(const DirectoryEntry& entry);

  std::uint8_t getByte() {
    if (readPosition < fillCount) return buffer_[readPosition++];
    return refill();
  }
  std::uint16_t getWord() {
    std::uint8_t low = getByte();
    return static_cast<std::uint16_t>(low | getByte() << 8);
  }
  // The bytes of the current fill not yet handed out, for a reader that
  // takes several at once (skipBuffered); never reads.
  const std::uint8_t* buffered(std::size_t& count) const {
    count = static_cast<std::size_t>(fillCount - readPosition);
    return buffer_.data() + readPosition;
  }
  void skipBuffered(std::size_t count) { readPosition = static_cast<std::uint16_t>(readPosition + count); }
  // Hands the last one or two bytes of the current fill out again.
  void stepBack(std::uint16_t bytes) { readPosition -= bytes; }

  const InputBuffer& buffer() const { return buffer_; }
  // The bytes of the last read that the file really held.
  std::size_t bytesHeld() const { return bytesHeld_; }

  std::uint16_t readPosition = 0;  // next byte to hand out
  std::uint16_t fillCount = 0;     // bytes in the current fill
  std::uint16_t recordsLeft = 0;   // the member's records not yet asked for

 private:
  std::uint8_t refill();

  FileServices& files_;
  Fcb& fcb_;
  InputBuffer& buffer_;
  MemberEnding& ending_;
  std::size_t bytesHeld_ = 0;
};

}  // namespace zobrix
