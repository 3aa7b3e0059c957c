// The command line for scripts on LZH archives the tests build, through
// the real executable: the walk over every kind of header and every kind
// of damage (-l, -t and -x each stating the exit status, the messages and
// the files written, and nothing written outside -d), names that must not
// become paths, symbolic links, -l's columns with -v, the fields of
// --json, a self-extracting file and standard input, and members that are
// themselves squeezed, crunched or CrLZH files (decoded once more, or left
// as they are under -n).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "codec/lh_huffman_decoder.h"
#include "support/archive_walk.h"
#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/crlzh_encoder.h"
#include "support/cruncher.h"
#include "support/lbr_writer.h"
#include "support/lh_huffman_encoder.h"
#include "support/lzh_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;
using Files = std::map<std::string, Bytes>;

// Every expected message in this file spells this name out as "zobrix: T.LZH: ...", so renaming it
// here means editing those strings too.
const char kArchive[] = "T.LZH";

const Bytes kOne = toBytes("one\r\n");  // a level-0 member of it takes 36 bytes with its 31-byte header
// It has the same length as kOne, so at level 0 its member takes 36 bytes as well: the second
// header stands at offset 36 and the archive without an end marker stops at 72. The expected
// messages have both offsets written in.
const Bytes kTwo = toBytes("two\r\n");

// The zone is set for each run, so no expected time depends on the machine's own; only the tests
// that show times in another zone pass one.
RunResult zobrix(const std::vector<std::string>& arguments, const TempDir& dir, const char* zone = "UTC") {
  return runProgram(zobrixExe(), arguments, {}, dir.path(), {{"TZ", zone}});
}



// The writer is returned open, with no end marker. Each case adds what follows, whose header then
// begins at offset 36, and calls end() only where the 0x00 belongs.
LzhWriter withOne() { return std::move(LzhWriter().member(lzhMember(0, "-lh0-", "ONE.TXT", kOne))); }

// A sound member as it stands. The damage cases change one field of the returned plan before it is
// written, so that field alone accounts for the fault reported.
LzhMemberPlan two(int level = 0) { return lzhMember(level, "-lh0-", "TWO.TXT", kTwo); }

// -lh5- data of `file`, for a member that states its own sizes and CRC.
LzhMemberPlan packed(int level, const std::string& name, const Bytes& file) {
  LzhMemberPlan plan = lzhMember(level, "-lh5-", name, lhHuffmanEncode(file, codec::kLh5Format));
  // lzhMember was handed the packed stream, so the size and CRC of the file itself have to be put
  // in here: they are what the decoded bytes are checked against.
  plan.originalSize = static_cast<uint32_t>(file.size());
  plan.crc = arcCrc(file);
  return plan;
}

// A level-2 member whose T is 256: its header's first byte is 0x00.
LzhMemberPlan ofPageSize() {
  LzhMemberPlan plan = two(2);
  // The header is measured before the padding is set, and the padding makes up the difference to
  // 256. A level-2 header starts with its total size as two bytes, low byte first, so 256 (0x0100)
  // is stored as 00 01.
  plan.padding = Bytes(256 - lzhHeaderBytes(plan).size(), 0);
  return plan;
}

// ---------------------------------------------------------------------------
// The walk: every kind of member, and damage between and inside members.

std::vector<ArchiveWalkCase> walkCases() {
  // For a fault inside a member -x prints -t's message with this tail in place of the newline, so
  // those cases build both texts from one. Faults of the archive itself read the same in both
  // runs.
  const std::string kNotWritten = "; no file written (-k keeps what was decoded)\n";
  const std::string both = "ONE.TXT      ok\nTWO.TXT      ok\n";
  // A fault between members is counted apart from the members: none has failed, yet the summary
  // ends in "1 fault" and the run exits with 1.
  const std::string oneTested = "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an LZH archive; 1 fault\n";
  const Files justOne = {{"ONE.TXT", kOne}};
  const Files oneAndTwo = {{"ONE.TXT", kOne}, {"TWO.TXT", kTwo}};
  std::vector<ArchiveWalkCase> cases;

  // Each case gives, in order, its label, the archive, the lines -l lists and its exit status,
  // -t's output, messages and exit status, then the files -x writes and its messages. A last
  // number is -x's exit status, given where -x fails though -t does not: a link or a nameless
  // member tests good but can't be written.
  cases.push_back({"every header level, a directory and a link: the directory writes nothing, the link fails -x",
                   [] {
                     // The directory's name field is empty and its path comes from the 0x02
                     // extended header alone, where 0xFF stands between folders. It is listed as
                     // DOCS without a trailing separator.
                     LzhMemberPlan directory = lzhMember(1, "-lhd-", "", {});
                     directory.extended = {{0x02, toBytes("DOCS\xFF")}};
                     LzhMemberPlan link = lzhMember(1, "-lhd-", "LATEST", {});
                     // The path header and the name are joined before the split at "|":
                     // "LATEST|DOCS/" and "LATEST" give the path LATEST and the target
                     // DOCS/LATEST. The 0x50 header holds the Unix mode, and 0xA1FF is that of a
                     // symbolic link.
                     link.extended = {{0x02, toBytes("LATEST|DOCS\xFF")}, {0x50, le16(0xA1FF)}};
                     LzhMemberPlan three = lzhMember(3, "-lh0-", "THREE.TXT", kOne);
                     // This header is added, not assigned as for the two members above: at level 3
                     // the name is itself an extended header, and replacing the list would lose
                     // it.
                     three.extended.push_back({0x02, toBytes("DOCS\xFF")});
                     return withOne().member(two(1)).member(directory).member(link).member(three).end().build();
                   }(),
                   {"ONE.TXT -lh0-", "TWO.TXT -lh0-", "DOCS -lhd-", "LATEST -> DOCS/LATEST -lhd-",
                    "DOCS/THREE.TXT -lh0-"},
                   0,
                   both +
                       "DOCS         ok\nLATEST -> DOCS/LATEST ok\nDOCS/THREE.TXT ok\n"
                       "5 members tested: 5 good, 0 failed; an LZH archive\n",
                   "", 0, {{"ONE.TXT", kOne}, {"TWO.TXT", kTwo}, {"DOCS/THREE.TXT", kOne}},
                   "zobrix: T.LZH: LATEST -> DOCS/LATEST: not extracted: a symbolic link, which is never made\n", 1});

  // Both headers are sound, so -l exits with 0 and the walk can step over the data it can't
  // decode. TWO.TXT comes last to show that the run does go on.
  cases.push_back({"an unknown method and -lh2- are listed and reported unsupported; the run goes on",
                   withOne()
                       .member(lzhMember(1, "-lh9-", "ODD.TXT", toBytes("odd")))
                       .member(lzhMember(0, "-lh2-", "LH2.TXT", toBytes("lh2")))
                       .member(two())
                       .end()
                       .build(),
                   {"ONE.TXT -lh0-", "ODD.TXT -lh9-", "LH2.TXT -lh2-", "TWO.TXT -lh0-"}, 0,
                   "ONE.TXT      ok\nODD.TXT      unsupported\nLH2.TXT      unsupported\nTWO.TXT      ok\n"
                   "4 members tested: 2 good, 2 failed; an LZH archive\n",
                   "zobrix: T.LZH: ODD.TXT: unsupported: method -lh9-, which this program does not decode\n"
                   "zobrix: T.LZH: LH2.TXT: unsupported: method -lh2-, which this program does not decode\n",
                   1, oneAndTwo,
                   "zobrix: T.LZH: ODD.TXT: unsupported: method -lh9-, which this program does not decode" +
                       kNotWritten +
                       "zobrix: T.LZH: LH2.TXT: unsupported: method -lh2-, which this program does not decode" +
                       kNotWritten});

  Bytes cutHeader = lzhHeaderBytes(two());
  // Twenty bytes are fewer than even the fixed fields of a level-0 header take, and nothing is
  // written after them, so the file ends inside the header.
  cutHeader.resize(20);
  const std::string cut = "zobrix: T.LZH: the archive ends inside the header at offset 36\n";
  cases.push_back({"a header cut short", withOne().raw(cutHeader).build(), {"ONE.TXT -lh0-"}, 1, oneTested, cut, 1,
                   justOne, cut});

  LzhMemberPlan badCrc = two(2);
  // This value replaces the computed CRC. The sound TWO.TXT behind the bad header must stay
  // unlisted: once a header is in doubt, so is the length that leads to the next one.
  badCrc.headerCrcValue = 0x1234;
  const std::string crcText =
      "zobrix: T.LZH: bad header at offset 36: its header CRC does not agree; nothing after it is read\n";
  cases.push_back({"a bad header CRC at level 2 stops the reading",
                   withOne().member(badCrc).member(two()).end().build(),
                   {"ONE.TXT -lh0-"}, 1, oneTested, crcText, 1, justOne, crcText});

  LzhMemberPlan badSum = two(1);
  // The case works only while the header's true sum is not 0x00; a change to the name or the sizes
  // in two(1) could in principle make it so.
  badSum.checksum = 0x00;
  const std::string sumText =
      "zobrix: T.LZH: bad header at offset 36: its checksum does not agree; nothing after it is read\n";
  cases.push_back({"a bad checksum at level 1 stops the reading", withOne().member(badSum).member(two()).end().build(),
                   {"ONE.TXT -lh0-"}, 1, oneTested, sumText, 1, justOne, sumText});

  LzhMemberPlan badMethod = two();
  // The dashes and the length are right and only "@" is out of place. Compare -lh9- above, which
  // is well formed and therefore a member that is listed as unsupported, not a bad header.
  badMethod.method = toBytes("-l@5-");
  const std::string methodText =
      "zobrix: T.LZH: bad header at offset 36: no method name at bytes 2 to 6; nothing after it is read\n";
  cases.push_back({"a method that is no method name stops the reading",
                   withOne().member(badMethod).member(two()).end().build(), {"ONE.TXT -lh0-"}, 1, oneTested,
                   methodText, 1, justOne, methodText});

  LzhMemberPlan pastHeader = two(2);
  pastHeader.extended.push_back({0x3F, toBytes("a comment")});
  // The size stated is four bytes less than the header really takes, so the last extended header
  // in the chain reaches beyond it. The size is measured after the comment is added; the other way
  // round, it would fall short by more.
  pastHeader.sizeField = static_cast<uint32_t>(lzhHeaderBytes(pastHeader).size() - 4);
  const std::string pastText =
      "zobrix: T.LZH: bad header at offset 36: an extended header runs past the header; nothing after it is read\n";
  cases.push_back({"an extended header past the header's size stops the reading",
                   withOne().member(pastHeader).end().build(), {"ONE.TXT -lh0-"}, 1, oneTested, pastText, 1, justOne,
                   pastText});

  LzhMemberPlan past = two();
  // Five data bytes are there and 500 are claimed, which leaves the 495 of the message. No end()
  // follows, since its 0x00 would count as one more data byte and make that 494.
  past.compressedSize = 500;
  cases.push_back({"data past the end of the file: the member ends early, nothing after it",
                   withOne().member(past).build(), {"ONE.TXT -lh0-", "TWO.TXT -lh0-"}, 1,
                   "ONE.TXT      ok\nTWO.TXT      ends-early\n2 members tested: 1 good, 1 failed; an LZH archive\n",
                   "zobrix: T.LZH: TWO.TXT: ends-early: the archive ends 495 bytes inside this member\n", 1, justOne,
                   "zobrix: T.LZH: TWO.TXT: ends-early: the archive ends 495 bytes inside this member" + kNotWritten});

  LzhMemberPlan pastDirectory = lzhMember(1, "-lhd-", "DOCS", {});
  // No data follows at all, so all 9 bytes are missing. A directory has nothing to decode and
  // stays ok; the fault is charged to the archive, and the message gives the member's offset, not
  // its name.
  pastDirectory.compressedSize = 9;
  const std::string directoryPast =
      "zobrix: T.LZH: the archive ends 9 bytes inside the member at offset 36\n";
  cases.push_back({"a directory whose data runs past the end of the file", withOne().member(pastDirectory).build(),
                   {"ONE.TXT -lh0-", "DOCS -lhd-"}, 1,
                   "ONE.TXT      ok\nDOCS         ok\n2 members tested: 2 good, 0 failed; an LZH archive; 1 fault\n",
                   directoryPast, 1, justOne, directoryPast});

  LzhMemberPlan early = lzhMember(0, "-lh5-", "EARLY.TXT", {});
  // The packed data is empty and the compressed size agrees with that, so the walk finds the end
  // marker and -l exits with 0. Only decoding shows that none of the 10 bytes is there.
  early.originalSize = 10;
  cases.push_back({"data that ends before the original size", withOne().member(early).end().build(),
                   {"ONE.TXT -lh0-", "EARLY.TXT -lh5-"}, 0,
                   "ONE.TXT      ok\nEARLY.TXT    ends-early\n2 members tested: 1 good, 1 failed; an LZH archive\n",
                   "zobrix: T.LZH: EARLY.TXT: ends-early: its data ends after 0 of its 10 bytes\n", 1, justOne,
                   "zobrix: T.LZH: EARLY.TXT: ends-early: its data ends after 0 of its 10 bytes" + kNotWritten});

  LzhMemberPlan wrongCrc = packed(1, "ABRA.TXT", toBytes("ABRACADABRA ABRACADABRA"));
  // Flipping one bit makes a value that is certain to differ from the right one. The data and the
  // sizes stay true, so the member decodes to its full length and fails on the CRC alone.
  wrongCrc.crc ^= 0x0100;
  cases.push_back({"a CRC that does not agree", withOne().member(wrongCrc).end().build(),
                   {"ONE.TXT -lh0-", "ABRA.TXT -lh5-"}, 0,
                   "ONE.TXT      ok\nABRA.TXT     crc-bad\n2 members tested: 1 good, 1 failed; an LZH archive\n",
                   "zobrix: T.LZH: ABRA.TXT: crc-bad: its CRC does not agree with its decoded bytes\n", 1, justOne,
                   "zobrix: T.LZH: ABRA.TXT: crc-bad: its CRC does not agree with its decoded bytes" + kNotWritten});

  LzhMemberPlan wrongSize = two();
  // Stored data is copied, not decoded, so its length can be held against the header directly: 5
  // bytes against 100. The compressed size is still right, and the walk goes on to the end marker.
  wrongSize.originalSize = 100;
  const std::string sizeBad = "zobrix: T.LZH: TWO.TXT: size-bad: its header gives 100 bytes, its data holds 5";
  cases.push_back({"stored data of another length than its original size is a fault of the member",
                   withOne().member(wrongSize).end().build(), {"ONE.TXT -lh0-", "TWO.TXT -lh0-"}, 0,
                   "ONE.TXT      ok\nTWO.TXT      size-bad\n2 members tested: 1 good, 1 failed; an LZH archive\n",
                   sizeBad + "\n", 1, justOne, sizeBad + kNotWritten});

  // Two members of 36 bytes end at 72. This is the one message among the cases that leaves the
  // exit status of all three runs at 0.
  const std::string noEnd = "zobrix: T.LZH: no end marker: the archive stops at offset 72\n";
  cases.push_back({"no end marker: told, the members kept, the run not failed", withOne().member(two()).build(),
                   {"ONE.TXT -lh0-", "TWO.TXT -lh0-"}, 0, both + "2 members tested: 2 good, 0 failed; an LZH archive\n",
                   noEnd, 0, oneAndTwo, noEnd});

  // TWO.TXT is whole and would be listed if the walk read on past the 0x00.
  cases.push_back({"a member after the 0x00 and the 0x1A padding are not read",
                   withOne().end().member(two()).raw(Bytes(90, 0x1A)).build(), {"ONE.TXT -lh0-"}, 0,
                   "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an LZH archive\n", "", 0, justOne, ""});

  // Taking the first 0x00 for the end would lose TWO.TXT here, so the reader has to look further
  // than one byte.
  cases.push_back({"a level-2 header of 256 bytes begins with 0x00 and is no end marker",
                   withOne().member(ofPageSize()).end().build(), {"ONE.TXT -lh0-", "TWO.TXT -lh0-"}, 0,
                   both + "2 members tested: 2 good, 0 failed; an LZH archive\n", "", 0, oneAndTwo, ""});

  LzhMemberPlan nameless = two(2);
  // At level 2 the name is held in an extended header, so clearing the list takes it away. -l then
  // prints nothing before the method, while -t and -x call the member by its place, counted from
  // 1.
  nameless.extended.clear();
  cases.push_back({"a member with no name is listed by position and not extracted",
                   withOne().member(nameless).end().build(), {"ONE.TXT -lh0-", " -lh0-"}, 0,
                   "ONE.TXT      ok\n(member 2)   ok\n2 members tested: 2 good, 0 failed; an LZH archive\n", "", 0,
                   justOne, "zobrix: T.LZH: (member 2): not extracted: its name is empty\n", 1});
  return cases;
}

TEST(CliLzh, EveryKindOfMemberAndEveryDamageAsTheRunsReportThem) {
  // checkArchiveWalk calls its runner with two arguments. A function's default arguments are lost
  // when it is passed as a value, so the lambda supplies the zone.
  const ZobrixRun run = [](const std::vector<std::string>& arguments, const TempDir& dir) {
    return zobrix(arguments, dir);
  };
  for (const ArchiveWalkCase& c : walkCases()) checkArchiveWalk(c, kArchive, run);
}

// ---------------------------------------------------------------------------
// Names: a stored path is cleaned into folders below -d and a name, never
// anything outside it; names the other readers refuse are refused alike.

TEST(CliLzh, StoredPathsStayBelowTheTarget) {
  // The folder part goes into a 0x02 extended header with 0xFF between its parts, added after any
  // that hold the name; an empty one adds no header. Each member's contents are a single distinct
  // byte.
  auto member = [](int level, const std::string& directory, const std::string& name, const std::string& bytes) {
    LzhMemberPlan plan = lzhMember(level, "-lh0-", name, toBytes(bytes));
    if (!directory.empty()) plan.extended.push_back({0x02, toBytes(directory)});
    return plan;
  };
  TempDir dir;
  TempDir elsewhere;
  // Drive letters, leading separators and ".." are dropped and "\" separates folders:
  // C:\DOS\DRIVE.TXT becomes DOS/DRIVE.TXT, and /tmp, "..", evil.txt becomes tmp/evil.txt. The
  // literal "a\xFF" "b" is split because b is a hex digit and would join the escape. The s suffix
  // keeps the bytes after the \0, which a plain literal would lose; the name ends at that zero.
  dir.write(kArchive, LzhWriter()
                          .member(member(0, "", "..\\..\\UP.TXT", "1"))
                          .member(member(0, "", "/etc/ABS.TXT", "2"))
                          .member(member(0, "", "C:\\DOS\\DRIVE.TXT", "3"))
                          .member(member(1, "/tmp\xFF..\xFF", "evil.txt", "4"))
                          .member(member(2, "a\xFF" "b", "amiga.txt", "5"))  // no final 0xFF
                          .member(member(1, "", "unix/sep/x.txt", "6"))
                          .member(member(2, "\x1b]2;\xFF", "title.txt", "7"))
                          .member(member(2, "", "a?b.txt", "8"))
                          .member(member(1, "", "pipe|not-a-link.txt", "9"))
                          .member(member(2, "", "\x93\xFA\x96\x7B.txt", "0"))
                          .member(member(1, "", "name.txt\0the comment"s, "c"))
                          .member(member(1, "", "linked/through.txt", "L"))
                          .end()
                          .build());
  std::filesystem::create_directory(dir.file("out"));
  // The link is planted before the run and leads out of the target, so linked/through.txt would
  // land in the other folder if -x followed it.
  std::filesystem::create_directory_symlink(elsewhere.path(), dir.file("out/linked"));
  RunResult run = zobrix({"-x", "-d", "out", kArchive}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  // Three members are refused and the rest still written. The control byte sits in a folder's
  // name, so the message gives that folder as well, with the byte shown as ^[. A "|" in an
  // ordinary file's name is no link and passes.
  EXPECT_EQ(run.err,
            "zobrix: T.LZH: ^[]2;/title.txt: not extracted: its folder ^[]2;: its name holds a control byte\n"
            "zobrix: T.LZH: a?b.txt: not extracted: its name holds a wildcard\n"
            "zobrix: T.LZH: linked/through.txt: not extracted: linked is a symbolic link, which is never followed\n");
  // In the tree a trailing "/" marks a folder and "@" a link; the planted link is still there and
  // still a link.
  EXPECT_EQ(dir.tree("out"),
            (Names{"DOS/", "DOS/DRIVE.TXT", "UP.TXT", "a/", "a/b/", "a/b/amiga.txt", "etc/", "etc/ABS.TXT", "linked@",
                   "name.txt", "pipe|not-a-link.txt", "tmp/", "tmp/evil.txt", "unix/", "unix/sep/", "unix/sep/x.txt",
                   "\x93\xFA\x96\x7B.txt"}));
  // These two checks cover both ways out: through the link, and into the working folder beside the
  // archive and "out".
  EXPECT_TRUE(elsewhere.entries().empty());
  EXPECT_EQ(dir.entries(), (Names{kArchive, "out"}));
}

// A link is listed with its target and never made, in any form; a file
// whose path goes through the link's name goes into an ordinary folder.
TEST(CliLzh, LinksAreListedWithTheirTargetAndNeverMade) {
  LzhMemberPlan link = lzhMember(1, "-lhd-", "etc", {});
  link.os = 'U';
  // Joined with the name, the path reads "etc|../../etc": the link etc and its target ../../etc.
  // The target is only shown, so unlike a path its ".." parts are kept.
  link.extended = {{0x02, toBytes("etc|..\xFF..\xFF")}, {0x50, le16(0xA1FF)}};
  LzhMemberPlan through = lzhMember(1, "-lh0-", "passwd", toBytes("root:x:0:0\n"));
  through.extended = {{0x02, toBytes("etc\xFF")}};
  LzhMemberPlan level0 = lzhMember(0, "-lhd-", "tmp|/tmp", {});
  // Level 0 has no extended headers, so the link's mode is carried in the Unix area after the CRC,
  // and path and target share the name field.
  level0.area = lzhUnixArea(0, 0xA1FF);
  TempDir dir;
  dir.write(kArchive, LzhWriter().member(link).member(through).member(level0).end().build());
  RunResult listed = zobrix({"-l", "--json", kArchive}, dir);
  const nlohmann::json members = nlohmann::json::parse(bytesToString(listed.out))["members"];
  EXPECT_EQ(members[0]["name"], "etc -> ../../etc");
  EXPECT_EQ(members[0]["kind"], "link");
  EXPECT_EQ(members[0]["link_target"], "../../etc");
  EXPECT_EQ(members[1]["kind"], "file");
  EXPECT_TRUE(members[1]["link_target"].is_null());
  EXPECT_EQ(members[2]["name"], "tmp -> /tmp");
  RunResult run = zobrix({"-x", "-d", "out", kArchive}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  // The two links count as failed, not skipped, which is why the run exits with 1 though the only
  // file was written.
  EXPECT_EQ(bytesToString(run.out), "etc/passwd            11  -lh0-\n3 members: 1 written, 0 skipped, 2 failed\n");
  EXPECT_EQ(run.err,
            "zobrix: T.LZH: etc -> ../../etc: not extracted: a symbolic link, which is never made\n"
            "zobrix: T.LZH: tmp -> /tmp: not extracted: a symbolic link, which is never made\n");
  // "etc/" is a folder that -x made for passwd. Had the link been made first, the file would have
  // gone through it to ../../etc.
  EXPECT_EQ(dir.tree("out"), (Names{"etc/", "etc/passwd"}));
  // The bare name is enough to select the member stored as etc/passwd.
  RunResult selected = zobrix({"-p", kArchive, "passwd"}, dir);
  EXPECT_EQ(bytesToString(selected.out), "root:x:0:0\n");
}

// ---------------------------------------------------------------------------
// -l's columns, with -v the header level, the writer's system and the CRC;
// the JSON's own fields; a comment.

TEST(CliLzh, ListShowsLevelsSystemsCrcsAndComments) {
  LzhMemberPlan dos = lzhMember(1, "-lh0-", "DOS.TXT", kOne);
  // A DOS clock counts in steps of two seconds, so the seconds given here have to be even to come
  // back unchanged.
  dos.time = lzhDosTime(1991, 8, 11, 16, 2, 28);  // a clock: shown as it is in any zone
  LzhMemberPlan cpm = lzhMember(2, "-lh0-", "cpm.txt", kTwo);
  cpm.os = 'C';
  // New York is four hours behind UTC in August, so this member and the one before it show the
  // same time there although they store it differently.
  cpm.time = 681940948;  // 1991-08-11 20:02:28 UTC: shown in the zone
  LzhMemberPlan pmarc = lzhMember(0, "-pm0-", "PM.TXT", kOne);
  // In this level-0 header the bytes after the CRC are text, which is listed as the member's
  // comment.
  pmarc.area = toBytes("The file's memo.");
  TempDir dir;
  dir.write(kArchive, LzhWriter().member(dos).member(cpm).member(pmarc).end().build());
  RunResult run = zobrix({"-l", "-v", kArchive}, dir, "America/New_York");
  EXPECT_EQ(run.exitStatus, 0) << run;
  // The CRCs are computed from the contents, so a change to kOne or kTwo needs no new digits here.
  // PM.TXT holds kOne and shares the first one.
  char one[8], second[8];
  std::snprintf(one, sizeof one, "%04X", arcCrc(kOne));
  std::snprintf(second, sizeof second, "%04X", arcCrc(kTwo));
  EXPECT_EQ(bytesToString(run.out),
            " Slot Level      OS  CRC Name             Bytes  Original   Decoded Ratio  Method      Inner       "
            "Decoded name   Date                 Comment\n"
            "    1     1  MS-DOS " + std::string(one) + " DOS.TXT              5         5         5  100%  -lh0-"
            "       -           DOS.TXT        1991-08-11 16:02:28\n"
            "    2     2    CP/M " + std::string(second) + " cpm.txt              5         5         5  100%  -lh0-"
            "       -           cpm.txt        1991-08-11 16:02:28\n"
            "    3     0       - " + std::string(one) + " PM.TXT               5         5         5  100%  -pm0-"
            "       -           PM.TXT         -                    The file's memo.\n"
            "3 members, 15 bytes, 15 original (15 decoded, 100%); an LZH archive\n");

  RunResult json = zobrix({"-l", "--json", kArchive}, dir, "America/New_York");
  const nlohmann::json document = nlohmann::json::parse(bytesToString(json.out));
  EXPECT_EQ(document["format"], "lzh");
  EXPECT_EQ(document["first_header"], 0);
  EXPECT_TRUE(document["slots"].is_null());
  const nlohmann::json& middle = document["members"][1];
  EXPECT_EQ(middle["header_level"], 2);
  EXPECT_EQ(middle["os"], "C");
  EXPECT_EQ(middle["os_name"], "CP/M");
  EXPECT_EQ(middle["kind"], "file");
  // The first member takes 39 bytes: a level-1 header of 34, three more than level 0's 31 for the
  // system byte and the size of the next extended header, and 5 of data.
  EXPECT_EQ(middle["header_offset"], 39);
  EXPECT_EQ(middle["modified"], "1991-08-11T16:02:28");
  EXPECT_EQ(middle["modified_epoch"], 681940948);
  EXPECT_EQ(document["members"][0]["modified_epoch"], 681940948) << "its clock read as New York's: 16:02:28 EDT";
  // The same archive in UTC turns the two around. The DOS clock keeps its text and its epoch falls
  // by 14400 seconds, four hours; the Unix time keeps its epoch and its text moves to 20:02:28.
  RunResult utc = zobrix({"-l", "--json", kArchive}, dir, "UTC");
  const nlohmann::json inUtc = nlohmann::json::parse(bytesToString(utc.out))["members"];
  EXPECT_EQ(inUtc[0]["modified"], "1991-08-11T16:02:28");
  EXPECT_EQ(inUtc[0]["modified_epoch"], 681926548);
  EXPECT_EQ(inUtc[1]["modified"], "1991-08-11T20:02:28");
  EXPECT_EQ(inUtc[1]["modified_epoch"], 681940948);
  const nlohmann::json& last = document["members"][2];
  EXPECT_TRUE(last["os"].is_null()) << "level 0 records no system";
  EXPECT_EQ(last["comment"], "The file's memo.");
  EXPECT_EQ(last["method"], "-pm0-");
}

// A program in front of the archive (a .COM named on the command line),
// and the archive on standard input.
TEST(CliLzh, ASelfExtractingFileAndStandardInput) {
  const Bytes archive = withOne().member(two(2)).end().build();
  // The program is 2 + 26 + 600 = 628 bytes long. -t has to report exactly that as the archive's
  // start, so nothing in these bytes may pass for a header.
  Bytes program = concat({{0xEB, 0x1C}, toBytes("LArc's SFX, or one like it"), randomBytes(600, 4)});
  TempDir dir;
  dir.write("SFX.COM", concat({program, archive}));
  RunResult run = zobrix({"-x", "-d", "out", "SFX.COM"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(dir.entries("out"), (Names{"ONE.TXT", "TWO.TXT"}));
  RunResult tested = zobrix({"-t", "SFX.COM"}, dir);
  EXPECT_EQ(bytesToString(tested.out), "ONE.TXT      ok\nTWO.TXT      ok\n2 members tested: 2 good, 0 failed; an LZH "
                                       "archive behind a program of " + std::to_string(program.size()) + " bytes\n");
  dir.write(kArchive, archive);
  // Redirecting standard input takes a shell, hence the other runner; "-" in place of a file name
  // makes the program read it.
  RunResult piped = runZobrixShell("\"$Z\" -p - < T.LZH", dir);
  EXPECT_EQ(piped.exitStatus, 0) << piped;
  EXPECT_EQ(bytesToString(piped.out), "one\r\ntwo\r\n");
}

// Under -r an LZH archive held in a library is opened, and a library held
// in an LZH archive; a self-extracting one only in a member named as a
// program, as in a folder walk.
TEST(CliLzh, ArchivesInsideArchivesUnderR) {
  const Bytes notes = numberedLines(30);
  const Bytes lzh = LzhWriter().member(packed(1, "NOTES.TXT", notes)).end().build();
  const Bytes sfx = concat({{0xEB, 0x1C}, toBytes("a program's code"), randomBytes(300, 8), lzh});
  // B.COM and C.BIN hold the same bytes, so only their names can account for the one being opened
  // and the other written as a file.
  const Bytes library = LbrWriter().member("A.LZH", lzh).member("B.COM", sfx).member("C.BIN", sfx).build();
  TempDir dir;
  dir.write("OUTER.LZH", LzhWriter().member(lzhMember(2, "-lh0-", "LIB/INNER.LBR", library)).end().build());
  // The library is stored under a folder, so the expected paths cover a stored folder and two
  // levels of nesting at once.
  RunResult run = zobrix({"-x", "-r", "-d", "out", "OUTER.LZH"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  // Each archive that is opened becomes a folder of its own name, and C.BIN stays a file.
  EXPECT_EQ(dir.tree("out"), (Names{"LIB/", "LIB/INNER.LBR/", "LIB/INNER.LBR/A.LZH/", "LIB/INNER.LBR/A.LZH/NOTES.TXT",
                                    "LIB/INNER.LBR/B.COM/", "LIB/INNER.LBR/B.COM/NOTES.TXT", "LIB/INNER.LBR/C.BIN"}));
  EXPECT_TRUE(sameBytes(notes, dir.read("out/LIB/INNER.LBR/A.LZH/NOTES.TXT")));
  EXPECT_TRUE(sameBytes(notes, dir.read("out/LIB/INNER.LBR/B.COM/NOTES.TXT")));
  // A library keeps its members in whole records, so C.BIN comes out padded. The notes do not,
  // because the LZH header gives their exact size, and the padding behind the inner archive's end
  // marker is not read.
  EXPECT_TRUE(sameBytes(paddedToRecords(sfx), dir.read("out/LIB/INNER.LBR/C.BIN")));
  RunResult tested = zobrix({"-t", "-r", "OUTER.LZH"}, dir);
  EXPECT_EQ(tested.exitStatus, 0) << tested;
}

// ---------------------------------------------------------------------------
// Members that are themselves compressed CP/M files.

struct InnerCase {
  std::string label;
  Bytes inner;             // the file the member holds
  std::string written;     // -x's line for it
  // The JSON's inner_method; -x's line shows the same word after the "+".
  std::string innerMethod;
};

// The 7492 in the expected lines is this text's length: 400 lines of 14 characters and a two-byte
// line end make 6400, and the digits of 1 to 400 add 9 + 180 + 903 = 1092.
Bytes innerText() { return numberedLines(400, "An inner line "); }

TEST(CliLzh, AnInnerCompressedFileIsDecodedOnceMoreAndLeftAsItIsUnderN) {
  const Bytes text = innerText();
  CrunchOptions crunched;
  crunched.nameField = "INNER.TXT";
  // Each compressed form records the name INNER.TXT inside itself, and the decoded file gets that
  // name.
  const InnerCase cases[] = {
      {"a squeezed file", squeeze(text, "INNER.TXT"), "SUB/INNER.TXT       7492  -lh5-+squeezed\n", "squeezed"},
      {"a crunched file", crunch(text, crunched), "SUB/INNER.TXT       7492  -lh5-+crunched-2\n", "crunched-2"},
      {"a CrLZH file", crlzhFile(text, "INNER.TXT"), "SUB/INNER.TXT       7492  -lh5-+crlzh-2\n", "crlzh-2"},
  };
  for (const InnerCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // The member is packed twice: the compressed file is -lh5- data in turn, and the size and CRC
    // in the LZH header are those of the compressed file. The stored name ends in .TQT so that the
    // tests can tell it from the recorded one.
    dir.write(kArchive, LzhWriter().member(packed(1, "SUB\\INNER.TQT", c.inner)).end().build());
    RunResult decoded = zobrix({"-x", "-d", "out", kArchive}, dir);
    EXPECT_EQ(decoded.exitStatus, 0) << decoded;
    EXPECT_EQ(bytesToString(decoded.out), c.written + "1 member: 1 written, 0 skipped, 0 failed\n");
    // The recorded name replaces only the last part of the path; the folder still comes from the
    // LZH header.
    EXPECT_EQ(dir.tree("out"), (Names{"SUB/", "SUB/INNER.TXT"}));
    EXPECT_TRUE(sameBytes(text, dir.read("out/SUB/INNER.TXT")));

    // Under -n only the -lh5- layer is undone, so the file keeps its stored name and holds the
    // compressed bytes. -p -n must give the same ones.
    RunResult outer = zobrix({"-x", "-n", "-d", "raw", kArchive}, dir);
    EXPECT_EQ(outer.exitStatus, 0) << outer;
    EXPECT_EQ(dir.tree("raw"), (Names{"SUB/", "SUB/INNER.TQT"}));
    EXPECT_TRUE(sameBytes(c.inner, dir.read("raw/SUB/INNER.TQT")));
    RunResult printed = zobrix({"-p", "-n", kArchive}, dir);
    EXPECT_TRUE(sameBytes(c.inner, printed.out));

    // The listing keeps both names apart: "name" is the stored path with its folder,
    // "decoded_name" the recorded name alone.
    RunResult listed = zobrix({"-l", "--json", kArchive}, dir);
    const nlohmann::json member = nlohmann::json::parse(bytesToString(listed.out))["members"][0];
    EXPECT_EQ(member["inner_method"], c.innerMethod);
    EXPECT_EQ(member["decoded_name"], "INNER.TXT");
    EXPECT_EQ(member["name"], "SUB/INNER.TQT");
  }
}

}  // namespace
}  // namespace zobrix::testing
