/*
 * Collects directory entries and member data apart and joins them only in build. Data is padded to
 * whole records as it arrives, and a member's slot remembers its place relative to the start of
 * the data, because the directory may still grow. build settles the directory's size, turns those
 * places into absolute record numbers, adds the CRCs and appends the data. Calling appendRecords
 * fixes the directory's size early, since it hands out an absolute number; from then on further
 * entries must fit.
 */
#include "support/lbr_writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace zobrix::testing {

namespace {

void putWord(Bytes& out, std::size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Throws rather than cutting a long part short, which would quietly give a test another name;
// whole serves only the message.
template <std::size_t N>
void copyPadded(std::array<uint8_t, N>& field, std::string_view part, std::string_view whole) {
  if (part.size() > N) {
    throw std::invalid_argument("library entry name too long for its field: \"" + std::string(whole) +
                                "\"");
  }
  field.fill(' ');
  std::copy(part.begin(), part.end(), field.begin());
}

// Entries store record numbers in 16 bits, so a larger count throws instead of wrapping.
uint16_t recordNumber(std::size_t records) {
  if (records > std::numeric_limits<uint16_t>::max()) {
    throw std::length_error("library larger than 65535 records");
  }
  return static_cast<uint16_t>(records);
}

constexpr std::size_t kCrcField = 16;  // offset of the check value within an entry

void putCrc(uint8_t* entry, uint16_t crc) {
  entry[kCrcField] = static_cast<uint8_t>(crc & 0xFF);
  entry[kCrcField + 1] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace

// CRC-16 with polynomial 0x1021, starting from 0, high bit first. For the single byte 0x01, seven
// shifts bring 0x0100 to 0x8000, and the eighth pushes the bit out and leaves 0x1021. No bytes
// give 0.
uint16_t lbrCrc(const Bytes& bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) {
    crc = static_cast<uint16_t>(crc ^ (b << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

LbrEntry LbrEntry::named(std::string_view fileName, uint16_t index, uint16_t length, uint8_t status) {
  LbrEntry e;
  e.status = status;
  // The first dot splits the name, so "A.B.C" has the extension "B.C", while "A.TAR.GZ" throws
  // because "TAR.GZ" exceeds three bytes.
  const std::size_t dot = fileName.find('.');
  copyPadded(e.name, fileName.substr(0, dot), fileName);
  copyPadded(e.extension, dot == std::string_view::npos ? std::string_view{} : fileName.substr(dot + 1),
             fileName);
  e.index = index;
  e.length = length;
  return e;
}

// Takes the bytes as given, dots included, for names that named() would split or pad. Shorter
// parts leave the remaining bytes as a new LbrEntry has them.
LbrEntry LbrEntry::fields(std::string_view name, std::string_view extension, uint16_t index, uint16_t length,
                          uint8_t status) {
  if (name.size() > 8 || extension.size() > 3) throw std::invalid_argument("an entry's name is 8 bytes, its extension 3");
  LbrEntry e;
  e.status = status;
  std::copy(name.begin(), name.end(), e.name.begin());
  std::copy(extension.begin(), extension.end(), e.extension.begin());
  e.index = index;
  e.length = length;
  return e;
}

LbrEntry LbrEntry::fields(std::string_view eleven, uint16_t index, uint16_t length, uint8_t status) {
  if (eleven.size() > 11) throw std::invalid_argument("an entry's name fields are 11 bytes");
  // substr(8) would throw on fewer than 8 bytes, hence the size test.
  return fields(eleven.substr(0, std::min<std::size_t>(eleven.size(), 8)), eleven.size() > 8 ? eleven.substr(8) : "",
                index, length, status);
}

Bytes paddedToRecords(Bytes data, uint8_t pad) {
  data.resize(recordCount(data.size()) * kLbrRecordSize, pad);
  return data;
}

// Rounds up: 0 bytes need no record, 128 need one and 129 need two.
std::size_t recordCount(std::size_t bytes) { return (bytes + kLbrRecordSize - 1) / kLbrRecordSize; }

Bytes LbrEntry::encode() const {
  Bytes out(kLbrEntrySize, 0);
  out[0] = status;
  std::copy(name.begin(), name.end(), out.begin() + 1);
  std::copy(extension.begin(), extension.end(), out.begin() + 9);
  putWord(out, 12, index);
  putWord(out, 14, length);
  std::copy(rest.begin(), rest.end(), out.begin() + 16);
  return out;
}

LbrWriter& LbrWriter::directoryRecords(uint16_t records) {
  if (records == 0) throw std::invalid_argument("a directory holds at least entry 0: one record");
  if (recordsHandedOut_ && *directoryRecords_ != records) {
    throw std::logic_error("directoryRecords() after appendRecords() would move records already handed out");
  }
  // Stored before the check, because checkCapacity measures against this value.
  directoryRecords_ = records;
  checkCapacity(slots_.size());
  return *this;
}

LbrWriter& LbrWriter::checkValues(bool on) {
  checkValues_ = on;
  return *this;
}

// Changes only the number written in entry 0; the directory keeps its real size, so the two can
// disagree on purpose.
LbrWriter& LbrWriter::entry0Length(uint16_t length) {
  entry0Length_ = length;
  return *this;
}

// The length in these fields is not used: build puts in entry0Length or the real directory size.
LbrWriter& LbrWriter::entry0(const LbrEntry& fields) {
  entry0_ = fields;
  return *this;
}

LbrWriter& LbrWriter::member(std::string_view fileName, const Bytes& data, uint8_t pad) {
  return addMember(kLbrActive, fileName, data, pad);
}

LbrWriter& LbrWriter::deleted(std::string_view fileName, const Bytes& data, uint8_t pad) {
  return addMember(kLbrDeleted, fileName, data, pad);
}

// Having no data of its own, this slot keeps its index, length and remaining bytes exactly as
// given, and build computes no CRC for it.
LbrWriter& LbrWriter::entry(const LbrEntry& raw) {
  checkCapacity(slots_.size() + 1);
  slots_.push_back({raw, std::nullopt});
  return *this;
}

uint16_t LbrWriter::appendRecords(const Bytes& data, uint8_t pad) {
  // From here on the caller holds an absolute record number, so the
  // directory may no longer grow under it.
  if (!directoryRecords_) directoryRecords_ = directoryRecordCount();
  recordsHandedOut_ = true;
  const std::size_t first = appendPadded(data, pad);
  // With no entries yet, the directory is fixed at one record, so 200 bytes land at record 1 and
  // the next call returns 3.
  return recordNumber(*directoryRecords_ + first);
}

LbrWriter& LbrWriter::truncateTo(std::size_t bytes) {
  truncateTo_ = bytes;
  return *this;
}

uint16_t LbrWriter::directoryRecordCount() const {
  if (directoryRecords_) return *directoryRecords_;
  const std::size_t entries = slots_.size() + 1;  // entry 0 describes the directory itself
  // Four entries fill a record: three members and entry 0 need one, a fourth member needs a
  // second.
  return recordNumber((entries + kLbrEntriesPerRecord - 1) / kLbrEntriesPerRecord);
}

Bytes LbrWriter::build() const {
  const uint16_t dirRecords = directoryRecordCount();
  checkCapacity(slots_.size());

  LbrEntry unused;
  unused.status = kLbrUnused;
  Bytes out;
  out.reserve(dirRecords * kLbrRecordSize + data_.size());
  for (std::size_t i = 0; i < dirRecords * kLbrEntriesPerRecord; ++i) {
    LbrEntry e = unused;
    std::optional<uint16_t> crc;
    if (i == 0) {
      e = entry0_;
      e.length = entry0Length_.value_or(dirRecords);
    } else if (i <= slots_.size()) {
      const Slot& slot = slots_[i - 1];
      e = slot.entry;
      if (slot.dataRecord) {
        // Only now is the directory's size final, so the relative place can become an absolute
        // record number.
        e.index = recordNumber(dirRecords + *slot.dataRecord);
        const auto first = data_.begin() + static_cast<std::ptrdiff_t>(*slot.dataRecord * kLbrRecordSize);
        // Covers the padding too, since the length counts whole records.
        crc = lbrCrc(Bytes(first, first + static_cast<std::ptrdiff_t>(e.length * kLbrRecordSize)));
      }
    }
    Bytes encoded = e.encode();
    if (checkValues_ && crc) putCrc(encoded.data(), *crc);
    out.insert(out.end(), encoded.begin(), encoded.end());
  }
  if (checkValues_) {
    // Entry 0's own field counts as zero in the directory's check value.
    putCrc(out.data(), 0);
    // At this point out holds the directory alone; after the data is appended the CRC would cover
    // that as well.
    putCrc(out.data(), lbrCrc(out));
  }
  // Called only for its exception, when directory and data together pass 65535 records.
  recordNumber(dirRecords + data_.size() / kLbrRecordSize);
  out.insert(out.end(), data_.begin(), data_.end());
  // Comes last, so the CRCs still describe the full library; a size beyond the end changes
  // nothing.
  if (truncateTo_ && *truncateTo_ < out.size()) out.resize(*truncateTo_);
  return out;
}

LbrWriter& LbrWriter::addMember(uint8_t status, std::string_view fileName, const Bytes& data, uint8_t pad) {
  // This check and the name's length check come before any data is stored, so neither failure
  // leaves records without an entry.
  checkCapacity(slots_.size() + 1);
  LbrEntry e = LbrEntry::named(fileName, 0, 0, status);
  const std::size_t first = appendPadded(data, pad);
  e.length = recordNumber(data_.size() / kLbrRecordSize - first);
  slots_.push_back({e, first});
  return *this;
}

std::size_t LbrWriter::appendPadded(const Bytes& data, uint8_t pad) {
  const std::size_t first = data_.size() / kLbrRecordSize;
  data_.insert(data_.end(), data.begin(), data.end());
  // data_ held whole records before, so rounding the total pads just the new data. Empty data adds
  // no record, and first is then where the next data will go.
  data_.resize(recordCount(data_.size()) * kLbrRecordSize, pad);
  return first;
}

void LbrWriter::checkCapacity(std::size_t slots) const {
  // Without a fixed size the directory simply grows. The extra 1 is entry 0, so one record has
  // room for three slots.
  if (directoryRecords_ && slots + 1 > *directoryRecords_ * kLbrEntriesPerRecord) {
    throw std::logic_error("library directory of " + std::to_string(*directoryRecords_) +
                           " records has no room for " + std::to_string(slots) + " entries after entry 0");
  }
}

}  // namespace zobrix::testing
