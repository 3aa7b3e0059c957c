/*
 * Feeds a member's records through the shared buffer a chunk at a time, and ends the member
 * operation when they run out or a read brings nothing.
 */
#include "library/member_reader.h"

#include <algorithm>

namespace zobrix {

BlockStatus MemberReader::readBlock(std::uint16_t records) {
  readPosition_ = 0;
  BlockRead read = files_.randomBlockRead(fcb_, buffer_.data(), records);
  fillCount_ = static_cast<std::uint16_t>(read.records * kRecordSize);
  bytesHeld_ = read.bytes;
  switch (read.status) {
    case kReadComplete:
    case kReadPartialRecord:
      return BlockStatus::read;
    // A file that ends within the block still counts as read if it gave at least one record.
    case kReadEndOfFile:
      return read.records > 0 ? BlockStatus::read : BlockStatus::endOfFile;
    default:
      return BlockStatus::failed;
  }
}

BlockStatus MemberReader::nextChunk() {
  std::uint16_t records = std::min(recordsLeft_, kChunkRecords);
  recordsLeft_ -= records;  // whatever the read then delivers
  return readBlock(records);
}

// Reads nothing yet; the zeroed counts leave the buffer empty for the new member.
void MemberReader::startMember(const DirectoryEntry& entry) {
  fcb_.randomRecord = entry.index;
  recordsLeft_ = entry.length;
  readPosition_ = 0;
  fillCount_ = 0;
}

std::uint8_t MemberReader::refill() {
  // endMember never returns, so the byte below is taken only after a successful read.
  if (recordsLeft_ == 0) ending_.endMember();
  if (nextChunk() != BlockStatus::read) ending_.endMember();
  return buffer_[readPosition_++];
}

}  // namespace zobrix
