// One 32-byte entry of an LBR directory.
#pragma once

#include <array>
#include <cstdint>

namespace zobrix {

constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kEntriesPerRecord = 4;

enum EntryStatus : std::uint8_t {
  kEntryActive = 0x00,
  kEntryNeverUsed = 0xFF,  // any other value counts as deleted
};

struct DirectoryEntry {
  std::uint8_t status = kEntryNeverUsed;
  std::array<std::uint8_t, 8> name{};
  std::array<std::uint8_t, 3> extension{};
  std::uint16_t index = 0;   // first record of the member
  std::uint16_t length = 0;  // records of the member
};

inline std::uint16_t wordAt(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline DirectoryEntry decodeEntry(const std::uint8_t* bytes) {
  DirectoryEntry entry;
  entry.status = bytes[0];
  for (std::size_t i = 0; i < entry.name.size(); ++i) entry.name[i] = bytes[1 + i];
  for (std::size_t i = 0; i < entry.extension.size(); ++i) entry.extension[i] = bytes[9 + i];
  entry.index = wordAt(bytes + 12);
  entry.length = wordAt(bytes + 14);
  return entry;
}

}  // namespace zobrix
