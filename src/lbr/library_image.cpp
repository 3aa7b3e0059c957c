/*
 * Builds a complete library in memory in two passes. The first plans: planMembers fixes the entry
 * and record count of the members, then planSize totals slots and records against the limits, and
 * either one can stop the build with a refusal. The second lays the bytes out: members' records
 * behind the directory, their entries in slots 1 onwards, blank entries in the slots left over,
 * and entry 0 last because its CRC depends on the rest of the directory.
 */
#include "lbr/library_image.h"

#include <algorithm>

#include "codec/crc16.h"

namespace zobrix {
namespace {


// Rounds up to a multiple of four: 5 slots become 8, and 0 stays 0. Working in 64 bits keeps the
// added 3 from wrapping for a 32-bit slot count near its top.
std::uint64_t wholeRecordsOfSlots(std::uint64_t slots) {
  return (slots + kEntriesPerRecord - 1) / kEntriesPerRecord * kEntriesPerRecord;
}

// A member's entry, its index still to be given, and the records it takes.
struct PlannedMember {
  // Its length, and a packed member's CRC, are also filled in only when the records are laid out.
  DirectoryEntry entry;
  std::uint64_t records = 0;
};

DirectoryEntry blankEntry(std::uint8_t status) {
  DirectoryEntry entry;
  entry.status = status;
  entry.name.fill(ascii::kSpace);
  entry.extension.fill(ascii::kSpace);
  return entry;
}

void putEntry(std::vector<std::uint8_t>& image, std::uint64_t slot, const DirectoryEntry& entry) {
  const std::array<std::uint8_t, kEntrySize> bytes = encodeEntry(entry);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(slot * kEntrySize));
}

// The entry and records of each member; false, with the refusal in
// `image`, at the first member that cannot be written.
bool planMembers(std::span<const ImageMember> members, std::vector<PlannedMember>& planned, LibraryImage& image) {
  planned.resize(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ImageMember& member = members[i];
    PlannedMember& plan = planned[i];
    switch (member.kind) {
      case ImageMember::Kind::packed: {
        const MemberName name = memberName(member.name);
        if (!name.fits()) {
          image.refusal = ImageRefusal::badName;
          image.member = i;
          image.name = name;
          return false;
        }
        plan.entry = member.entry;
        plan.entry.name = name.name;
        plan.entry.extension = name.extension;
        plan.entry.filler = {};
        plan.records = recordsHolding(member.bytes.size());
        // 300 bytes take 3 records of 128, so 84 bytes are padding; an empty member gets 0 records
        // and 0 padding.
        plan.entry.padCount = static_cast<std::uint8_t>(plan.records * kRecordSize - member.bytes.size());
        break;
      }
      case ImageMember::Kind::copied:
        // The entry's length decides how far the next member is moved along, so bytes of another
        // size would run into it or leave a gap.
        if (member.bytes.size() != std::uint64_t{member.entry.length} * kRecordSize) {
          image.refusal = ImageRefusal::recordsMismatch;
          image.member = i;
          return false;
        }
        plan.entry = member.entry;
        plan.records = member.entry.length;
        break;
    }
    // Set for both kinds: an ImageMember's entry starts out as never used, and a copied one may
    // carry any status.
    plan.entry.status = kEntryActive;
  }
  return true;
}

// The slots and records of the library; false, with the refusal in
// `image`, when they are more than it may have.
bool planSize(const std::vector<PlannedMember>& planned, const ImageLayout& layout, LibraryImage& image) {
  const std::uint64_t needed = planned.size() + 1;
  const std::uint64_t asked = wholeRecordsOfSlots(layout.slots);
  // Slots and records are stored before the limits are tested, so a size refusal still tells the
  // caller what the library would have taken.
  image.slots = imageSlots(planned.size(), layout.slots);
  std::uint64_t records = image.slots / kEntriesPerRecord;
  for (const PlannedMember& plan : planned) records += plan.records;
  image.records = records;
  // This needs its own test because imageSlots silently grows the directory past what was asked.
  // Asking for 5 slots gives 8, so 7 members pass beside entry 0 and an eighth is refused.
  if (layout.slots != 0 && needed > asked) {
    image.refusal = ImageRefusal::tooManyMembers;
  } else if (image.slots / kEntriesPerRecord > kMaxDirectoryRecords) {
    image.refusal = ImageRefusal::tooManySlots;
  } else if (records > kMaxLibraryRecords) {
    image.refusal = ImageRefusal::tooManyRecords;
  }
  return image.refusal == ImageRefusal::none;
}

}  // namespace

ImageMember packedMember(std::string_view name, std::span<const std::uint8_t> bytes, const EntryDates& dates) {
  ImageMember member;
  member.kind = ImageMember::Kind::packed;
  member.name = name;
  member.bytes = bytes;
  // Assigns only the EntryDates base of the entry; its other fields keep their defaults until
  // planning.
  static_cast<EntryDates&>(member.entry) = dates;
  return member;
}

ImageMember copiedMember(const DirectoryEntry& entry, std::span<const std::uint8_t> records) {
  ImageMember member;
  member.kind = ImageMember::Kind::copied;
  member.entry = entry;
  member.bytes = records;
  return member;
}

std::uint64_t imageSlots(std::uint64_t members, std::uint32_t askedSlots) {
  // The added 1 is entry 0: 4 members need 5 slots and so get 8.
  return std::max(wholeRecordsOfSlots(members + 1), wholeRecordsOfSlots(askedSlots));
}

LibraryImage buildLibraryImage(std::span<const ImageMember> members, const ImageLayout& layout) {
  LibraryImage image;
  std::vector<PlannedMember> planned;
  // planSize must run second, as it adds up the record counts planMembers worked out; the short
  // circuit skips it after a refusal.
  if (!planMembers(members, planned, image) || !planSize(planned, layout, image)) return image;

  std::vector<std::uint8_t>& bytes = image.bytes;
  bytes.assign(static_cast<std::size_t>(image.records * kRecordSize), 0);
  const std::uint64_t directoryRecords = image.slots / kEntriesPerRecord;
  std::uint64_t next = directoryRecords;
  for (std::size_t i = 0; i < members.size(); ++i) {
    PlannedMember& plan = planned[i];
    // A pointer, not an iterator: an empty last member starts at the end.
    std::uint8_t* const at = bytes.data() + next * kRecordSize;
    const std::size_t recordBytes = static_cast<std::size_t>(plan.records * kRecordSize);
    std::copy(members[i].bytes.begin(), members[i].bytes.end(), at);
    if (members[i].kind == ImageMember::Kind::packed) {
      // Padding goes in before the CRC is taken, because the CRC covers whole records. A copied
      // member skips both steps and keeps the CRC in its entry.
      std::fill(at + members[i].bytes.size(), at + recordBytes, kImagePadding);
      plan.entry.crc = codec::crc16(std::span<const std::uint8_t>(at, recordBytes));
    }
    // The narrowing loses nothing: planSize has held the total to 0xFFFF records, and next does
    // not pass that total, even for an empty member at the end.
    plan.entry.index = static_cast<std::uint16_t>(next);
    plan.entry.length = static_cast<std::uint16_t>(plan.records);
    putEntry(bytes, i + 1, plan.entry);
    next += plan.records;
  }
  for (std::uint64_t slot = members.size() + 1; slot < image.slots; ++slot)
    putEntry(bytes, slot, blankEntry(kEntryNeverUsed));

  DirectoryEntry own = blankEntry(kEntryActive);
  own.length = static_cast<std::uint16_t>(directoryRecords);
  static_cast<EntryDates&>(own) = layout.libraryDates;
  putEntry(bytes, 0, own);  // the directory's CRC covers the rest of entry 0
  // By now the directory's slots must all be written, since the CRC is read from the image itself.
  // The second putEntry changes only the CRC field.
  own.crc = directoryCrc(std::span<const std::uint8_t>(bytes.data(), directoryRecords * kRecordSize));
  putEntry(bytes, 0, own);
  return image;
}

}  // namespace zobrix
