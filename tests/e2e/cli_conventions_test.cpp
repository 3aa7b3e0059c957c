// The script modes as users of unzip, tar and unar expect them: -a turns
// only text into text, no member of a run replaces another, a bad
// directory CRC is never passed over in silence, the two findings of -t
// stay apart, several libraries and standard input, -q, the summaries, the
// listing's header and fields, the times of what -x writes, and the
// comment of a squeezed member's stored name.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using Names = std::vector<std::string>;
using Json = nlohmann::json;

RunResult zobrix(const std::vector<std::string>& arguments, const TempDir& dir,
                 const std::vector<std::pair<std::string, std::string>>& env = {}) {
  return runProgram(zobrixExe(), arguments, {}, dir.path(), env);
}

RunResult shell(const std::string& command, const TempDir& dir) {
  return runProgram("/bin/bash", {"-c", command}, {}, dir.path(), {{"Z", zobrixExe()}});
}

std::string text(const RunResult& run) { return bytesToString(run.out); }
bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// A text with bit 7 set on one letter (as WordStar leaves it), CR LF line
// ends and its 0x1A end; a program with an early 0x1A among other bytes.
const Bytes kWordStarText = toBytes("the author\xA0 of it\r\nsecond line\r\n\x1A\x1A\x1A");
const Bytes kProgram = {0xC3, 0x00, 0x01, 0x1A, 0x03, 0x0D, 0x0A, 0xFF, 'c', 'o', 'd', 'e'};

Bytes textAndProgram() {
  return LbrWriter().member("NOTE.TXT", kWordStarText).member("RUN.COM", kProgram).build();
}

TEST(CliConventions, TextConversionTouchesOnlyTextMembers) {
  TempDir dir;
  dir.write("MIX.LBR", textAndProgram());
  RunResult run = zobrix({"-xa", "-d", "a", "MIX.LBR"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(bytesToString(dir.read("a/NOTE.TXT")), "the author  of it\nsecond line\n");
  Bytes program = kProgram;
  program.resize(128, kCpmEof);  // a stored member keeps its whole last record
  EXPECT_TRUE(sameBytes(program, dir.read("a/RUN.COM")));
  EXPECT_TRUE(has(text(run), "NOTE.TXT              30  stored  as text\n")) << run;
  EXPECT_TRUE(has(text(run), "RUN.COM              128  stored\n")) << run;

  // -aa converts every member.
  RunResult every = zobrix({"-xaa", "-d", "aa", "MIX.LBR"}, dir);
  EXPECT_EQ(every.exitStatus, 0) << every;
  EXPECT_TRUE(sameBytes(Bytes({0x43, 0x00, 0x01}), dir.read("aa/RUN.COM")));

  // -p -a follows the same rule.
  RunResult piped = zobrix({"-pa", "MIX.LBR"}, dir);
  EXPECT_TRUE(sameBytes(concat({toBytes("the author  of it\nsecond line\n"), program}), piped.out));
}

TEST(CliConventions, LowerCaseNamesThatMeetGetNumberedNames) {
  TempDir dir;
  dir.write("CASE.LBR", LbrWriter()
                            .member("UPPER.TQT", squeeze(toBytes("upper"), "NOTES.TXT"))
                            .member("LOWER.TQT", squeeze(toBytes("lower"), "notes.txt"))
                            .build());
  RunResult run = zobrix({"-xLf", "CASE.LBR"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(bytesToString(dir.read("notes.txt")), "upper");
  EXPECT_EQ(bytesToString(dir.read("notes_1.txt")), "lower");
  EXPECT_EQ(run.err, "zobrix: CASE.LBR: LOWER.TQT: notes.txt was written by an earlier member of this run; "
                     "written as notes_1.txt\n");
}

Bytes badDirectoryCrc() {
  Bytes library = LbrWriter().member("A.TXT", toBytes("a")).member("B.TXT", toBytes("b")).build();
  library[32 + 28] ^= 0x01;  // entry 1's filler, which only the directory CRC covers
  return library;
}

TEST(CliConventions, ABadDirectoryCrcIsReportedByExtractToo) {
  TempDir dir;
  dir.write("BAD.LBR", badDirectoryCrc());
  RunResult run = zobrix({"-x", "BAD.LBR"}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err, "zobrix: BAD.LBR: directory CRC does not match: names, places or dates may be wrong\n");
  EXPECT_EQ(dir.entries(), (Names{"A.TXT", "B.TXT", "BAD.LBR"}));
  EXPECT_TRUE(has(text(run), "2 members: 2 written, 0 skipped, 0 failed\n")) << run;
}

TEST(CliConventions, TestKeepsTheRecordsCrcAndTheDataApart) {
  TempDir dir;
  const Bytes whole = squeeze(numberedLines(300), "LONG.TXT");
  Bytes cut = whole;
  cut.resize(whole.size() / 3);  // its records' CRC is right, its data ends early
  LbrWriter writer;
  writer.member("GOOD.TQT", whole).member("CUT.TQT", cut);
  Bytes library = writer.build();
  library[32 + 16] ^= 0xFF;  // GOOD.TQT's CRC field: its data is still good
  library[16] = library[17] = 0;  // and the directory's CRC made again to match
  const std::uint16_t directory = lbrCrc(Bytes(library.begin(), library.begin() + 128));
  library[16] = static_cast<std::uint8_t>(directory);
  library[17] = static_cast<std::uint8_t>(directory >> 8);
  dir.write("TWO.LBR", library);

  RunResult plain = zobrix({"-t", "TWO.LBR"}, dir);
  EXPECT_EQ(plain.exitStatus, 1);
  EXPECT_EQ(text(plain),
            "GOOD.TQT     crc-bad, data ok\n"
            "CUT.TQT      ends-early\n"
            "2 members tested: 0 good, 2 failed; 4 slots, 1 free; directory CRC ok\n");

  RunResult json = zobrix({"-t", "--json", "TWO.LBR"}, dir);
  Json document = Json::parse(text(json));
  EXPECT_EQ(document["members"][0]["crc"], "bad");
  EXPECT_EQ(document["members"][0]["data"], "ok");
  EXPECT_EQ(document["members"][0]["result"], "crc-bad");
  EXPECT_EQ(document["members"][1]["crc"], "ok");
  EXPECT_EQ(document["members"][1]["data"], "ends-early");
  EXPECT_EQ(document["summary"], (Json{{"members", 2}, {"good", 0}, {"failed", 2}, {"faults", 2}}));
}

TEST(CliConventions, AWildcardSelectsEveryLibraryAndASecondLibraryGetsAHint) {
  TempDir dir;
  dir.write("A.LBR", LbrWriter().member("ONE.TXT", toBytes("1")).build());
  dir.write("b.lbr", LbrWriter().member("TWO.TXT", toBytes("2")).build());
  RunResult both = zobrix({"-x", "-d", "out", "*.LBR"}, dir);
  EXPECT_EQ(both.exitStatus, 0) << both;
  EXPECT_EQ(dir.entries("out"), (Names{"ONE.TXT", "TWO.TXT"}));
  EXPECT_TRUE(has(text(both), "A.LBR:\n")) << both;
  EXPECT_TRUE(has(text(both), "\nb.lbr:\n")) << both;

  RunResult second = zobrix({"-x", "-d", "out2", "A.LBR", "b.lbr"}, dir);
  EXPECT_EQ(second.exitStatus, 1) << second;
  EXPECT_EQ(second.err, "zobrix: b.lbr matches no member of A.LBR (one library per command, or quote a wildcard)\n");

  RunResult none = zobrix({"-l", "*.ARK"}, dir);
  EXPECT_EQ(none.exitStatus, 2);
  EXPECT_EQ(none.err, "zobrix: *.ARK: no file matches\n");
}

TEST(CliConventions, TheLibraryIsFoundAsTheWalkFindsIt) {
  TempDir dir;
  dir.write("crlzh20.lbr", LbrWriter().member("A.TXT", toBytes("a")).build());
  for (const char* name : {"CRLZH20", "crlzh20", "CRLZH20.LBR", "Crlzh20.Lbr"}) {
    RunResult run = zobrix({"-t", name}, dir);
    EXPECT_EQ(run.exitStatus, 0) << name << run;
  }
  RunResult json = zobrix({"-l", "--json", "CRLZH20"}, dir);
  EXPECT_EQ(Json::parse(text(json))["library"], "crlzh20.lbr");  // the path as resolved
}

TEST(CliConventions, StandardInputIsALibraryToo) {
  TempDir dir;
  const Bytes inner = LbrWriter().member("IN.TXT", toBytes("inside")).build();
  dir.write("OUTER.LBR", LbrWriter().member("INNER.LBR", inner).build());
  RunResult run = shell("\"$Z\" -p OUTER.LBR INNER.LBR | \"$Z\" -t -", dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(text(run), "IN.TXT       ok\n1 member tested: 1 good, 0 failed; 4 slots, 2 free; directory CRC ok\n");
  RunResult extracted = shell("\"$Z\" -x -d out - < OUTER.LBR", dir);
  EXPECT_EQ(extracted.exitStatus, 0) << extracted;
  EXPECT_EQ(dir.entries("out"), Names{"INNER.LBR"});
}

// A path that names a pipe is read as "-" is read, with the same limit; a
// device that seeks is still no archive.
TEST(CliConventions, APipeNamedByItsPathIsReadAsStandardInputIs) {
  TempDir dir;
  dir.write("LIB.LBR", LbrWriter().member("IN.TXT", toBytes("inside")).build());
  const std::string tested = "IN.TXT       ok\n1 member tested: 1 good, 0 failed; 4 slots, 2 free; directory CRC ok\n";
  const std::string member = "inside" + std::string(122, '\x1A');  // its record, padded
  struct Case {
    std::string command;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"\"$Z\" -t <(cat LIB.LBR)", 0, tested, ""},
      {"cat LIB.LBR | \"$Z\" -t /dev/stdin", 0, tested, ""},
      {"cat LIB.LBR | \"$Z\" -p /dev/stdin IN.TXT", 0, member, ""},
      {"mkfifo FIFO && { cat LIB.LBR > FIFO & } && \"$Z\" -x -d out FIFO && cat out/IN.TXT", 0,
       "IN.TXT               128  stored\n1 member: 1 written, 0 skipped, 0 failed\n" + member, ""},
      {"\"$Z\" -l <(cat LIB.LBR) | tail -1", 0, "1 member, 128 bytes; 4 slots, 2 free; directory CRC ok\n", ""},
      {"head -c 67108865 /dev/zero | \"$Z\" -l /dev/stdin", 2, "", "zobrix: /dev/stdin: more than 64 MiB from a pipe\n"},
      {"\"$Z\" -l /dev/null", 2, "", "zobrix: /dev/null: not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunResult run = shell(c.command, dir);
    EXPECT_EQ(run.exitStatus, c.status) << run;
    EXPECT_EQ(text(run), c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(CliConventions, QuietPrintsNothingButErrors) {
  TempDir dir;
  dir.write("Q.LBR", textAndProgram());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-t", "-q", "Q.LBR"}, {"-x", "--quiet", "-d", "out", "Q.LBR"}}) {
    RunResult run = zobrix(arguments, dir);
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_TRUE(run.out.empty()) << run;
    EXPECT_EQ(run.err, "");
  }
  RunResult again = zobrix({"-xq", "-d", "out", "Q.LBR"}, dir);
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_TRUE(again.out.empty());
  EXPECT_TRUE(has(again.err, "zobrix: Q.LBR: NOTE.TXT: NOTE.TXT exists; not replaced")) << again;
}

// Entry 1 stored, with dates; a deleted entry; a squeezed member whose
// stored name carries a comment.
Bytes listingLibrary() {
  LbrWriter writer;
  LbrEntry dated = LbrEntry::named("DATED.TXT", writer.appendRecords(toBytes("dated")), 1);
  auto word = [&](std::size_t at, std::uint16_t value) {
    dated.rest[at - 16] = static_cast<std::uint8_t>(value);
    dated.rest[at - 15] = static_cast<std::uint8_t>(value >> 8);
  };
  word(18, 4000);                    // created 1988-12-13
  word(22, 9 << 11);                 // 09:00:00
  word(20, 4001);                    // changed 1988-12-14
  word(24, 25 << 11);                // hour 25: no valid time, so the creation stands
  word(26, 123);                     // pad count: 5 bytes are the member's
  writer.entry(dated);
  writer.deleted("GONE.TXT", toBytes("gone"));
  writer.member("LONG.TQT", squeeze(toBytes("long"), "LONGNAME.TEXT[ a comment ]"));
  return writer.build();
}

TEST(CliConventions, TheListingNamesItsColumnsAndCountsDeletedSlotsApart) {
  TempDir dir;
  dir.write("L.LBR", listingLibrary());
  RunResult run = zobrix({"-l", "L.LBR"}, dir, {{"TZ", "UTC"}});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(text(run),
            "Name             Bytes  Method      Decoded name   Date\n"
            "DATED.TXT            5  stored      DATED.TXT      1988-12-13 09:00:00\n"
            "LONG.TQT           128  squeezed    LONGNAME.TEXT  -\n"
            "2 members, 133 bytes; 4 slots, 1 free (1 deleted); directory CRC ok\n");

  // -n keeps the member as stored and still names its method.
  RunResult raw = zobrix({"-ln", "L.LBR", "LONG*"}, dir);
  EXPECT_TRUE(has(text(raw), "LONG.TQT           128  squeezed    LONG.TQT       -\n")) << raw;

  RunResult json = zobrix({"-l", "-v", "--json", "L.LBR"}, dir, {{"TZ", "UTC"}});
  Json document = Json::parse(text(json));
  EXPECT_EQ(document["deleted_slots"], 1);
  const Json& dated = document["members"][0];
  EXPECT_EQ(dated["modified"], "1988-12-13T09:00:00");
  EXPECT_EQ(dated["modified_epoch"], 598006800);
  EXPECT_EQ(dated["first_record"], 1);
  EXPECT_EQ(dated["decoded_bytes"], 5);
  EXPECT_EQ(dated["fault"], nullptr);
  const Json& squeezed = document["members"][1];
  EXPECT_EQ(squeezed["decoded_name"], "LONGNAME.TEXT");
  EXPECT_EQ(squeezed["comment"], "a comment");
  EXPECT_EQ(squeezed["decoded_bytes"], 4);
  EXPECT_EQ(squeezed["created_epoch"], nullptr);

  RunResult extracted = zobrix({"-x", "L.LBR", "LONG*"}, dir);
  EXPECT_EQ(extracted.exitStatus, 0) << extracted;
  EXPECT_EQ(bytesToString(dir.read("LONGNAME.TEXT")), "long");
}

TEST(CliConventions, AStandaloneFileGivesItsOwnTimeToWhatItDecodesTo) {
  TempDir dir;
  std::string path = dir.write("NOTES.TQT", squeeze(toBytes("notes"), "NOTES.TXT"));
  timespec times[2] = {{500000000, 0}, {500000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_EQ(zobrix({"-x", "NOTES.TQT"}, dir).exitStatus, 0);
  struct stat status {};
  ASSERT_EQ(stat(dir.file("NOTES.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, 500000000);

  // Its records and pad, in the text as in JSON: bytes = records * 128 - pad.
  const Json member = Json::parse(text(zobrix({"-l", "-v", "--json", "NOTES.TQT"}, dir)))["members"][0];
  const std::uint64_t bytes = member["bytes"], records = member["records"], pad = member["pad"];
  EXPECT_EQ(records * 128 - pad, bytes) << member;
  const std::string listing = text(zobrix({"-l", "-v", "NOTES.TQT"}, dir));
  std::istringstream row(listing.substr(listing.find('\n') + 1));  // the line after the header row
  std::uint64_t slot = 0, index = 0, shownRecords = 0, shownPad = 0;
  row >> slot >> index >> shownRecords >> shownPad;
  EXPECT_EQ(shownRecords, records);
  EXPECT_EQ(shownPad, pad);
}

}  // namespace
}  // namespace zobrix::testing
