/*
 * Judges a library image by walking it once, front to back. isWrittenLibrary checks entry 0 and
 * the directory's CRC, follows the active slots while tracking the record where the next member
 * must start, and then demands that the remaining slots be blank. Members are handed over only
 * when everything holds. The CRC calculation itself is the writer's lbrCrc, so a change there
 * affects both sides.
 */
#include "support/lbr_reader.h"

#include <algorithm>

#include "support/lbr_writer.h"

namespace zobrix::testing {

namespace {

constexpr std::size_t kCrcAt = 16;  // an entry's CRC field
constexpr std::int64_t kSecondsADay = 86400;
constexpr std::int64_t kDaysTo1977_12_31 = 2921;  // from 1970-01-01: CP/M's day 0

// Low byte first: 0x34 0x12 gives 0x1234. Neither this nor slice checks bounds, so callers
// establish the size beforehand.
std::uint16_t word(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

LbrReadEntry LbrReadEntry::at(const Bytes& library, std::size_t slot) {
  const std::size_t e = slot * kLbrEntrySize;
  LbrReadEntry entry;
  entry.raw = slice(library, e, kLbrEntrySize);
  entry.status = library[e];
  entry.fields = bytesToString(slice(library, e + 1, 11));
  entry.index = word(library, e + 12);
  entry.length = word(library, e + 14);
  entry.crc = word(library, e + 16);
  entry.createdDate = word(library, e + 18);
  entry.changedDate = word(library, e + 20);
  entry.createdTime = word(library, e + 22);
  entry.changedTime = word(library, e + 24);
  entry.pad = library[e + 26];
  entry.filler = slice(library, e + 27, 5);
  return entry;
}

// substr(8) throws on fewer than 8 bytes, so the entry must have been filled, as at() does.
std::string LbrReadEntry::name() const {
  const std::string name = trimmed(fields.substr(0, 8));
  const std::string extension = trimmed(fields.substr(8));
  return extension.empty() ? name : name + "." + extension;
}

bool LbrReadMember::crcHolds() const { return entry.crc == lbrCrc(records); }

// Relies on bytes already being cut by the pad count. A 300-byte member fills 3 records, 384
// bytes, with a pad count of 84, so bytes 300 to 383 are checked.
bool LbrReadMember::paddedWithEndOfText() const {
  if (entry.pad >= kLbrRecordSize || (entry.length == 0 && entry.pad != 0)) return false;
  return std::all_of(records.begin() + static_cast<std::ptrdiff_t>(bytes.size()), records.end(),
                     [](std::uint8_t byte) { return byte == kCpmEof; });
}

::testing::AssertionResult isWrittenLibrary(const Bytes& library, std::vector<LbrReadMember>* members) {
  using ::testing::AssertionFailure;
  // Once this passes there is at least one whole record, enough to read entry 0.
  if (library.empty() || library.size() % kLbrRecordSize != 0)
    return AssertionFailure() << "not whole records: " << library.size() << " bytes";
  const LbrReadEntry own = LbrReadEntry::at(library, 0);
  const std::size_t directoryBytes = std::size_t{own.length} * kLbrRecordSize;
  // The limit on directoryBytes also keeps the later slot reads and the directory slice inside the
  // image.
  if (own.status != kLbrActive || own.fields != std::string(11, ' ') || own.index != 0 || own.length == 0 ||
      directoryBytes > library.size() || own.pad != 0 || own.filler != Bytes(5, 0))
    return AssertionFailure() << "entry 0 is not the directory's: " << escaped(own.raw);
  Bytes directory = slice(library, 0, directoryBytes);
  // Done on a copy, because the CRC was taken while its own field was zero.
  directory[kCrcAt] = directory[kCrcAt + 1] = 0;
  if (own.crc != lbrCrc(directory))
    return AssertionFailure() << "directory CRC " << own.crc << ", its records give " << lbrCrc(directory);

  const std::size_t slots = directoryBytes / kLbrEntrySize;
  std::vector<LbrReadMember> found;
  std::size_t slot = 1;
  std::size_t next = own.length;  // the record the next member must start at
  for (; slot < slots && LbrReadEntry::at(library, slot).status == kLbrActive; ++slot) {
    LbrReadMember member;
    member.slot = slot;
    member.entry = LbrReadEntry::at(library, slot);
    const LbrReadEntry& entry = member.entry;
    // Demanding the exact record rules out gaps and overlaps alike. After a one-record directory,
    // members of 3 and 2 records must start at 1 and 4, and the file must end at record 6. An
    // empty member still needs the current position but does not move it.
    if (entry.index != next)
      return AssertionFailure() << "slot " << slot << " starts at record " << entry.index << ", not " << next;
    if ((std::size_t{entry.index} + entry.length) * kLbrRecordSize > library.size())
      return AssertionFailure() << "slot " << slot << " runs past the end";
    member.records = slice(library, std::size_t{entry.index} * kLbrRecordSize, std::size_t{entry.length} * kLbrRecordSize);
    // A pad count of 128 or more can't lie within one last record, so nothing is cut then.
    const bool padded = entry.length > 0 && entry.pad < kLbrRecordSize;
    member.bytes = slice(member.records, 0, member.records.size() - (padded ? entry.pad : 0));
    next += entry.length;
    found.push_back(std::move(member));
  }
  if (next * kLbrRecordSize != library.size())
    return AssertionFailure() << "the members end at record " << next << " of " << library.size() / kLbrRecordSize;
  const Bytes unused = concat({{kLbrUnused}, Bytes(11, ' '), Bytes(20, 0)});
  // The first loop stopped at the first slot that was not active, so a deleted entry, or an active
  // one after a gap, fails here.
  for (; slot < slots; ++slot) {
    const LbrReadEntry entry = LbrReadEntry::at(library, slot);
    if (entry.raw != unused) return AssertionFailure() << "slot " << slot << " is not unused: " << escaped(entry.raw);
  }
  if (members != nullptr) *members = std::move(found);
  return ::testing::AssertionSuccess();
}

LbrDateWords lbrDateWords(std::int64_t secondsSince1970, std::int64_t offsetSeconds) {
  const std::int64_t local = secondsSince1970 + offsetSeconds;
  // Division truncates toward zero, so negative times are shifted first to round down: -1 gives
  // day -1 and second 86399, not day 0 and a negative second.
  const std::int64_t days = local >= 0 ? local / kSecondsADay : (local - kSecondsADay + 1) / kSecondsADay;
  const std::int64_t seconds = local - days * kSecondsADay;
  LbrDateWords words;
  words.day = static_cast<std::uint16_t>(days - kDaysTo1977_12_31);
  // Hours start at bit 11 and minutes at bit 5, with seconds halved to fit five bits: 13:45:31
  // gives 0x6DAF, which reads back as 13:45:30.
  words.time = static_cast<std::uint16_t>(seconds / 3600 << 11 | seconds / 60 % 60 << 5 | seconds % 60 / 2);
  return words;
}

}  // namespace zobrix::testing
