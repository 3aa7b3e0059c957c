// One 32-byte entry of an LBR directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/crc16.h"
#include "platform/records.h"

namespace zobrix {

constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kEntriesPerRecord = 4;
static_assert(kEntriesPerRecord * kEntrySize == kRecordSize);

enum EntryStatus : std::uint8_t {
  kEntryActive = 0x00,
  kEntryNeverUsed = 0xFF,  // any other value counts as deleted
};

// Where each field stands in the 32 bytes; words are low byte first. Older
// libraries have zeros from the CRC on.
namespace entry_field {
constexpr std::size_t kStatus = 0;
constexpr std::size_t kName = 1;
constexpr std::size_t kExtension = 9;
constexpr std::size_t kIndex = 12;
constexpr std::size_t kLength = 14;
constexpr std::size_t kCrc = 16;
constexpr std::size_t kCreatedDate = 18;
constexpr std::size_t kChangedDate = 20;
constexpr std::size_t kCreatedTime = 22;
constexpr std::size_t kChangedTime = 24;
constexpr std::size_t kPadCount = 26;
constexpr std::size_t kFiller = 27;
constexpr std::size_t kFillerLength = kEntrySize - kFiller;
}  // namespace entry_field

// The four date words of an entry, as the library holds them and as a
// writer gives them (entry_dates.h reads them as dates).
struct EntryDates {
  std::uint16_t createdDate = 0;  // CP/M day number, day 1 = 1978-01-01; 0 = none
  std::uint16_t changedDate = 0;  // the last change, the same way
  std::uint16_t createdTime = 0;  // DOS time word: hours, minutes, seconds / 2
  std::uint16_t changedTime = 0;
};

// An entry's dates are its EntryDates, the one type both the entry and a
// library's writer keep them in.
struct DirectoryEntry : EntryDates {
  std::uint8_t status = kEntryNeverUsed;
  std::array<std::uint8_t, 8> name{};
  std::array<std::uint8_t, 3> extension{};
  std::uint16_t index = 0;   // first record of the member
  std::uint16_t length = 0;  // records of the member
  std::uint16_t crc = 0;     // CRC-16 of all its records; 0 = none recorded
  std::uint8_t padCount = 0;  // bytes of the last record that are not the member's
  std::array<std::uint8_t, entry_field::kFillerLength> filler{};  // zero as writers leave it; kept as read
};

// Whether an entry's records are the directory's own: it holds records
// and begins before the directory ends, so it has nothing of its own to
// read and nothing to keep.
inline bool liesInsideDirectory(const DirectoryEntry& entry, std::uint16_t directoryRecords) {
  return entry.length > 0 && entry.index < directoryRecords;
}

// How a library's summary counts its slots, the one rule both front ends
// keep: entry 0 and each active entry before the first never-used one are
// used, every other slot is free (deleted ones among them). Fed the
// statuses of entries 1, 2, ... in order; the walk keeps the count in 16
// bits, as it keeps the slots.
class SlotCount {
 public:
  // False once the count has stopped: no later entry can change it.
  bool add(std::uint8_t status) {
    if (status == kEntryNeverUsed) counting_ = false;
    if (counting_ && status == kEntryActive) ++used_;
    return counting_;
  }
  std::uint32_t used() const { return used_; }

 private:
  std::uint32_t used_ = 1;  // entry 0, the directory's own
  bool counting_ = true;
};

inline std::uint16_t wordAt(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline void putWordAt(std::uint8_t* bytes, std::uint16_t word) {
  bytes[0] = static_cast<std::uint8_t>(word & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(word >> 8);
}

inline DirectoryEntry decodeEntry(const std::uint8_t* bytes) {
  using namespace entry_field;
  DirectoryEntry entry;
  entry.status = bytes[kStatus];
  for (std::size_t i = 0; i < entry.name.size(); ++i) entry.name[i] = bytes[kName + i];
  for (std::size_t i = 0; i < entry.extension.size(); ++i) entry.extension[i] = bytes[kExtension + i];
  entry.index = wordAt(bytes + kIndex);
  entry.length = wordAt(bytes + kLength);
  entry.crc = wordAt(bytes + kCrc);
  entry.createdDate = wordAt(bytes + kCreatedDate);
  entry.changedDate = wordAt(bytes + kChangedDate);
  entry.createdTime = wordAt(bytes + kCreatedTime);
  entry.changedTime = wordAt(bytes + kChangedTime);
  entry.padCount = bytes[kPadCount];
  for (std::size_t i = 0; i < entry.filler.size(); ++i) entry.filler[i] = bytes[kFiller + i];
  return entry;
}

// The 32 bytes that decodeEntry reads back as `entry`.
inline std::array<std::uint8_t, kEntrySize> encodeEntry(const DirectoryEntry& entry) {
  using namespace entry_field;
  std::array<std::uint8_t, kEntrySize> bytes{};
  bytes[kStatus] = entry.status;
  for (std::size_t i = 0; i < entry.name.size(); ++i) bytes[kName + i] = entry.name[i];
  for (std::size_t i = 0; i < entry.extension.size(); ++i) bytes[kExtension + i] = entry.extension[i];
  putWordAt(bytes.data() + kIndex, entry.index);
  putWordAt(bytes.data() + kLength, entry.length);
  putWordAt(bytes.data() + kCrc, entry.crc);
  putWordAt(bytes.data() + kCreatedDate, entry.createdDate);
  putWordAt(bytes.data() + kChangedDate, entry.changedDate);
  putWordAt(bytes.data() + kCreatedTime, entry.createdTime);
  putWordAt(bytes.data() + kChangedTime, entry.changedTime);
  bytes[kPadCount] = entry.padCount;
  for (std::size_t i = 0; i < entry.filler.size(); ++i) bytes[kFiller + i] = entry.filler[i];
  return bytes;
}

// The directory's CRC: CRC-16 of all its records, entry 0's own CRC field
// taken as zero.
inline std::uint16_t directoryCrc(std::span<const std::uint8_t> directory) {
  using namespace entry_field;
  static constexpr std::uint8_t kNoCrc[2] = {0, 0};
  std::uint16_t crc = codec::crc16Update(0, directory.first(kCrc));
  crc = codec::crc16Update(crc, kNoCrc);
  return codec::crc16Update(crc, directory.subspan(kCrc + sizeof kNoCrc));
}

}  // namespace zobrix
