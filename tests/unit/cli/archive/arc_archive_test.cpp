// The ARC reader through the reader interface: members numbered from 1
// with the decoded size and the one date their headers record, damage after
// them kept as a problem of the archive, and the reader's description: the
// method by its name beside the one of the file a member holds, the CRC its
// header gives, and the two joined in what -x names. Its reading undoes the
// archive's packing, then the inner file's; under -n only the first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/member_reading.h"
#include "support/arc_crunch_encoder.h"
#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/collecting_sink.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

TEST(ArcArchive, MembersTheirDescriptionAndTheDamageAfterThem) {
  TempDir dir;
  const Bytes one = toBytes("one\r\n");
  const Bytes text = numberedLines(200);
  const Bytes squeezed = squeeze(text, "NOTES.TXT");
  const Bytes arc = ArcWriter()
                        .member("ONE.TXT", 2, one, one)
                        .member("NOTES.TQT", 3, arcRepeatEncode(squeezed), squeezed)
                        .raw(toBytes("JUNK"))
                        .build();
  cli::OpenedArchive opened = cli::openArchive(dir.write("TEST.ARC", arc));
  ASSERT_EQ(opened.status, cli::OpenStatus::ok) << opened.message;
  const cli::Archive& archive = *opened.archive;
  EXPECT_EQ(archive.format(), cli::ArchiveFormat::arc);
  ASSERT_EQ(archive.memberCount(), 2u);
  const std::string junkAt = std::to_string(arc.size() - 4);
  ASSERT_EQ(archive.problems().size(), 1u);
  EXPECT_EQ(archive.problems()[0].text, "bad header at offset " + junkAt + ": no 0x1A marker; nothing after it is read");
  EXPECT_TRUE(archive.problems()[0].fails);

  const cli::ArchiveMember first = archive.member(0);
  EXPECT_EQ(first.slot, 1u);
  EXPECT_EQ(first.name, "ONE.TXT");
  EXPECT_EQ(first.offset, 29u);
  EXPECT_EQ(first.storedBytes, one.size());
  EXPECT_EQ(first.originalBytes, one.size());
  ASSERT_TRUE(first.created && first.modified);
  EXPECT_EQ(isoText(*first.modified), "1988-05-18T15:07:26");
  EXPECT_EQ(isoText(*first.created), isoText(*first.modified));

  cli::MemberReading reading(archive);
  const cli::MemberView notes = reading.view(archive.member(1));
  EXPECT_EQ(notes.member.slot, 2u);
  EXPECT_EQ(notes.header.name, "NOTES.TXT");
  cli::MemberDescription description;
  archive.describe(notes, description);
  EXPECT_EQ(description.method, "packed");
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", arcCrc(squeezed));
  EXPECT_EQ(description.where, std::vector<std::string>{crc});
  EXPECT_EQ(description.methods, std::vector<std::string>{"squeezed"});
  ASSERT_EQ(description.methodFields.size(), 1u);
  EXPECT_EQ(description.methodFields[0].key, "inner_method");
  EXPECT_EQ(std::get<std::string>(description.methodFields[0].value), "squeezed");
  EXPECT_EQ(archive.writtenMethod(notes, false), "packed+squeezed");
  EXPECT_EQ(archive.writtenMethod(notes, true), "packed");
  const cli::TableLayout layout = archive.layout();
  EXPECT_TRUE(layout.originalSizes);
  EXPECT_EQ(archive.summary(), "an ARC archive");
  EXPECT_EQ(cli::directoryVerdict(archive), cli::CrcVerdict::none);

  CollectingWriter decoded, stored;
  const cli::MemberCheck both = reading.check(notes, cli::Reading::decoded, &decoded);
  EXPECT_EQ(both.result, cli::MemberResult::ok) << both.detail;
  EXPECT_EQ(both.crc, cli::CrcVerdict::ok);
  EXPECT_EQ(both.crcOf, cli::CrcOf::decodedBytes);
  EXPECT_TRUE(sameBytes(text, decoded.out));
  const cli::MemberCheck outer = reading.check(notes, cli::Reading::asStored, &stored);
  EXPECT_EQ(outer.result, cli::MemberResult::ok) << outer.detail;
  EXPECT_TRUE(sameBytes(squeezed, stored.out));
}

}  // namespace
}  // namespace zobrix::testing
