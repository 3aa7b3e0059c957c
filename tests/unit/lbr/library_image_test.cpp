// The library image writer, judged by the tests' reader written from the
// format's description (not the program's reader, not the tests' library
// writer): entry 0 and its CRC over the directory, each member's entry,
// index, length, pad count and CRC over all its records, the members'
// records and their 0x1A filling, the unused slots, and the refusals.
#include "lbr/library_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_reader.h"
#include "support/lbr_writer.h"

namespace zobrix::testing {
namespace {

// Builds images in memory and compares them with what the format asks for, worked out here from
// the members alone. Most layout tests pass through build, which supplies the library's dates, and
// then checkImage, which walks the image in file order: entry 0, each member with its records,
// then the free slots. Copied entries, the size limits and the refusals are checked directly,
// since checkImage expects the fixed member dates and a successful build.
constexpr std::size_t kRecord = 128;
constexpr std::size_t kEntry = 32;

// These four values and the library's four all differ, so a date written to the wrong field or
// taken from the wrong set is noticed.
const EntryDates kMemberDates{0x2F00, 0x2F10, 0x5A20, 0x6B31};
const EntryDates kLibraryDates{0x2E00, 0x2F20, 0x1111, 0x2222};

// What a member is expected to hold: its name fields and bytes.
struct Expected {
  // The 11 name bytes as stored: eight of name and three of extension, blank-padded, without a
  // dot.
  std::string fields;
  Bytes bytes;
};

// Checks every rule of the layout against the members expected, in order,
// and the directory's slots.
void checkImage(const LibraryImage& image, const std::vector<Expected>& members, std::size_t slots) {
  // A failed ASSERT leaves only this function, not the calling test; it keeps the reads below off
  // an image that was refused.
  ASSERT_TRUE(image.written());
  const Bytes& bytes = image.bytes;
  EXPECT_TRUE(isWrittenLibrary(bytes));
  ASSERT_EQ(bytes.size() % kRecord, 0u);
  EXPECT_EQ(image.records, bytes.size() / kRecord);
  EXPECT_EQ(image.slots, slots);

  const LbrReadEntry own = LbrReadEntry::at(bytes, 0);
  // Four entries of 32 bytes fill a record, so 8 slots take 2 records; slots must be a multiple of
  // 4.
  const std::size_t directoryRecords = slots / 4;
  EXPECT_EQ(own.status, 0x00);
  EXPECT_EQ(own.fields, std::string(11, ' '));
  EXPECT_EQ(own.index, 0);
  EXPECT_EQ(own.length, directoryRecords);
  Bytes directory(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(directoryRecords * kRecord));
  // Bytes 16 and 17 hold the CRC itself, which is computed with them as zero.
  directory[16] = directory[17] = 0;
  EXPECT_EQ(own.crc, lbrCrc(directory));
  EXPECT_EQ(own.createdDate, kLibraryDates.createdDate);
  EXPECT_EQ(own.changedDate, kLibraryDates.changedDate);
  EXPECT_EQ(own.createdTime, kLibraryDates.createdTime);
  EXPECT_EQ(own.changedTime, kLibraryDates.changedTime);
  EXPECT_EQ(own.pad, 0);
  EXPECT_EQ(own.filler, Bytes(5, 0));

  // The record where the next member must start; the first one follows the directory directly, and
  // no gaps are allowed.
  std::size_t next = directoryRecords;
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE("member " + members[i].fields);
    const LbrReadEntry entry = LbrReadEntry::at(bytes, i + 1);
    const Bytes& data = members[i].bytes;
    // Rounded up: 129 bytes take 2 records and leave a pad count of 127. An empty member takes
    // none, so the member after it has the same index.
    const std::size_t records = (data.size() + kRecord - 1) / kRecord;
    EXPECT_EQ(entry.status, 0x00);
    EXPECT_EQ(entry.fields, members[i].fields);
    EXPECT_EQ(entry.index, next);
    EXPECT_EQ(entry.length, records);
    EXPECT_EQ(entry.pad, records * kRecord - data.size());
    EXPECT_EQ(entry.createdDate, kMemberDates.createdDate);
    EXPECT_EQ(entry.changedDate, kMemberDates.changedDate);
    EXPECT_EQ(entry.createdTime, kMemberDates.createdTime);
    EXPECT_EQ(entry.changedTime, kMemberDates.changedTime);
    EXPECT_EQ(entry.filler, Bytes(5, 0));
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(next * kRecord);
    Bytes expectedRecords = data;
    // The CRC covers the filling too, so the data is padded to whole records before it is compared
    // and summed.
    expectedRecords.resize(records * kRecord, 0x1A);
    EXPECT_TRUE(sameBytes(expectedRecords, Bytes(first, first + static_cast<std::ptrdiff_t>(records * kRecord))));
    EXPECT_EQ(entry.crc, lbrCrc(expectedRecords));
    next += records;
  }
  // Nothing may follow the last member's records.
  EXPECT_EQ(next, image.records);
  for (std::size_t slot = members.size() + 1; slot < slots; ++slot) {
    const auto e = bytes.begin() + static_cast<std::ptrdiff_t>(slot * kEntry);
    EXPECT_TRUE(sameBytes(concat({{0xFF}, Bytes(11, ' '), Bytes(20, 0)}), Bytes(e, e + kEntry))) << "slot " << slot;
  }
}

// With slots left at 0 the writer sizes the directory itself, by the number of members.
LibraryImage build(const std::vector<ImageMember>& members, std::uint32_t slots = 0) {
  return buildLibraryImage(members, {kLibraryDates, slots});
}

TEST(LibraryImage, NoMemberIsADirectoryOfOneRecord) {
  checkImage(build({}), {}, 4);
}

TEST(LibraryImage, MembersAroundARecordArePaddedAndCounted) {
  const Bytes empty;
  const Bytes one = {'x'};
  const Bytes record = recordsOf(1, 1);
  const Bytes recordPlusOne = concat({recordsOf(1, 2), {'y'}});
  const Bytes text = crlfText({"A text of a few lines,", "padded to its record's end."});
  const std::vector<ImageMember> members = {
      packedMember("EMPTY.DAT", empty, kMemberDates), packedMember("one.dat", one, kMemberDates),
      packedMember("RECORD", record, kMemberDates), packedMember("PLUS1.BIN", recordPlusOne, kMemberDates),
      packedMember("NOTE.TXT", text, kMemberDates)};
  // Five members and entry 0 need 6 slots, which round up to the 8 of two records.
  checkImage(build(members),
             {{"EMPTY   DAT", empty}, {"ONE     DAT", one}, {"RECORD     ", record}, {"PLUS1   BIN", recordPlusOne},
              {"NOTE    TXT", text}},
             8);
}

TEST(LibraryImage, SlotsAskedForAreRoundedUpToWholeRecords) {
  const Bytes data = toBytes("data");
  const std::vector<ImageMember> members = {packedMember("A", data, kMemberDates), packedMember("B", data, kMemberDates)};
  // Entry 0 counts as a slot, so two members need 3. Asking for 5 gives 8, asking for 3 gives 4,
  // and 100 is already a multiple of 4.
  checkImage(build(members, 5), {{"A          ", data}, {"B          ", data}}, 8);
  checkImage(build(members, 3), {{"A          ", data}, {"B          ", data}}, 4);
  checkImage(build(members, 100), {{"A          ", data}, {"B          ", data}}, 100);
}

// A copy keeps its entry as it stood, bit 7 of a name byte, a CRC that its
// records do not match and the filler included; only its index changes.
TEST(LibraryImage, CopiedMembersKeepTheirEntryExactly) {
  const Bytes records = recordsOf(3, 7);
  // Index 77, length 3, CRC 0xBAD0, dates and times 1 to 4, pad count 100, filler 9 to 5.
  const Bytes oldEntry = concat({{0x00}, toBytes("02/14/85\xC4OC"),
                                 {77, 0, 3, 0, 0xD0, 0xBA, 1, 0, 2, 0, 3, 0, 4, 0, 100, 9, 8, 7, 6, 5}});
  const Bytes packed = toBytes("new");
  const LibraryImage image =
      build({packedMember("NEW.TXT", packed, kMemberDates), copiedMember(decodeEntry(oldEntry.data()), records)});
  ASSERT_TRUE(image.written());
  Bytes moved = oldEntry;
  // Byte 12 is the low byte of the index, which was 77; the high byte is 0 before and after.
  moved[12] = 2;  // after the directory's record and NEW.TXT's
  EXPECT_TRUE(sameBytes(moved, Bytes(image.bytes.begin() + 2 * kEntry, image.bytes.begin() + 3 * kEntry)));
  EXPECT_TRUE(sameBytes(records, Bytes(image.bytes.begin() + 2 * kRecord, image.bytes.end())));
  // The directory's CRC is taken over the copied entry as it now stands, mismatched member CRC
  // included.
  Bytes directory(image.bytes.begin(), image.bytes.begin() + kRecord);
  directory[16] = directory[17] = 0;
  EXPECT_EQ(LbrReadEntry::at(image.bytes, 0).crc, lbrCrc(directory));
}

// A member of 65,534 records fills the library to the last record number.
TEST(LibraryImage, AsLargeAsSixteenBitRecordNumbersReachAndNoLarger) {
  // Five bytes short of 65,534 records still takes them all, with a pad count of 5; the
  // directory's single record makes 65,535.
  const Bytes most(65534 * kRecord - 5, 'm');
  const LibraryImage full = build({packedMember("BIG.DAT", most, kMemberDates)});
  ASSERT_TRUE(full.written());
  EXPECT_EQ(full.records, 65535u);
  EXPECT_EQ(full.bytes.size(), 65535 * kRecord);
  const LbrReadEntry entry = LbrReadEntry::at(full.bytes, 1);
  EXPECT_EQ(entry.index, 1);
  EXPECT_EQ(entry.length, 65534);
  EXPECT_EQ(entry.pad, 5);

  // One byte more needs another record, 65,536 in all, which 16 bits cannot hold. The refused
  // image still reports that count but carries no bytes.
  const Bytes tooMany(65534 * kRecord + 1, 'm');
  const LibraryImage refused = build({packedMember("BIG.DAT", tooMany, kMemberDates)});
  EXPECT_EQ(refused.refusal, ImageRefusal::tooManyRecords);
  EXPECT_EQ(refused.records, 65536u);
  EXPECT_TRUE(refused.bytes.empty());
}

TEST(LibraryImage, RefusesBeforeWritingAByte) {
  const Bytes data = toBytes("data");
  const Bytes twoRecords = recordsOf(2, 3);
  // The entry claims 3 records while the copy is given 2.
  DirectoryEntry claimsThree;
  claimsThree.status = 0x00;
  claimsThree.length = 3;
  struct Refusal {
    const char* name;
    std::vector<ImageMember> members;
    std::uint32_t slots;
    ImageRefusal refusal;
    std::size_t member;
  };
  // Four members and entry 0 need 5 slots, one more than the 4 asked for.
  const std::vector<ImageMember> four(4, packedMember("A.TXT", data, kMemberDates));
  // With entry 0 these need 65,533 slots, which round up to 65,536. Being empty they add no
  // records, so the slot limit is the one that is met.
  const std::vector<ImageMember> manyEmpty(65532, packedMember("E", {}, kMemberDates));
  const Refusal refusals[] = {
      {"a name too long", {packedMember("A.TXT", data, kMemberDates), packedMember("TOOLONGNAME.TXT", data, kMemberDates)}, 0,
       ImageRefusal::badName, 1},
      {"a copy whose records are not its length", {copiedMember(claimsThree, twoRecords)}, 0,
       ImageRefusal::recordsMismatch, 0},
      {"more members than the slots asked for", four, 4, ImageRefusal::tooManyMembers, 0},
      {"more slots than 16-bit counts reach", {}, 65533, ImageRefusal::tooManySlots, 0},
      {"more members than 16-bit counts reach", manyEmpty, 0, ImageRefusal::tooManySlots, 0},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const LibraryImage image = build(r.members, r.slots);
    EXPECT_EQ(image.refusal, r.refusal);
    // The zero-based position of the member at fault, 1 for the second; refusals that concern the
    // whole set leave it 0.
    EXPECT_EQ(image.member, r.member);
    EXPECT_TRUE(image.bytes.empty());
  }
  // The refused image also carries the name result, so a caller can say which rule was broken.
  const LibraryImage badName = build({packedMember("TOOLONGNAME.TXT", data, kMemberDates)});
  EXPECT_EQ(nameRuleText(badName.name), "longer than 8 characters before the dot");
  // One slot fewer is still a directory the readers can count.
  EXPECT_TRUE(build({}, 65532).written());
  // 65,531 members and entry 0 fill the 65,532 slots exactly. They all share one name, which the
  // writer accepts.
  EXPECT_TRUE(build(std::vector<ImageMember>(65531, packedMember("E", {}, kMemberDates))).written());
}

}  // namespace
}  // namespace zobrix::testing
