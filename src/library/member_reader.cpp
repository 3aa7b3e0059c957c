#include "library/member_reader.h"

#include <algorithm>

namespace zobrix {

std::uint8_t MemberReader::readBlock(std::uint16_t records) {
  readPosition = 0;
  BlockRead read = files_.randomBlockRead(fcb_, buffer_.data(), records);
  fillCount = static_cast<std::uint16_t>(read.records * kRecordSize);
  bytesHeld_ = read.bytes;
  switch (read.status) {
    case kReadComplete:
    case kReadPartialRecord:
      return 0;
    case kReadEndOfFile:
      return read.records > 0 ? 0 : 1;
    default:
      return read.status;
  }
}

std::uint8_t MemberReader::nextChunk() {
  std::uint16_t records = std::min(recordsLeft, kChunkRecords);
  recordsLeft -= records;  // whatever the read then delivers
  return readBlock(records);
}

void MemberReader::startMember(const DirectoryEntry& entry) {
  fcb_.randomRecord = entry.index;
  recordsLeft = entry.length;
  readPosition = 0;
  fillCount = 0;
}

std::uint8_t MemberReader::refill() {
  if (recordsLeft == 0) ending_.endMember();
  if (nextChunk() != 0) ending_.endMember();
  return buffer_[readPosition++];
}

}  // namespace zobrix
