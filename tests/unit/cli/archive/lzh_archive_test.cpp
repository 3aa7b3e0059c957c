// The LZH reader through the reader interface: which bytes it bids for
// (before ARC, whose looser check takes a level-0 header that begins
// 1A 02; a self-extracting file last, and only where the bidding allows
// it), its members at every header level (paths cleaned into folders
// and a name, directories and links by their kind, DOS clocks and Unix
// instants, comments, names whose bit 7 is part of the character), the
// description -l and the JSON give, its reading (the method's packing,
// then an inner squeezed file, or not under -n), and an LZH archive held
// as a library's member, opened through the same readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "cli/archive/arc_archive.h"
#include "cli/archive/archive.h"
#include "cli/archive/lzh_archive.h"
#include "cli/archive/member_reading.h"
#include "codec/lh_huffman_decoder.h"
#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/collecting_sink.h"
#include "support/lbr_writer.h"
#include "support/lh_huffman_encoder.h"
#include "support/lzh_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using cli::ArchiveFormat;
using cli::MemberKind;

const Bytes kHello = toBytes("hello, world\r\n");

Bytes plainArchive(int level) {
  return LzhWriter().member(lzhMember(level, "-lh0-", "HELLO.TXT", kHello)).end().build();
}

// A level-0 header that begins 1A 02, as an ARC member's does: H = 0x1A
// (a name of 4 bytes), the attribute byte chosen for a checksum of 2; an
// empty file and CP/M padding, so that the sizes ARC would read fit too.
Bytes arcLookingArchive() {
  LzhMemberPlan plan = lzhMember(0, "-lh0-", "A.BC", {});
  plan.attribute = 0;
  plan.attribute = static_cast<uint8_t>(0x02 - lzhHeaderBytes(plan)[1]);
  return LzhWriter().member(plan).end().raw(Bytes(16, 0x1A)).build();
}

// As PMarc's CP/M extractor begins: a jump, "-pms-" where a method would
// be, its banner, its code.
Bytes programLead() {
  Bytes lead = concat({{0x18, 0x79}, toBytes("-pms-S\x08"), {0x00, 0x00, 0xD7},
                       toBytes("\r\nPMsfx Version 2.00 for CP/M\r\n")});
  lead.resize(0x7B, 0xC9);
  return lead;
}

struct BidCase {
  std::string label;
  Bytes file;
  bool selfExtracting;  // the bidding allows the search behind a program
  std::optional<ArchiveFormat> format;  // none: not an archive
  std::uint64_t firstHeader = 0;
};

std::vector<BidCase> bidCases() {
  const Bytes sfx = concat({programLead(), plainArchive(1)});
  return {
      {"a level-0 header at offset 0", plainArchive(0), true, ArchiveFormat::lzh},
      {"a level-3 header at offset 0", plainArchive(3), true, ArchiveFormat::lzh},
      {"a level-0 header that begins 1A 02", arcLookingArchive(), true, ArchiveFormat::lzh},
      {"an ARC archive stays one", ArcWriter().member("HELLO.TXT", 2, kHello, kHello).end().build(), true,
       ArchiveFormat::arc},
      {"an archive behind a program", sfx, true, ArchiveFormat::lzh, programLead().size()},
      {"... where the bidding allows no search", sfx, false, std::nullopt},
      {"text that names -lh5-", toBytes("This file was packed with -lh5- and -lh0-, once.\r\n"), true, std::nullopt},
      {"a bad checksum at offset 0", [] {
         Bytes bad = plainArchive(0);
         bad[1] ^= 1;
         return bad;
       }(), true, std::nullopt},
      {"a lone end marker", {0x00}, true, std::nullopt},
      {"a file of no bytes", {}, true, std::nullopt},
  };
}

TEST(LzhArchive, BidsBeforeArcAndBehindAProgramLast) {
  for (const BidCase& c : bidCases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    cli::ByteSource source;
    std::string failure;
    ASSERT_TRUE(cli::openByteSource(dir.write("X.COM", c.file), source, failure)) << failure;
    const cli::OpenedArchive opened = cli::openArchive(std::move(source), cli::Bidding{c.selfExtracting});
    if (!c.format) {
      EXPECT_EQ(opened.status, cli::OpenStatus::notLibrary);
      EXPECT_EQ(opened.message, dir.file("X.COM") + ": not a library or archive");
      continue;
    }
    ASSERT_EQ(opened.status, cli::OpenStatus::ok) << opened.message;
    EXPECT_EQ(opened.archive->format(), *c.format);
    if (c.format != ArchiveFormat::lzh) continue;
    ASSERT_EQ(opened.archive->memberCount(), 1u);
    EXPECT_TRUE(opened.archive->problems().empty());
    const std::vector<cli::Field> fields = opened.archive->fields();
    EXPECT_EQ(fields.back().key, "first_header");
    EXPECT_EQ(std::get<std::uint64_t>(fields.back().value), c.firstHeader);
    EXPECT_EQ(opened.archive->summary(), c.firstHeader == 0 ? "an LZH archive"
                                                            : "an LZH archive behind a program of " +
                                                                  std::to_string(c.firstHeader) + " bytes");
  }
}

// What makes the order matter: ARC's check alone would take it.
TEST(LzhArchive, ALevel0HeaderThatBeginsAsAnArcHeaderIsOneArcWouldTake) {
  const Bytes file = arcLookingArchive();
  ASSERT_EQ(file[0], 0x1A);
  ASSERT_EQ(file[1], 0x02);
  TempDir dir;
  cli::ByteSource source;
  std::string failure;
  ASSERT_TRUE(cli::openByteSource(dir.write("A.LZH", file), source, failure)) << failure;
  EXPECT_TRUE(cli::looksLikeArc(source));
  EXPECT_TRUE(cli::looksLikeLzh(source));
}

TEST(LzhArchive, OnlyANameOfAProgramIsSearched) {
  for (const char* name : {"PMA.COM", "lha.exe", "X.Com"}) EXPECT_TRUE(cli::namesAProgram(name)) << name;
  for (const char* name : {"PMA.PMA", "COM", "X.COMX", "X.EX"}) EXPECT_FALSE(cli::namesAProgram(name)) << name;
}

// The time zone for a test, put back after it.
class Zone {
 public:
  explicit Zone(const char* zone) {
    const char* was = std::getenv("TZ");
    if (was != nullptr) was_ = was;
    hadOne_ = was != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~Zone() {
    if (hadOne_) {
      setenv("TZ", was_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string was_;
  bool hadOne_ = false;
};

// One member of each level, a directory, a link and a nameless member.
Bytes everyKindOfMember() {
  LzhMemberPlan dos = lzhMember(0, "-lh0-", "DOCS\\READ.ME", kHello);
  dos.time = lzhDosTime(1991, 8, 11, 16, 2, 28);
  LzhMemberPlan unixFile = lzhMember(1, "-lh0-", "notes.txt", kHello);
  unixFile.os = 'U';
  unixFile.time = lzhDosTime(1991, 8, 11, 16, 2, 28);
  unixFile.extended = {{0x02, toBytes("/src\xFF..\xFFlib\xFF")}, {0x54, le32(681940948)}};
  LzhMemberPlan wide = lzhMember(2, "-lh0-", "\x93\xFA\x96\x7B.txt", kHello);  // Shift-JIS
  wide.time = 681940948;
  wide.headerCrc = true;
  LzhMemberPlan level3 = lzhMember(3, "-lh0-", "C:three.txt", kHello);
  LzhMemberPlan directory = lzhMember(1, "-lhd-", "", {});
  directory.os = 'U';
  directory.extended = {{0x02, toBytes("src\xFFlib\xFF")}};
  LzhMemberPlan link = lzhMember(2, "-lhd-", "etc", {});
  link.os = 'U';
  link.extended.push_back({0x02, toBytes("etc|..\xFF..\xFF")});
  link.extended.push_back({0x50, le16(0xA1FF)});
  LzhMemberPlan comment = lzhMember(0, "-pm0-", "HELLO.TXT", kHello);
  comment.area = toBytes("A comment on the file.");
  return LzhWriter()
      .member(dos)
      .member(unixFile)
      .member(wide)
      .member(level3)
      .member(directory)
      .member(link)
      .member(comment)
      .end()
      .build();
}

TEST(LzhArchive, MembersOfEveryLevelAndKind) {
  Zone west("America/New_York");
  TempDir dir;
  cli::OpenedArchive opened = cli::openArchive(dir.write("KINDS.LZH", everyKindOfMember()));
  ASSERT_EQ(opened.status, cli::OpenStatus::ok) << opened.message;
  const cli::Archive& archive = *opened.archive;
  ASSERT_EQ(archive.memberCount(), 7u);
  EXPECT_TRUE(archive.problems().empty());
  struct Expected {
    std::string name;
    std::vector<std::string> folders;
    MemberKind kind;
    std::string modified;  // "" for none
    std::optional<std::int64_t> instant;
  };
  const Expected expected[] = {
      {"DOCS/READ.ME", {"DOCS"}, MemberKind::file, "1991-08-11T16:02:28", std::nullopt},
      {"src/lib/notes.txt", {"src", "lib"}, MemberKind::file, "1991-08-11T16:02:28", 681940948},
      {"\x93\xFA\x96\x7B.txt", {}, MemberKind::file, "1991-08-11T16:02:28", 681940948},
      {"three.txt", {}, MemberKind::file, "", std::nullopt},
      {"src/lib", {}, MemberKind::directory, "", std::nullopt},
      {"etc -> ../../etc", {}, MemberKind::link, "", std::nullopt},
      {"HELLO.TXT", {}, MemberKind::file, "", std::nullopt},
  };
  for (std::size_t i = 0; i < archive.memberCount(); ++i) {
    const cli::ArchiveMember member = archive.member(i);
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(member.slot, i + 1);
    EXPECT_EQ(member.name, expected[i].name);
    EXPECT_EQ(member.folders, expected[i].folders);
    EXPECT_EQ(member.kind, expected[i].kind);
    EXPECT_EQ(member.nameHighBit, cli::HighBit::character);
    EXPECT_EQ(member.modified ? isoText(*member.modified) : "", expected[i].modified);
    EXPECT_EQ(member.instant, expected[i].instant);
    EXPECT_EQ(member.storedBytes, member.kind == MemberKind::file ? kHello.size() : 0u);
  }
  EXPECT_EQ(archive.member(6).comment, "A comment on the file.");

  // The name -x writes: bit 7 kept, the drive and ".." gone.
  cli::MemberReading reading(archive);
  EXPECT_EQ(cli::writtenName(reading.view(archive.member(2)), false, false).name, "\x93\xFA\x96\x7B.txt");
  EXPECT_EQ(cli::writtenName(reading.view(archive.member(1)), false, false).name, "notes.txt");
  // Patterns also match the last part of a member's path.
  const std::vector<std::string> names = cli::memberNames(reading.view(archive.member(1)));
  EXPECT_EQ(names, (std::vector<std::string>{"src/lib/notes.txt", "notes.txt"}));
}

TEST(LzhArchive, DescriptionGivesLevelOsCrcAndTheFileInside) {
  const Bytes text = numberedLines(300);
  const Bytes squeezed = squeeze(text, "NOTES.TXT");
  LzhMemberPlan packed = lzhMember(1, "-lh5-", "NOTES.TQT", lhHuffmanEncode(squeezed, codec::kLh5Format));
  packed.originalSize = static_cast<uint32_t>(squeezed.size());
  packed.crc = arcCrc(squeezed);
  packed.os = 'C';
  LzhMemberPlan odd = lzhMember(2, "-lh9-", "ODD.TXT", toBytes("????"));
  TempDir dir;
  const Bytes lzh = LzhWriter().member(packed).member(odd).end().build();
  cli::OpenedArchive opened = cli::openArchive(dir.write("T.LZH", lzh));
  ASSERT_EQ(opened.status, cli::OpenStatus::ok) << opened.message;
  const cli::Archive& archive = *opened.archive;
  cli::MemberReading reading(archive);
  const cli::MemberView notes = reading.view(archive.member(0));
  EXPECT_EQ(notes.header.name, "NOTES.TXT");
  cli::MemberDescription description;
  archive.describe(notes, description);
  EXPECT_EQ(description.method, "-lh5-");
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", arcCrc(squeezed));
  EXPECT_EQ(description.where, (std::vector<std::string>{"1", "CP/M", crc}));
  EXPECT_EQ(description.methods, std::vector<std::string>{"squeezed"});
  EXPECT_EQ(archive.writtenMethod(notes, false), "-lh5-+squeezed");
  EXPECT_EQ(archive.writtenMethod(notes, true), "-lh5-");
  const cli::TableLayout layout = archive.layout();
  ASSERT_EQ(layout.where.size(), 3u);
  EXPECT_EQ(layout.where[0].heading, "Level");
  EXPECT_TRUE(layout.originalSizes);

  CollectingWriter decoded, stored;
  const cli::MemberCheck both = reading.check(notes, cli::Reading::decoded, &decoded);
  EXPECT_EQ(both.result, cli::MemberResult::ok) << both.detail;
  EXPECT_EQ(both.crc, cli::CrcVerdict::ok);
  EXPECT_TRUE(sameBytes(text, decoded.out));
  const cli::MemberCheck outer = reading.check(notes, cli::Reading::asStored, &stored);
  EXPECT_EQ(outer.result, cli::MemberResult::ok) << outer.detail;
  EXPECT_TRUE(sameBytes(squeezed, stored.out));

  const cli::MemberView unknown = reading.view(archive.member(1));
  archive.describe(unknown, description);
  EXPECT_EQ(description.method, "-lh9-");
  const cli::MemberCheck refused = reading.check(unknown, cli::Reading::decoded, nullptr);
  EXPECT_EQ(refused.result, cli::MemberResult::unsupported);
  EXPECT_EQ(refused.crc, cli::CrcVerdict::none);
  EXPECT_EQ(refused.detail, "method -lh9-, which this program does not decode");
}

// A library whose member is a PMA archive, and a self-extracting one that
// is found only in a member named as a program.
TEST(LzhArchive, AnArchiveHeldAsALibraryMemberOpensThroughTheReaders) {
  const Bytes notes = numberedLines(500, "A note, number ");
  const Bytes pma = LzhWriter().member(lzhMember(0, "-pm0-", "NOTES.TXT", notes)).end().build();
  const Bytes sfx = concat({programLead(), pma});
  TempDir dir;
  const std::string path = dir.write(
      "OUTER.LBR", LbrWriter().member("NOTES.PMA", pma).member("NOTES.COM", sfx).member("NOTES.BIN", sfx).build());
  cli::OpenedArchive outer = cli::openArchive(path);
  ASSERT_EQ(outer.status, cli::OpenStatus::ok) << outer.message;
  cli::MemberReading reading(*outer.archive);
  struct Case {
    std::size_t index;
    bool opens;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
    const cli::MemberView member = reading.view(outer.archive->member(c.index));
    SCOPED_TRACE(member.member.name);
    cli::OpenedMember inner = cli::openMember(reading, member, cli::Reading::decoded, path + "/" + member.member.name);
    EXPECT_EQ(inner.check.result, cli::MemberResult::ok) << inner.check.detail;
    if (!c.opens) {
      EXPECT_EQ(inner.opened.status, cli::OpenStatus::notLibrary);
      continue;
    }
    ASSERT_EQ(inner.opened.status, cli::OpenStatus::ok) << inner.opened.message;
    const cli::Archive& archive = *inner.opened.archive;
    EXPECT_EQ(archive.format(), ArchiveFormat::lzh);
    EXPECT_TRUE(archive.problems().empty()) << "the records' 0x1A padding after the end marker is not read";
    ASSERT_EQ(archive.memberCount(), 1u);
    cli::MemberReading innerReading(archive);
    CollectingWriter decoded;
    const cli::MemberCheck check = innerReading.check(innerReading.view(archive.member(0)), cli::Reading::decoded,
                                                      &decoded);
    EXPECT_EQ(check.result, cli::MemberResult::ok) << check.detail;
    EXPECT_TRUE(sameBytes(notes, decoded.out));
  }
}

}  // namespace
}  // namespace zobrix::testing
