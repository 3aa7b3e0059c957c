// How the script modes read a library's members: entries that name the
// same records are read and decoded once for -l and -t (each entry's own
// CRC field still judged), while -p and -x give what every entry names.
// Counted in-process through the reading counts the command line keeps.
// And a member whose decoded bytes are a library opens through the same
// readers, whether those bytes stay in memory or spill to a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/archive/member_reading.h"
#include "cli/script_command.h"
#include "support/arc_crunch_encoder.h"
#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/collecting_sink.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

struct Counted {
  int status = 0;
  std::string out, err;
  cli::ReadingCounts counts;
};

Counted run(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  Counted result;
  result.status = cli::runScriptCommand(cli::parseScriptCommand(arguments), out, err, &result.counts);
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

constexpr int kSharers = 400;

// kSharers entries, all naming the records of one squeezed member of
// about 40 KB, each with the records' CRC; the last with a wrong one.
struct SharedLibrary {
  Bytes text = numberedLines(2000);
  Bytes member = squeeze(text, "SHARED.TXT");
  std::size_t records = recordCount(member.size());
  std::string path;

  explicit SharedLibrary(const TempDir& dir) {
    LbrWriter writer;
    writer.directoryRecords(kSharers / 4 + 1);
    const Bytes padded = paddedToRecords(member);
    std::uint16_t index = writer.appendRecords(member);
    std::uint16_t crc = lbrCrc(padded);
    for (int i = 0; i < kSharers; ++i) {
      LbrEntry entry = LbrEntry::named("S" + std::to_string(i) + ".TQT", index, static_cast<std::uint16_t>(records));
      std::uint16_t recorded = i + 1 == kSharers ? static_cast<std::uint16_t>(crc ^ 1) : crc;
      entry.rest[0] = static_cast<std::uint8_t>(recorded);
      entry.rest[1] = static_cast<std::uint8_t>(recorded >> 8);
      writer.entry(entry);
    }
    path = dir.write("SHARED.LBR", writer.build());
  }
};

TEST(CliReading, EntriesSharingRecordsAreReadAndDecodedOnceByTest) {
  TempDir dir;
  SharedLibrary library(dir);
  Counted test = run({"-t", library.path});
  EXPECT_EQ(test.status, 1);
  EXPECT_EQ(test.counts.decodes, 1u);
  // One reading of the records, and a look at each entry's header.
  EXPECT_LT(test.counts.bytesRead, library.member.size() + kSharers * 1024u) << test.counts.bytesRead;
  // Every line ends so: the good members', the bad CRC's "data ok" and the summary's directory CRC.
  EXPECT_EQ(occurrences(test.out, " ok\n"), static_cast<std::size_t>(kSharers + 1));
  EXPECT_NE(test.out.find("S399.TQT     crc-bad, data ok\n"), std::string::npos) << test.out;
  EXPECT_EQ(occurrences(test.err, ": shares records with "), static_cast<std::size_t>(kSharers)) << test.err;
}

TEST(CliReading, EntriesSharingRecordsAreReadOnceByList) {
  TempDir dir;
  SharedLibrary library(dir);
  Counted list = run({"-l", "-v", "--json", library.path});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.counts.decodes, 1u);  // -v gives each member's decoded size
  EXPECT_LT(list.counts.bytesRead, library.member.size() + kSharers * 1024u) << list.counts.bytesRead;
  EXPECT_EQ(occurrences(list.out, "\"crc\": \"ok\""), static_cast<std::size_t>(kSharers - 1));
  EXPECT_EQ(occurrences(list.out, "\"crc\": \"bad\""), 1u);
}

// Two entries on one record with different pad counts end their stored
// bytes in different places: each is read for itself, whichever comes first.
TEST(CliReading, EntriesSharingRecordsButNotTheirPadCountAreReadApart) {
  for (bool shortFirst : {false, true}) {
    TempDir dir;
    LbrWriter writer;
    writer.directoryRecords(1);
    const std::uint16_t index = writer.appendRecords(numberedLines(10));
    for (std::uint8_t pad : shortFirst ? std::vector<std::uint8_t>{100, 0} : std::vector<std::uint8_t>{0, 100}) {
      LbrEntry entry = LbrEntry::named(pad == 0 ? "WHOLE.TXT" : "SHORT.TXT", index, 1);
      entry.rest[10] = pad;
      writer.entry(entry);
    }
    const std::string path = dir.write("PADS.LBR", writer.build());
    Counted list = run({"-l", "-v", "--json", path});
    EXPECT_EQ(list.status, 0) << list.err;
    const std::size_t whole = list.out.find("\"WHOLE.TXT\"");
    const std::size_t cut = list.out.find("\"SHORT.TXT\"");
    ASSERT_NE(whole, std::string::npos) << list.out;
    ASSERT_NE(cut, std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"decoded_bytes\": 128", whole), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"decoded_bytes\": 28", cut), std::string::npos) << list.out;
    EXPECT_EQ(occurrences(list.out, "\"decoded_bytes\": 128"), 1u) << "shortFirst " << shortFirst << list.out;
  }
}

TEST(CliReading, PrintGivesEveryEntrysBytes) {
  TempDir dir;
  SharedLibrary library(dir);
  Counted print = run({"-p", library.path, "S1*.TQT"});
  EXPECT_EQ(print.status, 0) << print.err;
  std::size_t selected = 111;  // S1, S10-S19, S100-S199
  EXPECT_EQ(print.counts.decodes, selected);
  EXPECT_EQ(print.out.size(), selected * library.text.size());
}

// A library inside an ARC archive (method 8: the repeat layer and LZW), its
// second member squeezed.
TEST(OpenMember, ALibraryHeldAsAnArcMembersDecodedBytesOpensThroughTheReaders) {
  TempDir dir;
  const Bytes readMe = toBytes("Read me first.\r\n");
  const Bytes notes = numberedLines(3000, "A note, number ");
  const Bytes library = LbrWriter().member("READ.ME", readMe).member("NOTES.TQT", squeeze(notes, "NOTES.TXT")).build();
  const std::string path =
      dir.write("OUTER.ARC", ArcWriter().member("INNER.LBR", 8, arcDynamicCrunch(library, 8), library).end().build());
  cli::OpenedArchive outer = cli::openArchive(path);
  ASSERT_EQ(outer.status, cli::OpenStatus::ok) << outer.message;
  ASSERT_EQ(outer.archive->format(), cli::ArchiveFormat::arc);
  cli::MemberReading reading(*outer.archive);
  const cli::MemberView member = reading.view(outer.archive->member(0));

  // All in memory, and all but the first kilobyte in the spill file.
  for (std::size_t memoryLimit : {cli::SpillBuffer::kMemoryLimit, std::size_t{1024}}) {
    SCOPED_TRACE(memoryLimit);
    cli::OpenedMember inner = cli::openMember(reading, member, cli::Reading::decoded, path + "/INNER.LBR", memoryLimit);
    EXPECT_EQ(inner.check.result, cli::MemberResult::ok) << inner.check.detail;
    ASSERT_EQ(inner.opened.status, cli::OpenStatus::ok) << inner.opened.message;
    const cli::Archive& archive = *inner.opened.archive;
    EXPECT_EQ(archive.format(), cli::ArchiveFormat::lbr);
    EXPECT_EQ(archive.file().path, path + "/INNER.LBR");
    EXPECT_EQ(archive.file().size, library.size());
    EXPECT_EQ(cli::directoryVerdict(archive), cli::CrcVerdict::ok);
    ASSERT_EQ(archive.memberCount(), 2u);

    cli::MemberReading innerReading(archive);
    const cli::MemberView first = innerReading.view(archive.member(0));
    const cli::MemberView second = innerReading.view(archive.member(1));
    EXPECT_EQ(first.member.name, "READ.ME");
    EXPECT_EQ(second.member.name, "NOTES.TQT");
    EXPECT_EQ(second.header.name, "NOTES.TXT");
    CollectingWriter stored, decoded;
    const cli::MemberCheck storedCheck = innerReading.check(first, cli::Reading::asStored, &stored);
    const cli::MemberCheck decodedCheck = innerReading.check(second, cli::Reading::decoded, &decoded);
    EXPECT_EQ(storedCheck.crc, cli::CrcVerdict::ok);
    EXPECT_EQ(decodedCheck.crc, cli::CrcVerdict::ok);
    EXPECT_EQ(decodedCheck.result, cli::MemberResult::ok) << decodedCheck.detail;
    EXPECT_TRUE(sameBytes(paddedToRecords(readMe), stored.out));
    EXPECT_TRUE(sameBytes(notes, decoded.out));
  }
}

}  // namespace
}  // namespace zobrix::testing
