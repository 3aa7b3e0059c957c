// What the script modes accept as a library, and how they meet a damaged
// one: every case ends with a clear message and the statuses the command
// line promises, never a crash; the walk forms of the command line still
// reach the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/cruncher.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

// Runs in the temporary folder with empty standard input, so libraries are named without a path
// and the expected messages can be written out in full.
RunResult zobrix(const std::vector<std::string>& arguments, const TempDir& dir) {
  return runProgram(zobrixExe(), arguments, {}, dir.path());
}

// Three records of 128 bytes: the directory with four 32-byte entries (its own, A.TXT, B.TXT and a
// free one), then one record per member. Tests below damage it by byte offsets into this layout.
Bytes smallLibrary() { return LbrWriter().member("A.TXT", toBytes("a")).member("B.TXT", toBytes("b")).build(); }

TEST(CliLibrary, ANameWithoutExtensionFindsTheLibrary) {
  TempDir dir;
  dir.write("lower.lbr", smallLibrary());
  dir.write("UPPER.LBR", smallLibrary());
  EXPECT_EQ(zobrix({"-t", "lower"}, dir).exitStatus, 0);
  EXPECT_EQ(zobrix({"-t", "UPPER"}, dir).exitStatus, 0);
  RunResult missing = zobrix({"-t", "NONE"}, dir);
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.err, "zobrix: NONE: No such file or directory\n");
  EXPECT_EQ(zobrix({"-t", "UPPER.ARC"}, dir).exitStatus, 2);  // an extension is taken as given
}

TEST(CliLibrary, WhatIsNotALibrary) {
  TempDir dir;
  Bytes library = smallLibrary();
  Bytes named = library;
  named[1] = 'X';  // entry 0 has a name
  Bytes deleted = library;
  // Entry 0 is the directory's own; with the status byte 0xFE it reads as deleted, and the file no
  // longer counts as a library.
  deleted[0] = 0xFE;
  Bytes longer = library;
  // Bytes 14 and 15 hold entry 0's length, low byte first: 64 records are 8192 bytes, against the
  // file's 384.
  longer[14] = 0x40;  // a directory of 64 records in a file of 3
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"EMPTY.LBR", {}},
      {"TEXT.LBR", toBytes("just some text, no directory at all\r\n")},
      {"NAMED.LBR", named},
      {"DELETED.LBR", deleted},
      {"LONGER.LBR", longer},
      {"ZERO.LBR", LbrWriter().entry0Length(0).build()},
      {"CUT.LBR", LbrWriter().directoryRecords(4).build()},
  };
  for (const auto& [name, bytes] : files) {
    if (name == "CUT.LBR") {
      Bytes cut = bytes;
      cut.resize(300);  // ends inside its own directory
      dir.write(name, cut);
    } else {
      dir.write(name, bytes);
    }
    for (const char* mode : {"-l", "-t", "-x", "-p"}) {
      RunResult run = zobrix({mode, name}, dir);
      EXPECT_EQ(run.exitStatus, 2) << name << " " << mode << run;
      EXPECT_EQ(run.err, "zobrix: " + name + ": not a library or archive\n") << run;
      EXPECT_TRUE(run.out.empty());
    }
  }
}

TEST(CliLibrary, AStandaloneCompressedFileIsALibraryOfOneMember) {
  TempDir dir;
  const Bytes text = numberedLines(30);
  dir.write("NOTES.TQT", squeeze(text, "NOTES.TXT"));
  RunResult list = zobrix({"-l", "NOTES.TQT"}, dir);
  EXPECT_EQ(list.exitStatus, 0) << list;
  EXPECT_NE(bytesToString(list.out).find("squeezed    NOTES.TXT"), std::string::npos) << list;
  EXPECT_NE(bytesToString(list.out).find("1 member, "), std::string::npos) << list;
  RunResult run = zobrix({"-x", "NOTES.TQT"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_TRUE(sameBytes(text, dir.read("NOTES.TXT")));
  // As stored it would be the file itself.
  RunResult raw = zobrix({"-xn", "NOTES.TQT"}, dir);
  // Status 1, not 2: the file was accepted as a library, but its one member could not be written,
  // since -xn keeps the stored name NOTES.TQT.
  EXPECT_EQ(raw.exitStatus, 1);
  EXPECT_NE(raw.err.find("NOTES.TQT is the library itself; not replaced"), std::string::npos) << raw;
}

TEST(CliLibrary, DamagedDirectoriesGiveAMessagePerMember) {
  TempDir dir;
  LbrWriter writer;
  writer.directoryRecords(2);
  // The directory fills records 0 and 1, so first is 2 and the four data records are 2 to 5. The
  // library ends after record 5.
  std::uint16_t first = writer.appendRecords(recordsOf(4, 1));
  LbrEntry inside = LbrEntry::named("INDIR.TXT", 1, 1);       // record 1 is the directory's
  // OVERA.TXT takes records 2 to 4 and OVERB.TXT 4 and 5, so record 4 belongs to both.
  LbrEntry overlapA = LbrEntry::named("OVERA.TXT", first, 3);  // shares records with OVERB
  LbrEntry overlapB = LbrEntry::named("OVERB.TXT", static_cast<std::uint16_t>(first + 2), 2);
  LbrEntry past = LbrEntry::named("PAST.TXT", static_cast<std::uint16_t>(first + 3), 100);
  // Start plus length is 125535, which does not fit in 16 bits; wrapped it would be 59999, so the
  // end has to be reckoned in a wider type.
  LbrEntry far = LbrEntry::named("FAR.TXT", 60000, 65535);
  // With no records it touches nothing, so start 0 does not put it inside the directory: -t gives
  // ok and -x writes an empty file.
  LbrEntry empty = LbrEntry::named("EMPTY.TXT", 0, 0);
  // The order here is the order of the lines -t prints. With the directory's own entry, seven of
  // the eight slots are used, hence 1 free.
  for (const LbrEntry& entry : {inside, overlapA, overlapB, past, far, empty}) writer.entry(entry);
  dir.write("DAMAGED.LBR", writer.build());

  // The listing is not of the whole library: PAST.TXT and FAR.TXT run past its end.
  RunResult list = zobrix({"-l", "DAMAGED.LBR"}, dir);
  EXPECT_EQ(list.exitStatus, 1) << list;
  EXPECT_NE(list.err.find("zobrix: DAMAGED.LBR: INDIR.TXT: its records lie inside the directory"), std::string::npos) << list;
  EXPECT_NE(list.err.find("zobrix: DAMAGED.LBR: OVERA.TXT: shares records with OVERB.TXT"), std::string::npos) << list;
  EXPECT_NE(list.err.find("zobrix: DAMAGED.LBR: OVERB.TXT: shares records with OVERA.TXT"), std::string::npos) << list;
  // The figure is what is missing: the member starts at record 5, the last, so one of its 100
  // records is there, and 99 * 128 = 12672.
  EXPECT_NE(list.err.find("zobrix: DAMAGED.LBR: PAST.TXT: the library ends 12672 bytes inside this member"), std::string::npos)
      << list;
  // Nothing of this one is in the library, so the whole 65535 * 128 = 8388480 bytes are missing.
  EXPECT_NE(list.err.find("zobrix: DAMAGED.LBR: FAR.TXT: the library ends 8388480 bytes inside this member"), std::string::npos)
      << list;

  RunResult test = zobrix({"-t", "DAMAGED.LBR"}, dir);
  EXPECT_EQ(test.exitStatus, 1) << test;
  // Sharing records draws a message from -l but is no failure here; a place inside the directory
  // or past the end is.
  EXPECT_EQ(bytesToString(test.out),
            "INDIR.TXT    corrupt\n"
            "OVERA.TXT    ok\n"
            "OVERB.TXT    ok\n"
            "PAST.TXT     ends-early\n"
            "FAR.TXT      ends-early\n"
            "EMPTY.TXT    ok\n"
            "6 members tested: 3 good, 3 failed; 8 slots, 1 free; directory CRC ok\n");

  RunResult extract = zobrix({"-x", "-d", "out", "DAMAGED.LBR"}, dir);
  EXPECT_EQ(extract.exitStatus, 1) << extract;
  // Members that fail leave no partial file. The list is in name order, not slot order.
  EXPECT_EQ(dir.entries("out"), (std::vector<std::string>{"EMPTY.TXT", "OVERA.TXT", "OVERB.TXT"}));
  EXPECT_EQ(dir.read("out/EMPTY.TXT").size(), 0u);
}

// -l -v's comments stand in their column whether a member has a date or
// not (an LBR entry mostly has none).
TEST(CliLibrary, VerboseCommentsStandInTheirColumnWithoutADate) {
  CrunchOptions options;
  // The bracketed part of the name field is split off: NOTE.TXT goes to the decoded name column
  // and A NOTE to the comment column.
  options.nameField = "NOTE.TXT[A NOTE]";
  TempDir dir;
  dir.write("NOTE.LBR", LbrWriter().member("NOTE.TZT", crunch(toBytes("note\r\n"), options)).build());
  RunResult run = zobrix({"-l", "-v", "NOTE.LBR"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  // A stored member takes whole records, so the ratio can pass 100%: 128 stored bytes for 6
  // decoded are 128 / 6 = 2133%.
  EXPECT_EQ(bytesToString(run.out),
            " Slot  Index Records Pad  CRC Name             Bytes   Decoded Ratio  Method      Decoded name   Date"
            "                 Comment\n"
            "    1      1       1   0 1343 NOTE.TZT           128         6 2133%  crunched-2  NOTE.TXT       "
            "-                    A NOTE\n"
            "1 member, 128 bytes (6 decoded, 2133%); 4 slots, 2 free; directory CRC ok\n");
}

TEST(CliLibrary, ABadDirectoryOrMemberCrcFailsTheTestOnly) {
  TempDir dir;
  Bytes library = smallLibrary();
  library[library.size() - 1] ^= 0xFF;  // B.TXT's last byte
  library[32 + 28] ^= 0x01;             // entry 1's filler, which only the directory CRC looks at
  dir.write("BADCRC.LBR", library);
  RunResult test = zobrix({"-t", "BADCRC.LBR"}, dir);
  EXPECT_EQ(test.exitStatus, 1) << test;
  EXPECT_NE(bytesToString(test.out).find("B.TXT        crc-bad, data ok\n"), std::string::npos) << test;
  EXPECT_NE(test.err.find("zobrix: BADCRC.LBR: directory CRC does not match: names, places or dates may be wrong\n"),
            std::string::npos)
      << test;
  // Both faults count in the summary, as in the status.
  EXPECT_NE(bytesToString(test.out).find("2 members tested: 1 good, 1 failed; 4 slots, 1 free; directory CRC bad; 2 faults\n"),
            std::string::npos)
      << test;
  // With both faults in place -l still gives 0, while -x checks the member's CRC and leaves no
  // file for B.TXT.
  EXPECT_EQ(zobrix({"-l", "BADCRC.LBR"}, dir).exitStatus, 0);
  RunResult extract = zobrix({"-x", "BADCRC.LBR", "B.TXT"}, dir);
  EXPECT_EQ(extract.exitStatus, 1);
  EXPECT_FALSE(dir.exists("B.TXT"));
}

TEST(CliLibrary, PatternsSelectCaseInsensitivelyAndReportWhatMatchesNothing) {
  TempDir dir;
  dir.write("SEL.LBR", LbrWriter()
                           .member("-READ.1ST", toBytes("r"))
                           .member("DOC.TQT", squeeze(toBytes("d"), "ZEX/GUIDE.DOC"))
                           .member("OTHER.BIN", toBytes("o"))
                           .build());
  // guide.doc finds DOC.TQT through its decoded name without the ZEX/ part, and [b] matches B
  // whatever the case. The -- keeps -READ.1ST from being read as options. NOPE* sets status 1 but
  // does not hold back the others.
  RunResult run = zobrix({"-x", "SEL.LBR", "guide.doc", "*.[b]in", "NOPE*", "--", "-READ.1ST"}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err, "zobrix: SEL.LBR: NOPE*: no member matches\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"-READ.1ST", "GUIDE.DOC", "OTHER.BIN", "SEL.LBR"}));
  // A pattern with a path is matched against the whole decoded name, ZEX/GUIDE.DOC.
  EXPECT_EQ(zobrix({"-l", "SEL.LBR", "zex/*"}, dir).exitStatus, 0);
}

TEST(CliLibrary, StandardOutputThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  dir.write("S.LBR", smallLibrary());
  for (const char* mode : {"-l", "-t", "-p"}) {
    // The shell takes the argument after its script as $0, so the program's path need not be
    // pasted into the script. Writes to /dev/full fail with no space left.
    RunResult run = runProgram("/bin/sh", {"-c", std::string("\"$0\" ") + mode + " S.LBR > /dev/full", zobrixExe()},
                               {}, dir.path());
    EXPECT_EQ(run.exitStatus, 1) << mode << run;
    EXPECT_EQ(run.err, "zobrix: standard output: cannot be written: No space left on device\n") << run;
  }
}

// -u and --delete give the reason too, when their lines fill more than one
// buffer of standard output before it fails.
TEST(CliLibrary, UpdateAndDeleteGiveTheReasonOfAStandardOutputThatCannotBeWritten) {
  TempDir dir;
  LbrWriter many;
  for (int i = 0; i < 400; ++i) many.member("M" + std::to_string(i) + ".TXT", toBytes("m"));
  dir.write("MANY.LBR", many.build());
  dir.write("new.txt", toBytes("new"));
  for (const char* command : {"-u MANY.LBR new.txt", "--delete MANY.LBR M7.TXT"}) {
    RunResult run = runProgram("/bin/sh", {"-c", std::string("\"$0\" ") + command + " > /dev/full", zobrixExe()}, {},
                               dir.path());
    EXPECT_EQ(run.exitStatus, 1) << command << run;
    EXPECT_EQ(run.err, "zobrix: standard output: cannot be written: No space left on device\n") << command << run;
  }
  RunResult list = zobrix({"-l", "MANY.LBR", "M7.TXT", "NEW.TXT"}, dir);  // both changes were made all the same
  // Status 1 comes from M7.TXT, which is gone. NEW.TXT is there, since the error output names no
  // other pattern.
  EXPECT_EQ(list.exitStatus, 1) << list;
  EXPECT_EQ(list.err, "zobrix: MANY.LBR: M7.TXT: no member matches\n");
}

TEST(CliLibrary, DoubleDashWalksALibraryWhoseNameBeginsWithADash) {
  TempDir dir;
  dir.write("-ODD.LBR", smallLibrary());
  // After -- the name is an operand, and its extension is found as for other names.
  RunResult walk = runProgram(zobrixExe(), {"--", "-ODD"}, toBytes("X"), dir.path());
  EXPECT_NE(bytesToString(walk.out).find("Library: A:-ODD.LBR"), std::string::npos) << walk;
  RunResult decode = runProgram(zobrixExe(), {"-D", "--", "-ODD"}, toBytes("X"), dir.path());
  EXPECT_EQ(decode.err, "");
  EXPECT_EQ(decode.out, walk.out);
  // Without -- the name is read as a run of single-letter options, and the message gives the first
  // one, O.
  RunResult option = runProgram(zobrixExe(), {"-ODD"}, toBytes("X"), dir.path());
  EXPECT_EQ(option.exitStatus, 2);
  EXPECT_EQ(option.err, "zobrix: unknown option -O\nTry 'zobrix --help'.\n");
}

}  // namespace
}  // namespace zobrix::testing
