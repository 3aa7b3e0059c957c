// Builds LBR library images in memory, so that a test states its library in a
// few lines:
//
//   Bytes lib = LbrWriter()
//                   .member("README.TXT", crlfText({"hello"}))
//                   .deleted("OLD.DOC", toBytes("gone"))
//                   .member("NOTES.TQT", squeeze(text, "NOTES.TXT"))
//                   .build();
//
// Member data follows the directory in the order the members were added.
// Hostile libraries are made with entry(), appendRecords(), entry0Length()
// and truncateTo().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

inline constexpr std::size_t kLbrRecordSize = 128;
inline constexpr std::size_t kLbrEntrySize = 32;
inline constexpr std::size_t kLbrEntriesPerRecord = kLbrRecordSize / kLbrEntrySize;

inline constexpr uint8_t kLbrActive = 0x00;
inline constexpr uint8_t kLbrDeleted = 0xFE;
inline constexpr uint8_t kLbrUnused = 0xFF;

// CP/M's end-of-text byte, the usual filler of a text's last record.
inline constexpr uint8_t kCpmEof = 0x1A;

// One 32-byte directory entry, every field as raw bytes.
struct LbrEntry {
  uint8_t status = kLbrActive;
  std::array<uint8_t, 8> name{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::array<uint8_t, 3> extension{' ', ' ', ' '};
  uint16_t index = 0;   // first record of the member
  uint16_t length = 0;  // size in records
  // Bytes 16-31: check value (16-17), dates and times, pad count (26).
  // Zero unless a test or the writer's check values set them.
  std::array<uint8_t, 16> rest{};

  // "NAME.EXT" split at its first '.', each part blank-padded. Case and bytes
  // are kept as given (bytes >= 0x80 and control bytes included); a part
  // longer than its field throws std::invalid_argument.
  static LbrEntry named(std::string_view fileName, uint16_t index = 0, uint16_t length = 0,
                        uint8_t status = kLbrActive);
  // The name and extension fields exactly as given, each blank-padded (a
  // longer part throws), for names no "NAME.EXT" can spell: dots, zero
  // bytes, blanks inside.
  static LbrEntry fields(std::string_view name, std::string_view extension, uint16_t index = 0,
                         uint16_t length = 0, uint8_t status = kLbrActive);
  // The same from the 11 bytes of both fields (blank-padded when shorter).
  static LbrEntry fields(std::string_view eleven, uint16_t index = 0, uint16_t length = 0,
                         uint8_t status = kLbrActive);

  // The 32 bytes as they stand in the directory, numbers low byte first.
  Bytes encode() const;
};

// The bytes padded with `pad` to whole records, as a library holds them,
// and how many records that is.
Bytes paddedToRecords(Bytes data, uint8_t pad = kCpmEof);
std::size_t recordCount(std::size_t bytes);

// The library format's check value: CRC-16 with polynomial 0x1021, initial
// value 0, bits taken most significant first (the XMODEM CRC).
uint16_t lbrCrc(const Bytes& bytes);

class LbrWriter {
 public:
  // By default the writer fills in the check values, as library tools do:
  // each member() and deleted() entry gets the CRC of its records, entry 0
  // the CRC of the whole directory taken with that field zero. Off leaves
  // them zero (entries from entry() are always written as given).
  LbrWriter& checkValues(bool on);

  // Directory size in records. Default: the fewest records that hold entry 0
  // and every entry added, at least 1. Fixed once appendRecords() has handed
  // out a record index; adding more entries than fit then throws.
  LbrWriter& directoryRecords(uint16_t records);

  // Entry 0's length field, when it is to differ from the real directory size.
  LbrWriter& entry0Length(uint16_t length);
  // Entry 0's status, name, extension, index and further fields; its length
  // field stays the directory size unless entry0Length() says otherwise.
  LbrWriter& entry0(const LbrEntry& fields);

  // An active member: data padded with pad to whole records and laid out
  // after the directory; index and length computed.
  LbrWriter& member(std::string_view fileName, const Bytes& data, uint8_t pad = kCpmEof);
  // The same with the deleted mark 0xFE.
  LbrWriter& deleted(std::string_view fileName, const Bytes& data, uint8_t pad = kCpmEof);
  // An entry written exactly as given; what its index and length point at is
  // the test's business (see appendRecords).
  LbrWriter& entry(const LbrEntry& raw);

  // Lays data out after what is already there, padded with pad to whole
  // records, and returns the index of its first record, for raw entries.
  uint16_t appendRecords(const Bytes& data, uint8_t pad = kCpmEof);

  // Cuts the built file to at most this many bytes (a library that ends early).
  LbrWriter& truncateTo(std::size_t bytes);

  // The directory size build() will use.
  uint16_t directoryRecordCount() const;

  // The whole file: directory (remaining slots never used: status 0xFF,
  // blank name and extension, zeros elsewhere), then the member records.
  Bytes build() const;

 private:
  struct Slot {
    LbrEntry entry;
    std::optional<std::size_t> dataRecord;  // record offset within the data area, for member()
  };

  LbrWriter& addMember(uint8_t status, std::string_view fileName, const Bytes& data, uint8_t pad);
  std::size_t appendPadded(const Bytes& data, uint8_t pad);
  void checkCapacity(std::size_t slots) const;

  std::vector<Slot> slots_;
  Bytes data_;  // member records, a whole number of records
  std::optional<uint16_t> directoryRecords_;
  std::optional<uint16_t> entry0Length_;
  LbrEntry entry0_;
  std::optional<std::size_t> truncateTo_;
  bool checkValues_ = true;
  bool recordsHandedOut_ = false;  // appendRecords() has given out an absolute index
};

}  // namespace zobrix::testing
