// The LBR reader through the reader interface: a library's members with
// the fields every format has (the pad count and the entry's dates taken
// in), the reader's own description of where they lie, its summary and
// its directory's verdict; and where an entry's records lie is its own
// business: a note for records shared with another entry, a member judged
// corrupt, without a read, for records inside the directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/member_reading.h"
#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

constexpr std::size_t kPadCount = 10;      // LbrEntry::rest: offset 26 of the entry
constexpr std::size_t kCreatedDate = 2;    // offset 18
constexpr std::size_t kCreatedTime = 6;    // offset 22

cli::OpenedArchive opened(const TempDir& dir, const Bytes& library) {
  cli::OpenedArchive archive = cli::openArchive(dir.write("TEST.LBR", library));
  EXPECT_EQ(archive.status, cli::OpenStatus::ok) << archive.message;
  return archive;
}

TEST(LbrArchive, MembersCarryTheCommonFieldsAndTheReaderDescribesItsRecords) {
  TempDir dir;
  LbrWriter writer;
  writer.directoryRecords(1).member("A.TXT", toBytes("hello"));
  const std::uint16_t index = writer.appendRecords(numberedLines(3));
  LbrEntry dated = LbrEntry::named("B.DAT", index, 1);
  dated.rest[kPadCount] = 100;
  dated.rest[kCreatedDate] = 1;           // day 1: 1978-01-01
  dated.rest[kCreatedTime + 1] = 1 << 3;  // 01:00:00
  writer.entry(dated);
  const cli::OpenedArchive library = opened(dir, writer.build());
  const cli::Archive& archive = *library.archive;
  EXPECT_EQ(archive.format(), cli::ArchiveFormat::lbr);
  ASSERT_EQ(archive.memberCount(), 2u);

  const cli::ArchiveMember first = archive.member(0);
  EXPECT_EQ(first.slot, 1u);
  EXPECT_EQ(first.name, "A.TXT");
  EXPECT_EQ(first.offset, 128u);
  EXPECT_EQ(first.extentBytes, 128u);
  EXPECT_EQ(first.storedBytes, 128u);
  EXPECT_FALSE(first.originalBytes);
  EXPECT_FALSE(first.created);

  const cli::ArchiveMember second = archive.member(1);
  EXPECT_EQ(second.index, 1u);
  EXPECT_EQ(second.slot, 2u);
  EXPECT_EQ(second.offset, index * 128u);
  EXPECT_EQ(second.storedBytes, 28u);  // its pad count taken off its one record
  ASSERT_TRUE(second.created);
  EXPECT_EQ(isoText(*second.created), "1978-01-01T01:00:00");
  ASSERT_TRUE(second.modified);  // no change recorded: the creation
  EXPECT_EQ(isoText(*second.modified), "1978-01-01T01:00:00");

  cli::MemberReading reading(archive);
  const cli::MemberView view = reading.view(second);
  EXPECT_EQ(view.notice, "");
  cli::MemberDescription description;
  archive.describe(view, description);
  EXPECT_EQ(description.method, "stored");
  EXPECT_EQ(description.where, (std::vector<std::string>{std::to_string(index), "1", "100", "0000"}));
  EXPECT_TRUE(description.methods.empty());
  ASSERT_EQ(description.placeFields.size(), 2u);
  EXPECT_EQ(description.placeFields[0].key, "records");
  EXPECT_EQ(std::get<std::uint64_t>(description.placeFields[1].value), 100u);
  ASSERT_EQ(description.verboseFields.size(), 2u);
  EXPECT_EQ(std::get<std::uint64_t>(description.verboseFields[0].value), index);
  EXPECT_EQ(archive.writtenMethod(view, true), "stored");

  const cli::TableLayout layout = archive.layout();
  ASSERT_EQ(layout.where.size(), 4u);
  EXPECT_EQ(layout.where[0].heading, "Index");
  EXPECT_FALSE(layout.originalSizes);
  EXPECT_EQ(archive.summary(), "4 slots, 1 free; directory CRC ok");
  EXPECT_EQ(cli::directoryVerdict(archive), cli::CrcVerdict::ok);
  EXPECT_TRUE(archive.problems().empty());
}

TEST(LbrArchive, WhereTheRecordsLieIsTheReadersOwn) {
  TempDir dir;
  LbrWriter writer;
  writer.directoryRecords(1);
  const Bytes text = numberedLines(20);
  const std::uint16_t index = writer.appendRecords(text);
  const auto records = static_cast<std::uint16_t>(recordCount(text.size()));
  writer.entry(LbrEntry::named("ONE.TXT", index, records))
      .entry(LbrEntry::named("TWO.TXT", index, records))
      .entry(LbrEntry::named("DIR.TXT", 0, 1));
  const cli::OpenedArchive library = opened(dir, writer.build());
  const cli::Archive& archive = *library.archive;
  ASSERT_EQ(archive.memberCount(), 3u);
  cli::MemberReading reading(archive);

  EXPECT_EQ(reading.view(archive.member(0)).notice, "shares records with TWO.TXT");
  EXPECT_EQ(reading.view(archive.member(1)).notice, "shares records with ONE.TXT");
  const std::uint64_t before = reading.counts().bytesRead;
  const cli::MemberView inside = reading.view(archive.member(2));
  EXPECT_EQ(reading.counts().bytesRead, before);  // nothing of it is read, not even its header
  const cli::MemberCheck check = reading.check(inside, cli::Reading::decoded, nullptr);
  EXPECT_TRUE(check.misplaced);
  EXPECT_EQ(check.result, cli::MemberResult::corrupt);
  EXPECT_EQ(check.detail, "its records lie inside the directory");
  EXPECT_EQ(reading.counts().bytesRead, before);
}


// A directory past what the reader keeps whole is read a window at a time
// as its entries are asked for: the same members, names and verdicts as a
// directory it keeps whole, entries past the first window and asked for out
// of order included, and its CRC over every window.
TEST(LbrArchive, ALargeDirectoryIsReadAWindowAtATimeWithTheSameResult) {
  constexpr std::size_t kMembers = 3000;  // slots past the first 64 KiB window (2,048 entries)
  auto build = [&](std::uint16_t directoryRecords) {
    LbrWriter writer;
    writer.directoryRecords(directoryRecords);
    for (std::size_t n = 0; n < kMembers; ++n) {
      const std::string name = "M" + std::to_string(n) + ".TXT";
      if (n % 7 == 3) writer.deleted(name, toBytes("gone"));
      writer.member(name, toBytes("member " + std::to_string(n)));
    }
    return writer.build();
  };
  TempDir dir;
  const cli::OpenedArchive whole = cli::openArchive(dir.write("WHOLE.LBR", build(1000)));
  const cli::OpenedArchive windowed = cli::openArchive(dir.write("WINDOWED.LBR", build(9000)));  // 1.1 MiB
  ASSERT_EQ(whole.status, cli::OpenStatus::ok) << whole.message;
  ASSERT_EQ(windowed.status, cli::OpenStatus::ok) << windowed.message;
  ASSERT_EQ(windowed.archive->memberCount(), kMembers);
  EXPECT_EQ(windowed.archive->directoryCrc(), cli::CrcVerdict::ok);
  EXPECT_EQ(windowed.archive->summary(), "36000 slots, 32999 free (429 deleted); directory CRC ok");
  for (std::size_t n : {kMembers - 1, std::size_t{0}, std::size_t{2500}, std::size_t{17}}) {
    const cli::ArchiveMember a = whole.archive->member(n);
    const cli::ArchiveMember b = windowed.archive->member(n);
    EXPECT_EQ(a.name, "M" + std::to_string(n) + ".TXT");
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.slot, a.slot);
    EXPECT_EQ(b.storedBytes, a.storedBytes);
  }
  Bytes damaged = build(9000);
  damaged[9000 * 128 - 1] ^= 1;  // the directory's last byte, in its last window
  const cli::OpenedArchive bad = cli::openArchive(dir.write("BAD.LBR", damaged));
  ASSERT_EQ(bad.status, cli::OpenStatus::ok) << bad.message;
  EXPECT_EQ(bad.archive->directoryCrc(), cli::CrcVerdict::bad);
}

}  // namespace
}  // namespace zobrix::testing
