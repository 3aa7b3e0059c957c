// -x and -p through the real executable on libraries the tests build:
// hostile stored names never leave DIR, existing files are kept without
// -f, a member that fails leaves no file (unless -k), a write that fails
// leaves none either, signals leave no temporary file, and the text, raw,
// lower-case and date options do what they say.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

// The third argument is left empty and no environment is passed, so a test that needs TZ or
// another variable calls runProgram itself.
RunResult zobrix(const std::vector<std::string>& arguments, const TempDir& dir) {
  return runProgram(zobrixExe(), arguments, {}, dir.path());
}

// Runs a shell command line in dir, with the program's path as $Z.
RunResult shell(const std::string& command, const TempDir& dir) {
  // The path goes in through the environment and not into the command text, so commands write "$Z"
  // in quotes and a path with spaces still works.
  return runProgram("/bin/bash", {"-c", command}, {}, dir.path(), {{"Z", zobrixExe()}});
}

// A library of stored members whose directory names are the raw fields.
Bytes libraryOfFields(const std::vector<std::pair<std::string, Bytes>>& members) {
  // Takes raw name fields so that a test can store names no CP/M program would make; a field such
  // as "GOOD    TXT" holds eight name characters and three of extension, with no dot.
  LbrWriter writer;
  // Four 32-byte entries fill a 128-byte record and the directory's own entry takes the first, so
  // n members need n / 4 + 1 records: 3 members fit in 1 record, 7 need 2. This is set before data
  // is appended, because a member's index counts records from the start of the library and so
  // depends on the directory's size.
  writer.directoryRecords(static_cast<std::uint16_t>(members.size() / 4 + 1));
  for (const auto& [field, data] : members) {
    std::uint16_t index = writer.appendRecords(data);
    // The length field counts records, not bytes: one byte of data still makes a member of 1
    // record.
    writer.entry(LbrEntry::fields(field, index, static_cast<std::uint16_t>(recordCount(data.size()))));
  }
  return writer.build();
}

// What the run left in a folder, temporary files included.
Names left(const TempDir& dir, const std::string& sub) { return dir.entries(sub); }

// Each stored name is cut to the part after its last slash, backslash or drive prefix, and bit 7
// is dropped: 0xD2 becomes 0x52, R, and 0xD4 becomes 0x54, T, so the last one gives ATTR.TXT.
TEST(CliExtract, HostileStoredNamesStayInsideDir) {
  TempDir dir;
  const Bytes text = crlfText({"data"});
  Bytes library = LbrWriter()
                      .member("SAGE.DQC", squeeze(text, "ZEX/SAGE.DOC"))
                      .member("UP.TQT", squeeze(text, "../../UP.TXT"))
                      .member("ETC.TQT", squeeze(text, "/etc/zobrix-x"))
                      .member("BACK.TQT", squeeze(text, "A:\\DOS\\BACK.TXT"))
                      .member("ATTR.TQT", squeeze(text, "ATT\xD2.TX\xD4"))
                      .build();
  dir.write("HOSTILE.LBR", library);
  // DIR is two levels deep on purpose: if ../../UP.TXT were followed, it would land in the
  // temporary directory itself, where the checks below would see it.
  RunResult run = zobrix({"-x", "-d", "out/deep", "HOSTILE.LBR"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(left(dir, "out/deep"), (Names{"ATTR.TXT", "BACK.TXT", "SAGE.DOC", "UP.TXT", "zobrix-x"}));
  // The full lists of the two folders above DIR show that nothing was put beside it, which the
  // list of DIR alone could not.
  EXPECT_EQ(left(dir, ""), (Names{"HOSTILE.LBR", "out"}));
  EXPECT_EQ(left(dir, "out"), (Names{"deep"}));
  EXPECT_TRUE(sameBytes(text, dir.read("out/deep/SAGE.DOC")));
}

// Two of these names are usable after all: 02/14/85 gives 85 and ../X gives X. The others have
// nothing before the extension, name a folder, hold a control byte, or would overwrite the library
// being read.
TEST(CliExtract, UnusableNamesAreReportedAndSkipped) {
  TempDir dir;
  const Bytes data = toBytes("x");
  dir.write("NAMES.LBR", libraryOfFields({{"02/14/85", data},
                                          {"../X", data},
                                          {"        DOC", data},
                                          {"..", data},
                                          {"BEL\x07", data},
                                          {"GOOD    TXT", data},
                                          {"NAMES   LBR", data}}));
  RunResult run = zobrix({"-x", "NAMES.LBR"}, dir);
  // One member that cannot be written makes the status 1, yet the members after it are still
  // extracted, as GOOD.TXT shows.
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(left(dir, ""), (Names{"85", "GOOD.TXT", "NAMES.LBR", "X"}));
  EXPECT_NE(run.err.find("zobrix: NAMES.LBR: .DOC: not extracted: it has no name before its extension"),
            std::string::npos)
      << run;
  EXPECT_NE(run.err.find("zobrix: NAMES.LBR: ..: not extracted"), std::string::npos) << run;
  EXPECT_NE(run.err.find("zobrix: NAMES.LBR: BEL^G: not extracted: its name holds a control byte"), std::string::npos)
      << run;
  EXPECT_NE(run.err.find("NAMES.LBR is the library itself; not replaced"), std::string::npos) << run;
  EXPECT_EQ(dir.read("NAMES.LBR").size() % 128, 0u);  // still the library
}

TEST(CliExtract, ListShowsControlBytesEscaped) {
  TempDir dir;
  // ESC [ 2 J clears a terminal, so printing this name raw would let a library act on the user's
  // screen. With EVIL it fills the eight name characters exactly.
  dir.write("CTRL.LBR", libraryOfFields({{"\x1B[2JEVIL", toBytes("x")}}));
  RunResult run = zobrix({"-l", "CTRL.LBR"}, dir);
  // A name with a control byte is refused by -x but is no error for -l, which shows it in caret
  // form: 0x1B + 0x40 is 0x5B, so ESC becomes ^[ and the name's own [ follows.
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(bytesToString(run.out).find('\x1B'), std::string::npos);
  EXPECT_NE(bytesToString(run.out).find("^[[2JEVIL"), std::string::npos) << run;
}

// Files that were there before the run are kept without -f; a name written
// earlier in the same run is never replaced, with or without -f: the later
// member gets a numbered name beside it.
TEST(CliExtract, ExistingFilesAreKeptAndNoMemberReplacesAnother) {
  const Bytes library = LbrWriter()
                            .member("A.TQT", squeeze(toBytes("first\r\n"), "SAME.TXT"))
                            .member("B.TQT", squeeze(toBytes("second\r\n"), "SAME.TXT"))
                            .member("OLD.TXT", toBytes("new\r\n"))
                            .build();
  TempDir dir;
  dir.write("TWO.LBR", library);
  dir.write("OLD.TXT", toBytes("old"));
  RunResult run = zobrix({"-x", "TWO.LBR"}, dir);
  // The status comes from OLD.TXT alone; a member that gets a numbered name counts as written,
  // hence 2 written and 1 failed below.
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(bytesToString(dir.read("OLD.TXT")), "old");
  EXPECT_EQ(bytesToString(dir.read("SAME.TXT")), "first\r\n");
  EXPECT_EQ(bytesToString(dir.read("SAME_1.TXT")), "second\r\n");
  EXPECT_NE(run.err.find("zobrix: TWO.LBR: B.TQT: SAME.TXT was written by an earlier member of this run; written as "
                         "SAME_1.TXT\n"),
            std::string::npos)
      << run;
  EXPECT_NE(run.err.find("zobrix: TWO.LBR: OLD.TXT: OLD.TXT exists; not replaced (-f replaces it, -s skips it)\n"),
            std::string::npos)
      << run;
  EXPECT_NE(bytesToString(run.out).find("SAME_1.TXT             8  squeezed  (SAME.TXT was written before)\n"),
            std::string::npos)
      << run;
  EXPECT_NE(bytesToString(run.out).find("3 members: 2 written, 0 skipped, 1 failed\n"), std::string::npos) << run;

  // -s leaves every existing file alone without failing the run.
  RunResult skipping = zobrix({"-xs", "TWO.LBR"}, dir);
  // This second run finds SAME.TXT on disk from the first one, so A.TQT and B.TQT are both skipped
  // and neither takes the numbered name again.
  EXPECT_EQ(skipping.exitStatus, 0) << skipping;
  EXPECT_EQ(skipping.err, "");
  // Cuts out the last line: the search starts before the final line end and finds the one that
  // closes the line before. With a single line rfind gives npos, and npos + 1 is 0, so the whole
  // text is compared.
  EXPECT_EQ(bytesToString(skipping.out).substr(bytesToString(skipping.out).rfind('\n', skipping.out.size() - 2) + 1),
            "3 members: 0 written, 3 skipped, 0 failed\n");
  EXPECT_EQ(bytesToString(dir.read("OLD.TXT")), "old");

  // -f replaces what was there before the run, and still not what the run wrote.
  TempDir fresh;
  // A new directory, because the first already holds SAME_1.TXT and could not show which run wrote
  // it.
  fresh.write("TWO.LBR", library);
  fresh.write("OLD.TXT", toBytes("old"));
  fresh.write("SAME.TXT", toBytes("older"));
  RunResult forced = zobrix({"-xf", "TWO.LBR"}, fresh);
  EXPECT_EQ(forced.exitStatus, 0) << forced;
  EXPECT_EQ(bytesToString(fresh.read("SAME.TXT")), "first\r\n");
  EXPECT_EQ(bytesToString(fresh.read("SAME_1.TXT")), "second\r\n");
  // OLD.TXT is a stored member without a pad count, so its file is a whole record of 128 bytes;
  // only the first 5 are the text.
  EXPECT_EQ(bytesToString(fresh.read("OLD.TXT")).substr(0, 5), "new\r\n");
  // The exact list also shows that no temporary file is left beside the results.
  EXPECT_EQ(left(fresh, ""), (Names{"OLD.TXT", "SAME.TXT", "SAME_1.TXT", "TWO.LBR"}));
}

TEST(CliExtract, ASymbolicLinkAtTheNameIsReplacedNotFollowed) {
  TempDir dir;
  dir.write("LINK.LBR", LbrWriter().member("T.TXT", toBytes("member")).build());
  dir.write("outside", toBytes("untouched"));
  std::filesystem::create_directory(dir.file("out"));
  // The target is relative to the link's own folder, so it leads to the file outside, one level
  // above DIR.
  std::filesystem::create_symlink("../outside", dir.file("out/T.TXT"));
  std::filesystem::create_symlink("/dev/full", dir.file("out/FULL.TXT"));
  // Without -f the link counts as an existing file, so the member fails and nothing is written
  // through it.
  EXPECT_EQ(zobrix({"-x", "-d", "out", "LINK.LBR"}, dir).exitStatus, 1);
  EXPECT_EQ(bytesToString(dir.read("outside")), "untouched");

  RunResult forced = zobrix({"-x", "-f", "-d", "out", "LINK.LBR"}, dir);
  EXPECT_EQ(forced.exitStatus, 0) << forced;
  EXPECT_EQ(bytesToString(dir.read("outside")), "untouched");
  // With -f the link itself gives way to a regular file. Checking only the contents of outside
  // would not tell a replaced link from one left in place.
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("out/T.TXT")));
  EXPECT_EQ(dir.read("out/T.TXT").size(), 128u);
}

// The squeezed bytes of a member whose code bits stop before the end code.
Bytes cutSqueezed(const Bytes& data, const std::string& name) {
  Bytes whole = squeeze(data, name);
  // Half of a long text's squeezed form still holds the header and the code tree, so decoding
  // starts well and fails only later. A very short text would lose its tree instead and test
  // another failure.
  whole.resize(whole.size() / 2);
  return whole;
}

TEST(CliExtract, AMemberThatFailsLeavesNoFileUnlessKept) {
  const Bytes text = numberedLines(400);
  Bytes badSum = squeeze(text, "BADSUM.TXT");
  // Bytes 0 and 1 are the squeeze mark and the checksum follows, low byte first. Flipping one bit
  // there leaves the codes whole, so all the text decodes and only the final comparison fails.
  badSum[2] ^= 0x01;  // the checksum
  TempDir dir;
  dir.write("FAIL.LBR", LbrWriter()
                            .member("CUT.TQT", cutSqueezed(text, "CUT.TXT"))
                            .member("BADSUM.TQT", badSum)
                            .member("GOOD.TQT", squeeze(text, "GOOD.TXT"))
                            .build());
  RunResult run = zobrix({"-x", "FAIL.LBR"}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  // GOOD.TQT comes last in the library, so its file shows that two failures before it do not stop
  // the run.
  EXPECT_EQ(left(dir, ""), (Names{"FAIL.LBR", "GOOD.TXT"}));
  EXPECT_NE(run.err.find("zobrix: FAIL.LBR: CUT.TQT: ends-early: "), std::string::npos) << run;
  EXPECT_NE(run.err.find("zobrix: FAIL.LBR: BADSUM.TQT: checksum-bad: "), std::string::npos) << run;
  EXPECT_NE(run.err.find("; no file written (-k keeps what was decoded)"), std::string::npos) << run;

  TempDir kept;
  kept.write("FAIL.LBR", dir.read("FAIL.LBR"));
  RunResult keep = zobrix({"-xk", "FAIL.LBR"}, kept);
  EXPECT_EQ(keep.exitStatus, 1) << keep;
  EXPECT_EQ(left(kept, ""), (Names{"BADSUM.TXT", "CUT.TXT", "FAIL.LBR", "GOOD.TXT"}));
  // With only the checksum wrong, the kept file equals the text byte for byte, and the run still
  // reports a failure.
  EXPECT_TRUE(sameBytes(text, kept.read("BADSUM.TXT")));
  Bytes partial = kept.read("CUT.TXT");  // what came before the cut, then what the padding decodes to
  // Has to be an ASSERT: the next line forms begin() + 1024, which is undefined on a shorter file.
  ASSERT_GT(partial.size(), 1024u);
  EXPECT_TRUE(sameBytes(Bytes(text.begin(), text.begin() + 1024), Bytes(partial.begin(), partial.begin() + 1024)));
  EXPECT_NE(keep.err.find("; what was decoded is kept"), std::string::npos) << keep;
  // The kept files' lines say they are not whole; the good one's does not.
  const std::string lines = bytesToString(keep.out);
  for (const char* name : {"CUT.TXT ", "BADSUM.TXT "}) {
    std::size_t at = lines.find(name);
    ASSERT_NE(at, std::string::npos) << lines;
    // "squeezed  partial" is 17 characters, so stepping back 17 from the line end and taking 18
    // covers it with the line end itself.
    EXPECT_EQ(lines.substr(lines.find('\n', at) - 17, 18), "squeezed  partial\n") << lines;
  }
  std::size_t good = lines.find("GOOD.TXT ");
  ASSERT_NE(good, std::string::npos) << lines;
  // Here the method is the last field: 8 characters back and 9 taken, so a trailing "partial"
  // would make this fail.
  EXPECT_EQ(lines.substr(lines.find('\n', good) - 8, 9), "squeezed\n") << lines;

  // With -f, a member that fails leaves the file it would have replaced as it was.
  kept.write("CUT.TXT", toBytes("old"));
  // The member is selected by its stored name, so the files of the other two, which -f would also
  // replace, stay out of this check.
  EXPECT_EQ(zobrix({"-xf", "FAIL.LBR", "CUT.TQT"}, kept).exitStatus, 1);
  EXPECT_EQ(bytesToString(kept.read("CUT.TXT")), "old");
}

TEST(CliExtract, TheShortLibraryKeepsItsBytesOnlyWithK) {
  std::string library = sharedFixture("real/SHORTREC.LBR");
  if (library.empty()) GTEST_SKIP() << "shared fixtures absent";
  TempDir dir;
  RunResult run = zobrix({"-x", library}, dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_TRUE(left(dir, "").empty());
  RunResult keep = zobrix({"-x", "-k", library}, dir);
  EXPECT_EQ(keep.exitStatus, 1) << keep;
  // 127 bytes is one short of a record: -k keeps just the bytes the library has and does not pad
  // them.
  EXPECT_EQ(dir.read("TEST.TXT").size(), 127u);
}

TEST(CliExtract, AWriteThatFailsLeavesNoFile) {
  TempDir dir;
  dir.write("BIG.LBR", LbrWriter()
                           .member("BIG.TQT", squeeze(numberedLines(2000), "BIG.TXT"))
                           .member("SMALL.TXT", toBytes("small"))
                           .build());
  // Files may grow to 4 blocks of 512 bytes; beyond that a write fails.
  RunResult run = shell("trap '' XFSZ; ulimit -f 4; exec \"$Z\" -x BIG.LBR", dir);
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(left(dir, ""), (Names{"BIG.LBR", "SMALL.TXT"}));
  EXPECT_NE(run.err.find("zobrix: BIG.LBR: BIG.TQT: BIG.TXT cannot be written: File too large; no file written"),
            std::string::npos)
      << run;
}

TEST(CliExtract, AFileSizeLimitFailsOneMemberAndTheRunGoesOn) {
  TempDir dir;
  dir.write("BIG.LBR", LbrWriter()
                           .member("BIG.TQT", squeeze(numberedLines(2000), "BIG.TXT"))
                           .member("SMALL.TXT", toBytes("small"))
                           .member("LAST.TQT", squeeze(toBytes("last\r\n"), "LAST.TXT"))
                           .build());
  // No trap here: the program itself does not die of SIGXFSZ.
  RunResult run = shell("ulimit -f 4; exec \"$Z\" -x -d out BIG.LBR", dir);
  // Checked first, since after death by a signal there is no exit status for the next line to
  // compare.
  ASSERT_TRUE(run.exitedNormally()) << run;
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(left(dir, "out"), (Names{"LAST.TXT", "SMALL.TXT"}));
  EXPECT_EQ(run.err,
            "zobrix: BIG.LBR: BIG.TQT: BIG.TXT cannot be written: File too large; no file written (-k keeps what was "
            "decoded)\n")
      << run;
  const std::string out = bytesToString(run.out);
  // The failed member gets no line on standard output, so the first line is that of SMALL.TXT.
  EXPECT_TRUE(out.starts_with("SMALL.TXT ") && out.find("\nLAST.TXT ") != std::string::npos) << run;
  EXPECT_EQ(bytesToString(dir.read("out/LAST.TXT")), "last\r\n");
}

// A squeezed member that takes long to write: some 255 MB, far more than
// is written in the moment before the signal comes.
Bytes slowMember() { return squeezedLongRepeats("SLOW.DAT", 1'000'000); }

TEST(CliExtract, SignalsLeaveNoTemporaryFile) {
  TempDir dir;
  dir.write("HUGE.LBR", LbrWriter().member("SLOW.DQT", slowMember()).build());
  struct Case {
    const char* signal;
    int status;
  };
  // A shell reports death by signal n as 128 + n: TERM is 15 and gives 143, INT is 2 and gives
  // 130, HUP is 1 and gives 129. The program must therefore clean up and still end by the signal.
  for (Case c : {Case{"TERM", 143}, Case{"INT", 130}, Case{"HUP", 129}}) {
    SCOPED_TRACE(c.signal);
    // Each case starts without the folder, so that a file left by one signal is not blamed on the
    // next.
    std::filesystem::remove_all(dir.file("out"));
    // Job control on, so that the background run does not start with SIGINT ignored.
    RunResult run = shell(std::string("set -m; \"$Z\" -x -d out HUGE.LBR & sleep 0.05; kill -") + c.signal +
                              " $!; wait $!; echo $?",
                          dir);
    // The last line: 1 when the member ended (early) before the signal came,
    // after the run's summary line.
    std::string status = bytesToString(run.out);
    // Keeps only what echo printed. For "143\n" alone there is no earlier line end and the text
    // stays as it is; after a summary line the search finds that line's end and the rest is "1\n".
    if (std::size_t end = status.rfind('\n', status.size() - 2); status.size() > 1 && end != std::string::npos)
      status = status.substr(end + 1);
    EXPECT_TRUE(status == std::to_string(c.status) + "\n" || status == "1\n") << run;
    // The signal can come before the folder is made, and then there is nothing to look through.
    if (std::filesystem::exists(dir.file("out"))) {
      // rfind with position 0 can match only at the start, so 0 means the name begins with the
      // prefix of temporary files.
      for (const std::string& name : left(dir, "out")) EXPECT_NE(name.rfind(".zobrix-", 0), 0u) << name;
    }
  }
}

TEST(CliExtract, PrintToAReaderThatGoesAwayEndsBySigpipe) {
  TempDir dir;
  dir.write("LONG.LBR", LbrWriter().member("LONG.TQT", squeeze(numberedLines(200000), "LONG.TXT")).build());
  // The text is long enough that the program is still writing when head has its 10 bytes and
  // closes the pipe. PIPESTATUS[0] is the program's status, where $? would be that of head;
  // SIGPIPE is 13, hence 141.
  RunResult run = shell("\"$Z\" -p LONG.LBR | head -c 10; echo \" ${PIPESTATUS[0]}\"", dir);
  EXPECT_EQ(bytesToString(run.out), "Line 1\r\nLi 141\n") << run;
  // A reader that stops early is ordinary use of a pipe, so no write error is reported.
  EXPECT_EQ(run.err, "");
}

TEST(CliExtract, PrintGivesTheDecodedBytesInDirectoryOrder) {
  TempDir dir;
  // B stands before A in the directory, so output sorted by name would fail the comparison.
  dir.write("P.LBR", LbrWriter()
                         .member("B.TQT", squeeze(toBytes("one\r\ntwo\r\n\x1Atail"), "B.TXT"))
                         .member("A.TXT", toBytes("three\r\n"))
                         .build());
  RunResult plain = zobrix({"-p", "P.LBR"}, dir);
  EXPECT_EQ(plain.exitStatus, 0) << plain;
  // Squeezed data has its own end, so B.TXT comes out exactly, with the bytes after its 0x1A. The
  // stored one has 7 bytes of text and comes with the 121 that fill its record.
  EXPECT_TRUE(sameBytes(concat({toBytes("one\r\ntwo\r\n\x1Atail"), toBytes("three\r\n"), Bytes(121, kCpmEof)}),
                        plain.out));
  RunResult text = zobrix({"-pa", "P.LBR"}, dir);
  // With -a each member ends at its first 0x1A, which drops both "tail" and the padding, and CR LF
  // becomes LF.
  EXPECT_EQ(bytesToString(text.out), "one\ntwo\nthree\n");
  RunResult one = zobrix({"-p", "P.LBR", "a.*"}, dir);
  // The pattern is in lower case and still selects A.TXT.
  EXPECT_EQ(one.out.size(), 128u);
  RunResult raw = zobrix({"-pn", "P.LBR", "b.txt"}, dir);  // the decoded name selects it
  EXPECT_EQ(raw.out.size(), 128u);
  // 0x76 is the first byte of the squeeze mark, so -n passed the member on undecoded, as its one
  // whole record.
  EXPECT_EQ(raw.out[0], 0x76);
}

TEST(CliExtract, TextRawAndLowerCaseOptions) {
  TempDir dir;
  LbrEntry padded = LbrEntry::fields("PAD     TXT", 0, 1);
  LbrWriter writer;
  writer.directoryRecords(1);
  // The index given above was only a placeholder; the real one is known once the data has been
  // appended.
  padded.index = writer.appendRecords(toBytes("abc\r\n"));
  // rest starts at byte 16 of the entry, so the offsets of the entry's layout are used less 16.
  padded.rest[26 - 16] = 123;  // pad count: 5 bytes are the member's
  writer.entry(padded);
  writer.entry(LbrEntry::fields("SQ      TQT", writer.appendRecords(squeeze(toBytes("x\r\ny\r\n\x1A\x1A"), "Sq.Txt")), 1));
  dir.write("OPT.LBR", writer.build());

  RunResult run = zobrix({"-x", "-d", "cut", "OPT.LBR"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(bytesToString(dir.read("cut/PAD.TXT")), "abc\r\n");
  // Without -a the two 0x1A bytes are part of the decoded data and stay.
  EXPECT_EQ(bytesToString(dir.read("cut/Sq.Txt")), "x\r\ny\r\n\x1A\x1A");

  EXPECT_EQ(zobrix({"-xnL", "-d", "raw", "OPT.LBR"}, dir).exitStatus, 0);
  EXPECT_EQ(left(dir, "raw"), (Names{"pad.txt", "sq.tqt"}));
  // -n ignores the pad count and the name inside the squeezed data: the file is the full record,
  // where the run above wrote 5 bytes.
  EXPECT_EQ(dir.read("raw/pad.txt").size(), 128u);

  EXPECT_EQ(zobrix({"-xa", "-d", "text", "OPT.LBR"}, dir).exitStatus, 0);
  EXPECT_EQ(bytesToString(dir.read("text/Sq.Txt")), "x\ny\n");
  EXPECT_EQ(bytesToString(dir.read("text/PAD.TXT")), "abc\n");
}

TEST(CliExtract, ModificationTimeIsTheLastChangeOrTheCreation) {
  TempDir dir;
  LbrWriter writer;
  writer.directoryRecords(1);
  LbrEntry dated = LbrEntry::fields("DATED   TXT", writer.appendRecords(toBytes("d")), 1);
  // Stores a 16-bit value low byte first at its offset in the entry. Dates and times are
  // interleaved: created date at 18, changed date at 20, created time at 22, changed time at 24.
  auto word = [&](std::size_t at, std::uint16_t value) {
    dated.rest[at - 16] = static_cast<std::uint8_t>(value);
    dated.rest[at - 15] = static_cast<std::uint8_t>(value >> 8);
  };
  // Day 1 is the first day of 1978, and that year has 365 days, so day 366 is the first of 1979.
  // Times pack the hour, the minute and the seconds halved, so only even seconds can be stored.
  word(18, 1);                             // created 1978-01-01
  word(22, 12 << 11 | 30 << 5 | 10 / 2);   // 12:30:10
  word(20, 366);                           // changed 1979-01-01
  word(24, 23 << 11 | 59 << 5 | 58 / 2);   // 23:59:58
  writer.entry(dated);
  dir.write("D.LBR", writer.build());
  const std::vector<std::pair<std::string, std::string>> utc = {{"TZ", "UTC"}};

  // The entry's dates carry no time zone, so TZ is fixed to make the expected epoch seconds the
  // same on every machine.
  ASSERT_EQ(runProgram(zobrixExe(), {"-x", "D.LBR"}, {}, dir.path(), utc).exitStatus, 0);
  struct stat status {};
  ASSERT_EQ(stat(dir.file("DATED.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, 284083198);  // 1979-01-01T23:59:58Z

  // -c takes the creation time instead, and -f is needed because the first run left DATED.TXT in
  // place.
  ASSERT_EQ(runProgram(zobrixExe(), {"-xcf", "D.LBR"}, {}, dir.path(), utc).exitStatus, 0);
  ASSERT_EQ(stat(dir.file("DATED.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, 252505810);  // 1978-01-01T12:30:10Z

  RunResult listed = runProgram(zobrixExe(), {"-l", "D.LBR"}, {}, dir.path(), utc);
  // Without -c the listing shows the same time that -x gives the file: the last change.
  EXPECT_NE(bytesToString(listed.out).find("1979-01-01 23:59:58"), std::string::npos) << listed;
}

}  // namespace
}  // namespace zobrix::testing
