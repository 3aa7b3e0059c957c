// The library image writer: the bytes of a whole LBR library from a list of
// members, for a mode that makes or changes libraries. It reads and writes
// no file; the caller hands it the members' bytes and writes what it gives.
//
// What it writes:
//  * entry 0, the directory's own: status 0, 11 blanks, index 0, the
//    directory's length in records, the directory's CRC (taken with that
//    CRC field as zero), the library's dates as the caller gives them, pad
//    count and filler zero;
//  * one entry per member, in the caller's order, the members' records
//    packed after the directory in that order: a member given as its bytes
//    gets its name upper-cased and blank-padded, the CRC-16 of all its
//    records (padding included), the caller's dates, and its last record
//    filled with 0x1A, the pad count saying how many bytes of it are
//    filling (0 when the bytes fill whole records; an empty member takes
//    no record and stands at the next one). A member copied from an old
//    library keeps its entry exactly (name, CRC, dates, pad count, filler:
//    even a CRC its records do not match is kept, since a copy must not
//    "repair" anything) and only its index changes;
//  * every other slot unused: status 0xFF, 11 blanks, zeros, as library
//    tools leave them.
// The directory has as few records as entry 0 and the members need (4
// slots a record), or the slots the caller asks for, rounded up to whole
// records.
//
// A library that cannot be written is refused before any byte is made,
// with the first rule it breaks, in this order: a packed member's name, a
// copied member's records, the slots asked for, the directory's size, the
// library's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lbr/directory_entry.h"
#include "platform/ascii.h"
#include "lbr/member_name.h"

namespace zobrix {

constexpr std::uint32_t kMaxLibraryRecords = 0xFFFF;                       // a record number is 16 bits
// The readers count 4 slots a record in 16 bits, so the directory stops
// short of 65,536 slots.
constexpr std::uint32_t kMaxDirectoryRecords = 0xFFFF / kEntriesPerRecord;  // 16,383
// What fills a member's last record: CP/M's end of text.
constexpr std::uint8_t kImagePadding = ascii::kCtrlZ;

// One member of the library to write; made by packedMember or copiedMember.
// The name and the bytes are the caller's, and must outlive the call.
struct ImageMember {
  enum class Kind : std::uint8_t { packed, copied };
  Kind kind = Kind::packed;
  std::string_view name;                // packed: "NAME.EXT", as member_name.h takes it
  DirectoryEntry entry;                 // copied: the old entry; packed: the dates
  std::span<const std::uint8_t> bytes;  // packed: the member's bytes; copied: its records as they stand
};

ImageMember packedMember(std::string_view name, std::span<const std::uint8_t> bytes, const EntryDates& dates);
// `records` must be entry.length whole records.
ImageMember copiedMember(const DirectoryEntry& entry, std::span<const std::uint8_t> records);

struct ImageLayout {
  EntryDates libraryDates;  // entry 0's dates
  std::uint32_t slots = 0;  // the directory's slots, entry 0's included; 0: as few as the members need
};

enum class ImageRefusal : std::uint8_t {
  none,
  badName,          // a packed member's name breaks a rule (LibraryImage::name says which)
  recordsMismatch,  // a copied member's records are not its entry's length
  tooManyMembers,   // more members than the slots asked for hold beside entry 0
  tooManySlots,     // a directory beyond kMaxDirectoryRecords records
  tooManyRecords,   // the library would pass kMaxLibraryRecords records
};

struct LibraryImage {
  ImageRefusal refusal = ImageRefusal::none;
  std::size_t member = 0;           // badName, recordsMismatch: the member's place in the list, from 0
  MemberName name;                  // badName: the rule its name broke
  std::uint64_t slots = 0;          // the directory's slots, entry 0's included
  std::uint64_t records = 0;        // the library's records: what it takes, or would take
  std::vector<std::uint8_t> bytes;  // the whole library; empty when refused

  bool written() const { return refusal == ImageRefusal::none; }
};

LibraryImage buildLibraryImage(std::span<const ImageMember> members, const ImageLayout& layout);

// The slots of the directory buildLibraryImage makes for this many members
// and the slots asked for (0: none), entry 0's included: whole records of
// four, as many as the members need or as asked, whichever is more.
std::uint64_t imageSlots(std::uint64_t members, std::uint32_t askedSlots);

}  // namespace zobrix
