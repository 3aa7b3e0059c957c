// The command line for scripts on ARC archives the tests build, through the
// real executable: recognition by content (a short lead, text bundles
// named .ARC, padding, the empty archive, a standalone file that looks
// like an ARC header behind its marks), the walk over every header type
// and every kind of damage (-l, -t and -x each stating the exit status,
// the messages and the files written, and nothing written outside -d),
// names that must not become paths, DOS dates as local time, the fields
// of -l --json, and members that are themselves squeezed, crunched or
// CrLZH files (decoded once more, or left as they are under -n), even one
// whose decoded bytes would fill the temporary folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/arc_bomb.h"
#include "support/arc_crunch_encoder.h"
#include "support/archive_walk.h"
#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/cruncher.h"
#include "support/crlzh_encoder.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using Names = std::vector<std::string>;
using Files = std::map<std::string, Bytes>;

// The expected messages below spell this name out as T.ARC, so renaming it means changing those
// strings as well.
const char kArchive[] = "T.ARC";

// The 34 is a header of 29 bytes plus these 5. Many expected offsets rest on it: a second header
// starts at 34, and after two such members the next one would start at 68.
const Bytes kOne = toBytes("one\r\n");  // 5 bytes: a stored member of it takes 34 with its header
const Bytes kTwo = toBytes("two\r\n");

// Runs the real executable with the temporary folder as its working directory, so arguments and
// messages can use bare file names. The env pairs let a test fix TZ where it checks times.
RunResult zobrix(const std::vector<std::string>& arguments, const TempDir& dir,
                 const std::vector<std::pair<std::string, std::string>>& env = {}) {
  return runProgram(zobrixExe(), arguments, {}, dir.path(), env);
}



// Starts most of the archives below with one good stored member, so a case can show that a fault
// further on leaves what came before it intact. The chain works on a temporary writer, which is
// moved into the returned value before it dies.
ArcWriter withOne() { return std::move(ArcWriter().member("ONE.TXT", 2, kOne, kOne)); }

// Builds a header by hand for cases where the sizes, method or CRC must not follow from the data.
// The CRC and date keep the defaults of ArcHeaderFields, so a caller that needs a matching or a
// deliberately wrong CRC sets it afterwards.
ArcHeaderFields fieldsOf(std::uint8_t method, const std::string& name, std::uint32_t compressed,
                         std::uint32_t original) {
  ArcHeaderFields fields;
  fields.method = method;
  fields.nameField = arcNameField(name);
  fields.compressedSize = compressed;
  fields.originalSize = original;
  return fields;
}

// ---------------------------------------------------------------------------
// Recognition: marker at 0 or behind 1 to 3 bytes; anything else is not an
// archive, refused with status 2 before anything is written.

struct RecognitionCase {
  std::string label;
  Bytes file;
  // Each entry is the name, a space and the method, in archive order, the form listedMembers
  // gives.
  Names listed;  // empty with status 2: refused
  // The exit status expected of both -l and -x.
  int status;
};

// The table sits on both sides of the limit: leads of 1, 2 and 3 bytes still list both members,
// while 4 bytes give a refusal. The last two rows are stricter than the walk, since an empty name
// or data past the end of the file is refused in the first member but tolerated in a later one.
std::vector<RecognitionCase> recognitionCases() {
  const Bytes two = withOne().member("TWO.TXT", 2, kTwo, kTwo).end().build();
  // The hex escape is split from the text after it because the c of ctype.h is itself a hex digit:
  // written as one literal, the escape would swallow it and be read as a larger number.
  const Bytes bundle = concat({toBytes("\x0c" "stdio.h\n#define EOF (-1)\n\x0c" "ctype.h\nint isalpha();\n"),
                               Bytes(128 - 49, 0x1A)});
  // The row 1A 00 expects an empty list with status 0, unlike the other rows with an empty list:
  // an end marker alone is a valid archive of no members, whereas a file of no bytes has no marker
  // to recognize.
  return {
      {"marker at 0", two, {"ONE.TXT stored", "TWO.TXT stored"}, 0},
      {"1 leading byte", concat({{0xC3}, two}), {"ONE.TXT stored", "TWO.TXT stored"}, 0},
      {"2 leading bytes", concat({{0xEB, 0x1E}, two}), {"ONE.TXT stored", "TWO.TXT stored"}, 0},
      {"3 leading bytes", concat({{0xC3, 0x00, 0x01}, two}), {"ONE.TXT stored", "TWO.TXT stored"}, 0},
      {"4 leading bytes", concat({{0xC3, 0x00, 0x01, 0x00}, two}), {}, 2},
      {"a C compiler's text bundle named .ARC", bundle, {}, 2},
      {"nothing but 0x1A padding", Bytes(256, 0x1A), {}, 2},
      {"1A 00: an empty archive", {0x1A, 0x00}, {}, 0},
      {"a file of no bytes", {}, {}, 2},
      {"an empty first name", ArcWriter().member("", 2, kOne, kOne).end().build(), {}, 2},
      {"a first member past the end of the file", ArcWriter().header(fieldsOf(2, "ONE.TXT", 100, 100), kOne).end().build(),
       {}, 2},
  };
}

TEST(CliArc, RecognitionTakesAnArchiveBehindAShortLeadAndRefusesTheRest) {
  for (const RecognitionCase& c : recognitionCases()) {
    SCOPED_TRACE(c.label);
    // A fresh folder for each row, so that the check for files left behind sees this row's runs
    // alone.
    TempDir dir;
    dir.write(kArchive, c.file);
    RunResult listed = zobrix({"-l", "--json", kArchive}, dir);
    EXPECT_EQ(listed.exitStatus, c.status) << listed;
    RunResult extracted = zobrix({"-x", "-d", "out", kArchive}, dir);
    EXPECT_EQ(extracted.exitStatus, c.status) << extracted;
    // A refusal must look the same from both commands: one message on the error stream, nothing on
    // the output stream.
    if (c.status == 2) {
      EXPECT_EQ(listed.err, "zobrix: T.ARC: not a library or archive\n");
      EXPECT_EQ(extracted.err, "zobrix: T.ARC: not a library or archive\n");
      EXPECT_TRUE(listed.out.empty() && extracted.out.empty());
      // Stands for nothing written at all: even the folder named by -d has not been created when
      // the file is refused.
      EXPECT_EQ(dir.entries(), (Names{kArchive}));
      continue;
    }
    EXPECT_EQ(listedMembers(listed), c.listed);
    EXPECT_EQ(nlohmann::json::parse(bytesToString(listed.out))["format"], "arc");
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(extracted.err, "");
    // Compares the count of files with the count of members, which is enough here because the
    // names in these rows are plain and distinct. The contents are compared in the walk cases.
    EXPECT_EQ(filesBelow(dir, "out").size(), c.listed.size());
  }
}

// A standalone CrLZH file whose stored name begins 1A 02 has what looks
// like an ARC header at offset 2 (a method, a name, sizes inside the
// file): it is still read as the compressed file it is.
TEST(CliArc, AStandaloneFileThatLooksLikeAnArcHeaderBehindItsMarksStaysStandalone) {
  const Bytes text = numberedLines(50);
  // The stored name follows the two mark bytes, so its 1A 02 lands at offset 2, inside the lead of
  // 1 to 3 bytes that archive recognition accepts.
  const Bytes file = crlzhFile(text, "\x1a\x02NOTES.TXT");
  // Checks the premise of the test: were the name placed elsewhere, the file would no longer
  // resemble an archive and the rest would pass without proving anything.
  ASSERT_EQ(file[2], 0x1A);
  TempDir dir;
  dir.write("NOTES.TYT", file);
  RunResult listed = zobrix({"-l", "--json", "NOTES.TYT"}, dir);
  ASSERT_EQ(listed.exitStatus, 0) << listed;
  nlohmann::json document = nlohmann::json::parse(bytesToString(listed.out));
  EXPECT_EQ(document["format"], "standalone");
  EXPECT_EQ(document["members"][0]["method"], "crlzh-2");
  // Decoding the file as well shows that the standalone reading is the right one and not just a
  // label in the listing.
  RunResult printed = zobrix({"-p", "NOTES.TYT"}, dir);
  EXPECT_EQ(printed.exitStatus, 0) << printed;
  EXPECT_TRUE(sameBytes(text, printed.out));
}

// ---------------------------------------------------------------------------
// The walk: every header type, and damage between and inside members.

std::vector<ArchiveWalkCase> walkCases() {
  const Bytes abra = toBytes("ABRACADABRA ABRACADABRA");
  const Bytes squashed = arcDynamicCrunch(abra, 9);
  // A complete small archive closed by 1A 1F, used as the body of a subdirectory. Its member is
  // also named ONE.TXT, so a walk that strayed inside would list that name twice.
  const Bytes nested = withOne().raw({0x1A, 0x1F}).build();
  // In these cases -x reports a failed member in the words of -t plus this ending, which is why so
  // many expectations are one string used twice.
  const std::string kNotWritten = "; no file written (-k keeps what was decoded)\n";
  const std::string two = "ONE.TXT      ok\nTWO.TXT      ok\n";
  std::vector<ArchiveWalkCase> cases;

  // The bodies have exactly the compressed size their headers give, 4 and 3 bytes. That is what
  // lets the reader step over data it can't decode and still find TWO.TXT behind it.
  cases.push_back({"types 10 and 11 are listed and reported unsupported; the run goes on",
                   withOne()
                       .header(fieldsOf(10, "TRIM.TXT", 4, 9), toBytes("xxxx"))
                       .header(fieldsOf(11, "DIST.TXT", 3, 9), toBytes("yyy"))
                       .member("TWO.TXT", 2, kTwo, kTwo)
                       .end()
                       .build(),
                   {"ONE.TXT stored", "TRIM.TXT method-10", "DIST.TXT method-11", "TWO.TXT stored"}, 0,
                   "ONE.TXT      ok\nTRIM.TXT     unsupported\nDIST.TXT     unsupported\nTWO.TXT      ok\n"
                   "4 members tested: 2 good, 2 failed; an ARC archive\n",
                   "zobrix: T.ARC: TRIM.TXT: unsupported: method 10, which this program does not decode\n"
                   "zobrix: T.ARC: DIST.TXT: unsupported: method 11, which this program does not decode\n",
                   1, {{"ONE.TXT", kOne}, {"TWO.TXT", kTwo}},
                   "zobrix: T.ARC: TRIM.TXT: unsupported: method 10, which this program does not decode" + kNotWritten +
                       "zobrix: T.ARC: DIST.TXT: unsupported: method 11, which this program does not decode" +
                       kNotWritten});

  // Records are passed over by their compressed size, 6 bytes for remark and 2 for OS, and count
  // neither as members nor as faults.
  cases.push_back({"an information record (type 20) is skipped silently",
                   withOne()
                       .header(fieldsOf(20, "ARCHIVE", 6, 6), toBytes("remark"))
                       .header(fieldsOf(22, "", 2, 2), toBytes("OS"))
                       .member("TWO.TXT", 2, kTwo, kTwo)
                       .end()
                       .build(),
                   {"ONE.TXT stored", "TWO.TXT stored"}, 0, two + "2 members tested: 2 good, 0 failed; an ARC archive\n",
                   "", 0, {{"ONE.TXT", kOne}, {"TWO.TXT", kTwo}}, ""});

  // Unlike an information record this counts as a fault, since files are being left out. The whole
  // nested archive is jumped by its compressed size, so its own 1A 1F must not end the outer walk.
  cases.push_back({"a subdirectory (type 30) is reported and skipped, its members unread",
                   withOne()
                       .header(fieldsOf(30, "SUB", static_cast<std::uint32_t>(nested.size()), 0), nested)
                       .member("TWO.TXT", 2, kTwo, kTwo)
                       .end()
                       .build(),
                   {"ONE.TXT stored", "TWO.TXT stored"}, 1,
                   two + "2 members tested: 2 good, 0 failed; an ARC archive; 1 fault\n",
                   "zobrix: T.ARC: SUB: a subdirectory, not supported; skipped\n", 1,
                   {{"ONE.TXT", kOne}, {"TWO.TXT", kTwo}},
                   "zobrix: T.ARC: SUB: a subdirectory, not supported; skipped\n"});

  // 0x1F is type 31, the marker that closes a subdirectory. Met outside one it ends the archive
  // like 1A 00 and isn't a fault, so TWO.TXT behind it stays unlisted.
  cases.push_back({"1A 1F at the top level ends the archive",
                   withOne().raw({0x1A, 0x1F}).member("TWO.TXT", 2, kTwo, kTwo).end().build(), {"ONE.TXT stored"}, 0,
                   "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an ARC archive\n", "", 0, {{"ONE.TXT", kOne}},
                   ""});

  // The values lie at the edges of the known types: 12 follows the last listed method 11, 19 comes
  // just before record type 20, 32 follows the end marker 31, and 127 is the highest with bit 7
  // clear. The sizes of an unknown type are not relied on, so the reading stops although a good
  // member follows.
  for (std::uint8_t method : {std::uint8_t{12}, std::uint8_t{19}, std::uint8_t{32}, std::uint8_t{127}}) {
    cases.push_back({"unknown method " + std::to_string(method) + " stops the reading, naming its offset",
                     withOne().header(fieldsOf(method, "ODD.TXT", 5, 5), kTwo).member("TWO.TXT", 2, kTwo, kTwo).end().build(),
                     {"ONE.TXT stored"}, 1,
                     "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an ARC archive; 1 fault\n",
                     "zobrix: T.ARC: unknown method " + std::to_string(method) +
                         " at offset 34; nothing after it is read\n",
                     1, {{"ONE.TXT", kOne}},
                     "zobrix: T.ARC: unknown method " + std::to_string(method) +
                         " at offset 34; nothing after it is read\n"});
  }

  // 0x82 is 130, method 2 with bit 7 set. It gets its own message, but the reading stops just as
  // it does for an unknown method.
  cases.push_back({"an Acorn member (0x82) stops the reading, naming its offset",
                   withOne().header(fieldsOf(0x82, "SPARK", 5, 5), kTwo).member("TWO.TXT", 2, kTwo, kTwo).end().build(),
                   {"ONE.TXT stored"}, 1, "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an ARC archive; 1 fault\n",
                   "zobrix: T.ARC: not a CP/M or DOS archive member (an Acorn one, method 130) at offset 34; nothing "
                   "after it is read\n",
                   1, {{"ONE.TXT", kOne}},
                   "zobrix: T.ARC: not a CP/M or DOS archive member (an Acorn one, method 130) at offset 34; nothing "
                   "after it is read\n"});

  // The end marker is final even when a perfectly good member follows it.
  cases.push_back({"a valid member after 1A 00 is not read",
                   withOne().end().member("TWO.TXT", 2, kTwo, kTwo).end().build(), {"ONE.TXT stored"}, 0,
                   "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an ARC archive\n", "", 0, {{"ONE.TXT", kOne}},
                   ""});

  // As in a real archive: the tail of an older header, its data, then padding.
  cases.push_back({"stale bytes after the end marker are not read",
                   withOne()
                       .end()
                       .raw(concat({toBytes("P104.COM\0^^"), {0x40, 0x1F, 0, 0, 0x1A, 0x08}, randomBytes(40, 9),
                                    Bytes(512, 0x1A)}))
                       .build(),
                   {"ONE.TXT stored"}, 0, "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an ARC archive\n", "", 0,
                   {{"ONE.TXT", kOne}}, ""});

  // Two members of 34 bytes put the missing marker at offset 68. The next two cases share the
  // message.
  const std::string noEnd = "zobrix: T.ARC: no end marker: the archive stops at offset 68; the members before it are kept\n";
  cases.push_back({"no end marker: the members read are kept, with a warning that fails the run",
                   withOne().member("TWO.TXT", 2, kTwo, kTwo).build(), {"ONE.TXT stored", "TWO.TXT stored"}, 1,
                   two + "2 members tested: 2 good, 0 failed; an ARC archive; 1 fault\n", noEnd, 1,
                   {{"ONE.TXT", kOne}, {"TWO.TXT", kTwo}}, noEnd});
  // The file is 69 bytes long here, yet the offset named is still 68, where the marker begins:
  // 0x1A without its second byte says nothing about what follows.
  cases.push_back({"a lone final 0x1A is no end marker either",
                   withOne().member("TWO.TXT", 2, kTwo, kTwo).raw({0x1A}).build(), {"ONE.TXT stored", "TWO.TXT stored"},
                   1, two + "2 members tested: 2 good, 0 failed; an ARC archive; 1 fault\n", noEnd, 1,
                   {{"ONE.TXT", kOne}, {"TWO.TXT", kTwo}}, noEnd});

  const std::string cut = "zobrix: T.ARC: the archive ends inside the header at offset 34\n";
  Bytes partHeader = arcHeaderBytes(fieldsOf(2, "TWO.TXT", 5, 5));
  // Leaves 20 of the 29 header bytes. The marker and method are present, so the fault is a cut
  // header and not junk, and the sizes that would follow can't be read.
  partHeader.resize(20);
  cases.push_back({"a header cut short", withOne().raw(partHeader).build(),
                   {"ONE.TXT stored"}, 1, "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an ARC archive; 1 fault\n",
                   cut, 1, {{"ONE.TXT", kOne}}, cut});

  // Told apart from a missing end marker by there being bytes at offset 34 that do not begin with
  // 0x1A. The reader does not search ahead for the next marker, so TWO.TXT is lost too.
  const std::string junk = "zobrix: T.ARC: bad header at offset 34: no 0x1A marker; nothing after it is read\n";
  cases.push_back({"junk where a header should be stops the reading",
                   withOne().raw(toBytes("JUNK")).member("TWO.TXT", 2, kTwo, kTwo).end().build(), {"ONE.TXT stored"}, 1,
                   "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an ARC archive; 1 fault\n", junk, 1,
                   {{"ONE.TXT", kOne}}, junk});

  // The header promises 500 bytes and the file holds 5, hence 495 missing. The fault belongs to
  // the member, so the summary counts a failed member and no archive fault, and the missing end
  // marker isn't reported on top of it. -l exits with 1 because the sizes alone reveal it.
  cases.push_back({"data past the end of the file: the member ends early, nothing after it",
                   withOne().header(fieldsOf(2, "TWO.TXT", 500, 500), kTwo).build(),
                   {"ONE.TXT stored", "TWO.TXT stored"}, 1,
                   "ONE.TXT      ok\nTWO.TXT      ends-early\n2 members tested: 1 good, 1 failed; an ARC archive\n",
                   "zobrix: T.ARC: TWO.TXT: ends-early: the archive ends 495 bytes inside this member\n", 1,
                   {{"ONE.TXT", kOne}},
                   "zobrix: T.ARC: TWO.TXT: ends-early: the archive ends 495 bytes inside this member" + kNotWritten});
  // The same damage in a record has no member to be charged to, so it becomes a fault of the
  // archive: 100 bytes promised, 3 present, 97 missing.
  cases.push_back({"an information record past the end of the file",
                   withOne().header(fieldsOf(21, "INFO", 100, 0), toBytes("abc")).build(), {"ONE.TXT stored"}, 1,
                   "ONE.TXT      ok\n1 member tested: 1 good, 0 failed; an ARC archive; 1 fault\n",
                   "zobrix: T.ARC: the archive ends 97 bytes inside the record at offset 34 (method 21)\n", 1,
                   {{"ONE.TXT", kOne}},
                   "zobrix: T.ARC: the archive ends 97 bytes inside the record at offset 34 (method 21)\n"});

  // The 3 bytes hold no repeat code and unpack to 3 bytes, while the header gives the size and CRC
  // of 6. The archive itself is whole, so the walk goes on to a proper end and -l exits with 0.
  cases.push_back({"data that ends before the original size",
                   withOne().member("SHORT.TXT", 3, toBytes("abc"), toBytes("abcdef")).end().build(),
                   {"ONE.TXT stored", "SHORT.TXT packed"}, 0,
                   "ONE.TXT      ok\nSHORT.TXT    ends-early\n2 members tested: 1 good, 1 failed; an ARC archive\n",
                   "zobrix: T.ARC: SHORT.TXT: ends-early: its data ends after 3 of its 6 bytes\n", 1,
                   {{"ONE.TXT", kOne}},
                   "zobrix: T.ARC: SHORT.TXT: ends-early: its data ends after 3 of its 6 bytes" + kNotWritten});

  ArcHeaderFields badCrc = fieldsOf(9, "ABRA.TXT", static_cast<std::uint32_t>(squashed.size()), 23);
  // One flipped bit in the CRC while the data and both sizes stay right, so no check but the CRC
  // comparison can fail.
  badCrc.crc = arcCrc(abra) ^ 0x0100;
  cases.push_back({"a CRC that does not agree", withOne().header(badCrc, squashed).end().build(),
                   {"ONE.TXT stored", "ABRA.TXT squashed"}, 0,
                   "ONE.TXT      ok\nABRA.TXT     crc-bad\n2 members tested: 1 good, 1 failed; an ARC archive\n",
                   "zobrix: T.ARC: ABRA.TXT: crc-bad: its CRC does not agree with its decoded bytes\n", 1,
                   {{"ONE.TXT", kOne}},
                   "zobrix: T.ARC: ABRA.TXT: crc-bad: its CRC does not agree with its decoded bytes" + kNotWritten});

  // The listed entry begins with a space because the name before it is empty. The member decodes
  // well, so -t passes, but -x has no name to write it under and fails: this is the case that
  // needs the separate last status of 1.
  cases.push_back({"an empty name after the first is listed by position and not extracted",
                   withOne().member("", 2, kTwo, kTwo).end().build(), {"ONE.TXT stored", " stored"}, 0,
                   "ONE.TXT      ok\n(member 2)   ok\n2 members tested: 2 good, 0 failed; an ARC archive\n", "", 0,
                   {{"ONE.TXT", kOne}}, "zobrix: T.ARC: (member 2): not extracted: its name is empty\n", 1});

  // Bytes that agree with the CRC but not with the header's size are a
  // fault of the member all the same.
  ArcHeaderFields wrongSize = fieldsOf(2, "SIZE.TXT", 5, 100);
  wrongSize.crc = arcCrc(kTwo);
  // 5 bytes of data against 100 in the header.
  const std::string sizeBad = "zobrix: T.ARC: SIZE.TXT: size-bad: its header gives 100 bytes, its data holds 5";
  cases.push_back({"stored data of another length than its original size",
                   withOne().header(wrongSize, kTwo).end().build(), {"ONE.TXT stored", "SIZE.TXT stored"}, 0,
                   "ONE.TXT      ok\nSIZE.TXT     size-bad\n2 members tested: 1 good, 1 failed; an ARC archive\n",
                   sizeBad + "\n", 1, {{"ONE.TXT", kOne}}, sizeBad + kNotWritten});

  const Bytes abc = toBytes("abc");
  Bytes squeezedBody = squeeze(abc, "SHORT.TXT");
  // An ARC member holds the squeezed data without the standalone file's front part: 2 mark bytes,
  // 2 of checksum, then SHORT.TXT with its NUL, 10 bytes. Another name in the squeeze call would
  // need another count here.
  squeezedBody.erase(squeezedBody.begin(), squeezedBody.begin() + 4 + 10);  // marks, checksum, name and NUL
  ArcHeaderFields earlyEnd = fieldsOf(4, "SHORT.TXT", static_cast<std::uint32_t>(squeezedBody.size()), 6);
  // The CRC is that of the 3 bytes really decoded, so only the size disagrees. Since the data has
  // an end code and reaches it, the verdict is size-bad, not the ends-early that the packed
  // SHORT.TXT gets above.
  earlyEnd.crc = arcCrc(abc);
  const std::string early = "zobrix: T.ARC: SHORT.TXT: size-bad: its header gives 6 bytes, its data holds 3";
  cases.push_back({"squeezed data whose end code comes before the original size",
                   withOne().header(earlyEnd, squeezedBody).end().build(), {"ONE.TXT stored", "SHORT.TXT squeezed"}, 0,
                   "ONE.TXT      ok\nSHORT.TXT    size-bad\n2 members tested: 1 good, 1 failed; an ARC archive\n",
                   early + "\n", 1, {{"ONE.TXT", kOne}}, early + kNotWritten});

  const Bytes crunchedAbra = arcDynamicCrunch(abra, 8);
  // An original size of 0 must not be taken as a reason to skip the data. The default CRC matches
  // that of no bytes, so a reader that decoded nothing would find the CRC in order and miss the
  // fault.
  const std::string none = "zobrix: T.ARC: NONE.TXT: size-bad: its header gives 0 bytes, yet it holds " +
                           std::to_string(crunchedAbra.size()) + " bytes of data";
  cases.push_back({"data behind a header that gives no bytes and the CRC of none",
                   withOne().header(fieldsOf(8, "NONE.TXT", static_cast<std::uint32_t>(crunchedAbra.size()), 0), crunchedAbra)
                       .end()
                       .build(),
                   {"ONE.TXT stored", "NONE.TXT crunched-8"}, 0,
                   "ONE.TXT      ok\nNONE.TXT     size-bad\n2 members tested: 1 good, 1 failed; an ARC archive\n",
                   none + "\n", 1, {{"ONE.TXT", kOne}}, none + kNotWritten});

  // With a compressed size of 0 there is no code tree for method 4 and no bits byte for method 8,
  // and a decoder that asked for them would report damage. The last name also shows that a leading
  // hyphen is no obstacle to writing a file.
  cases.push_back({"empty bodies are empty files for every method",
                   ArcWriter()
                       .member("E1", 1, {}, {})
                       .member("E3", 3, {}, {})
                       .member("E4", 4, {}, {})
                       .member("E5", 5, {}, {})
                       .member("E8", 8, {}, {})
                       .member("-03MAR86", 9, {}, {})
                       .end()
                       .build(),
                   {"E1 stored", "E3 packed", "E4 squeezed", "E5 crunched-5", "E8 crunched-8", "-03MAR86 squashed"}, 0,
                   "E1           ok\nE3           ok\nE4           ok\nE5           ok\nE8           ok\n-03MAR86     ok\n"
                   "6 members tested: 6 good, 0 failed; an ARC archive\n",
                   "", 0, {{"-03MAR86", {}}, {"E1", {}}, {"E3", {}}, {"E4", {}}, {"E5", {}}, {"E8", {}}}, ""});

  Bytes bits13 = arcDynamicCrunch(abra, 8);
  // The first byte of a method 8 body gives the code width. Only that byte changes, so the refusal
  // has to come from reading it and not from broken data.
  bits13[0] = 13;
  const std::string refused =
      "zobrix: T.ARC: B13.TXT: unsupported: method 8 with other than 12 bits a code, which this program does not decode";
  cases.push_back({"method 8 with a bits byte of 13 is refused", withOne().member("B13.TXT", 8, bits13, abra).end().build(),
                   {"ONE.TXT stored", "B13.TXT crunched-8"}, 0,
                   "ONE.TXT      ok\nB13.TXT      unsupported\n2 members tested: 1 good, 1 failed; an ARC archive\n",
                   refused + "\n", 1, {{"ONE.TXT", kOne}}, refused + kNotWritten});

  // Without the 4 bytes of original size this header takes 25 bytes, so TWO.TXT starts at 30. A
  // reader that took 29 bytes here as well would miss the marker, which is why a second member
  // follows.
  cases.push_back({"method 1, the old header without an original size",
                   ArcWriter().member("OLD.TXT", 1, kOne, kOne).member("TWO.TXT", 2, kTwo, kTwo).end().build(),
                   {"OLD.TXT stored", "TWO.TXT stored"}, 0,
                   "OLD.TXT      ok\nTWO.TXT      ok\n2 members tested: 2 good, 0 failed; an ARC archive\n", "", 0,
                   {{"OLD.TXT", kOne}, {"TWO.TXT", kTwo}}, ""});
  return cases;
}

TEST(CliArc, EveryHeaderTypeAndEveryDamageAsTheRunsReportThem) {
  // The lambda drops the third parameter: a default argument does not survive when a function is
  // passed as a value, so zobrix itself would not fit a call with two arguments.
  const ZobrixRun run = [](const std::vector<std::string>& arguments, const TempDir& dir) {
    return zobrix(arguments, dir);
  };
  for (const ArchiveWalkCase& c : walkCases()) checkArchiveWalk(c, kArchive, run);
}

// -l notes a member whose data ends early, and the archive's own damage;
// its text shows both sizes, the method by name and the date.
TEST(CliArc, ListShowsSizesMethodsAndDatesAndNotesDamage) {
  const Bytes abra = toBytes("ABRACADABRA ABRACADABRA");
  TempDir dir;
  // The end marker is left off on purpose, to have damage of the archive itself next to the
  // damaged SHORT.TXT.
  dir.write(kArchive, withOne()
                          .member("ABRA.TXT", 8, arcDynamicCrunch(abra, 8), abra)
                          .member("SHORT.TXT", 3, toBytes("abc"), toBytes("abcdef"))
                          .header(fieldsOf(10, "TRIM.TXT", 4, 9), toBytes("xxxx"))
                          .build());
  RunResult run = zobrix({"-l", kArchive}, dir);
  // The 1 comes from the missing end marker. A packed member with short data is noted by -l but
  // does not fail it, as the walk case for the same data expects 0.
  EXPECT_EQ(run.exitStatus, 1) << run;
  // The totals are the sums of the columns: 5 + 17 + 3 + 4 = 29 bytes and 5 + 23 + 6 + 9 = 43
  // original. The date shown is the default one of the test headers. TRIM.TXT counts in full
  // although its method can't be decoded.
  EXPECT_EQ(bytesToString(run.out),
            "Name             Bytes  Original  Method      Inner       Decoded name   Date\n"
            "ONE.TXT              5         5  stored      -           ONE.TXT        1988-05-18 15:07:26\n"
            "ABRA.TXT            17        23  crunched-8  -           ABRA.TXT       1988-05-18 15:07:26\n"
            "SHORT.TXT            3         6  packed      -           SHORT.TXT      1988-05-18 15:07:26\n"
            "TRIM.TXT             4         9  method-10   -           TRIM.TXT       1988-05-18 15:07:26\n"
            "4 members, 29 bytes, 43 original; an ARC archive\n");
  // The offset is the end of the file: four headers of 29 bytes make 116, and the 29 bytes of data
  // bring it to 145.
  EXPECT_EQ(run.err,
            "zobrix: T.ARC: SHORT.TXT: its data ends after 3 of its 6 bytes\n"
            "zobrix: T.ARC: no end marker: the archive stops at offset 145; the members before it are kept\n");
}

// ---------------------------------------------------------------------------
// Names: the bytes before the first NUL (at most 12), bit 7 cleared, shown
// in their case, matched in any case, and never a path.

TEST(CliArc, StoredNamesNeverBecomePaths) {
  TempDir dir;
  // Each body is one digit, so a printed or extracted file tells which member it came from. In
  // HIBBIT.TXT the byte 0xC2 loses bit 7 and becomes 0x42, a B. ABCDEFGH.IJKL fills all 13 bytes
  // of the field without a NUL and is cut to 12. JUNK.TXT and LEFT.COM have leftover bytes behind
  // the NUL that must not show.
  dir.write(kArchive, ArcWriter()
                          .member("SUB/PATH.TXT", 2, toBytes("1"), toBytes("1"))
                          .member("..", 2, toBytes("2"), toBytes("2"))
                          .member("../../EVIL", 2, toBytes("3"), toBytes("3"))
                          .member("-RF", 2, toBytes("4"), toBytes("4"))
                          .member("HI\xC2" "BIT.TXT", 2, toBytes("5"), toBytes("5"))
                          .memberField(arcNameField("JUNK.TXT", toBytes("%%%%")), 2, toBytes("6"), toBytes("6"))
                          .memberField(toBytes("ABCDEFGH.IJKL"), 2, toBytes("7"), toBytes("7"))
                          .memberField(arcNameField("LEFT.COM", toBytes("EX")), 2, toBytes("8"), toBytes("8"))
                          .member("lower.txt", 2, toBytes("9"), toBytes("9"))
                          .member("BEL\x07.TXT", 2, toBytes("0"), toBytes("0"))
                          .end()
                          .build());
  RunResult listed = zobrix({"-l", "--json", kArchive}, dir);
  // The listing gives the names as stored, slashes included. They are reduced to a file name only
  // when something is written.
  EXPECT_EQ(listedMembers(listed),
            (Names{"SUB/PATH.TXT stored", ".. stored", "../../EVIL stored", "-RF stored", "HIBBIT.TXT stored",
                   "JUNK.TXT stored", "ABCDEFGH.IJK stored", "LEFT.COM stored", "lower.txt stored",
                   "BEL\x07.TXT stored"}));
  RunResult run = zobrix({"-x", "-d", "out", kArchive}, dir);
  // Two of the ten members are refused and make the run fail, but the other eight are still
  // written.
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err,
            "zobrix: T.ARC: ..: not extracted: its name is a directory's\n"
            "zobrix: T.ARC: BEL^G.TXT: not extracted: its name holds a control byte\n");
  // A name with slashes keeps just its last part, so ../../EVIL becomes EVIL inside the folder
  // given by -d. The name .. has no such part left to use and is refused instead.
  EXPECT_EQ(dir.entries("out"), (Names{"-RF", "ABCDEFGH.IJK", "EVIL", "HIBBIT.TXT", "JUNK.TXT", "LEFT.COM", "PATH.TXT",
                                       "lower.txt"}));
  // No folder SUB and no stray file has appeared beside out.
  EXPECT_EQ(dir.entries(), (Names{kArchive, "out"}));
  EXPECT_EQ(bytesToString(dir.read("out/HIBBIT.TXT")), "5");

  // Patterns match in any case; a name starting with '-' after -- is a member, not an option.
  RunResult printed = zobrix({"-p", kArchive, "LOWER.TXT", "hibbit.txt", "--", "-RF"}, dir);
  EXPECT_EQ(printed.exitStatus, 0) << printed;
  // The members come in archive order, 4 then 5 then 9, not in the order of the patterns, which
  // would give 954.
  EXPECT_EQ(bytesToString(printed.out), "459");
}

// ---------------------------------------------------------------------------
// Dates: DOS date and time, local time with no zone.

TEST(CliArc, DosDatesAreLocalTime) {
  ArcHeaderFields fields = fieldsOf(2, "DATED.TXT", 5, 5);
  // Set before the header is copied for the other three, which hold the same data and so need the
  // same CRC.
  fields.crc = arcCrc(kOne);
  fields.date = dosDate(1991, 8, 11);
  fields.time = dosTime(16, 2, 28);
  ArcHeaderFields bad = fields;
  bad.nameField = arcNameField("NODATE.TXT");
  // A month of 13 fits in the 4 bits DOS has for it, so such a date can be stored and has to be
  // caught when it is read.
  bad.date = dosDate(1991, 13, 11);
  ArcHeaderFields notLeap = fields;  // 29 February of a year that has none
  notLeap.nameField = arcNameField("NOTLEAP.TXT");
  notLeap.date = dosDate(1981, 2, 29);
  ArcHeaderFields leap = fields;
  leap.nameField = arcNameField("LEAP.TXT");
  leap.date = dosDate(1984, 2, 29);
  TempDir dir;
  dir.write(kArchive,
            ArcWriter().header(fields, kOne).header(bad, kOne).header(notLeap, kOne).header(leap, kOne).end().build());
  // A zone away from UTC makes the two readings differ: taken as UTC, the same stamp would give an
  // epoch four hours smaller.
  const std::vector<std::pair<std::string, std::string>> newYork = {{"TZ", "America/New_York"}};
  RunResult run = zobrix({"-x", kArchive}, dir, newYork);
  // Dates that do not exist are no fault: their members are extracted like the others and the run
  // succeeds.
  ASSERT_EQ(run.exitStatus, 0) << run;
  struct stat status {};
  ASSERT_EQ(stat(dir.file("DATED.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtime, 681940948);  // 1991-08-11 16:02:28 EDT is 20:02:28 UTC
  RunResult listed = zobrix({"-l", "--json", kArchive}, dir, newYork);
  nlohmann::json members = nlohmann::json::parse(bytesToString(listed.out))["members"];
  EXPECT_EQ(members[0]["modified"], "1991-08-11T16:02:28");
  // The header carries one stamp, which is reported both as the time of change and as that of
  // creation.
  EXPECT_EQ(members[0]["created"], "1991-08-11T16:02:28");
  EXPECT_EQ(members[0]["modified_epoch"], 681940948);
  // An impossible date is given as null, not rolled over into the following month or year.
  EXPECT_TRUE(members[1]["modified"].is_null());
  EXPECT_TRUE(members[1]["modified_epoch"].is_null());
  EXPECT_TRUE(members[2]["modified"].is_null()) << members[2];
  EXPECT_TRUE(members[2]["modified_epoch"].is_null());
  EXPECT_EQ(members[3]["modified"], "1984-02-29T16:02:28");
}

// ---------------------------------------------------------------------------
// Members that are themselves compressed CP/M files, and -l --json.

struct InnerCase {
  std::string label;
  Bytes inner;              // the file the member holds
  std::uint8_t method;      // the archive's method over it
  std::string innerMethod;  // as -l names it
  std::string written;      // -x's line for it
};

// The expected lines of -x contain its size, 7492 bytes, so changing the count or the prefix
// changes them too.
Bytes innerText() { return numberedLines(400, "An inner line "); }

// Each inner format is paired with a different outer method, so four rows cover four of each. The
// name stored inside is INNER.TXT while the archive calls the member INNER.TQT, which shows which
// layer a name was taken from.
std::vector<InnerCase> innerCases() {
  const Bytes text = innerText();
  CrunchOptions crunched;
  crunched.nameField = "INNER.TXT";
  return {
      {"a squeezed file, stored", squeeze(text, "INNER.TXT"), 2, "squeezed", "INNER.TXT           7492  stored+squeezed\n"},
      {"a crunched file, packed", crunch(text, crunched), 3, "crunched-2", "INNER.TXT           7492  packed+crunched-2\n"},
      {"a CrLZH file, crunched", crlzhFile(text, "INNER.TXT"), 8, "crlzh-2", "INNER.TXT           7492  crunched-8+crlzh-2\n"},
      {"a CrLZH 1.x file, squashed", crlzhFile(text, "INNER.TXT", CrlzhVersion::one), 9, "crlzh-1",
       "INNER.TXT           7492  squashed+crlzh-1\n"},
  };
}

// Applies the archive's own packing to a whole file: as it is for 2, repeat coding for 3, and
// dynamic crunching for the 8 and 9 that reach the default branch.
Bytes packedAs(std::uint8_t method, const Bytes& file) {
  switch (method) {
    case 2: return file;
    case 3: return arcRepeatEncode(file);
    default: return arcDynamicCrunch(file, method);
  }
}

TEST(CliArc, AnInnerCompressedFileIsDecodedOnceMoreAndLeftAsItIsUnderN) {
  const Bytes text = innerText();
  for (const InnerCase& c : innerCases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // The header's original size and CRC are those of the inner compressed file, since that is
    // what undoing the archive's packing yields. The text's own length appears nowhere in it.
    dir.write(kArchive, ArcWriter().member("INNER.TQT", c.method, packedAs(c.method, c.inner), c.inner).end().build());

    RunResult decoded = zobrix({"-x", "-d", "out", kArchive}, dir);
    EXPECT_EQ(decoded.exitStatus, 0) << decoded;
    EXPECT_EQ(bytesToString(decoded.out), c.written + "1 member: 1 written, 0 skipped, 0 failed\n");
    // The decoded file takes the name stored inside it, not the member's.
    EXPECT_EQ(dir.entries("out"), (Names{"INNER.TXT"}));
    EXPECT_TRUE(sameBytes(text, dir.read("out/INNER.TXT")));

    RunResult outer = zobrix({"-x", "-n", "-d", "raw", kArchive}, dir);
    EXPECT_EQ(outer.exitStatus, 0) << outer;
    // Under -n the second decode is left out, so the member's own name is used and the compressed
    // bytes are written unchanged.
    EXPECT_EQ(dir.entries("raw"), (Names{"INNER.TQT"}));
    EXPECT_TRUE(sameBytes(c.inner, dir.read("raw/INNER.TQT")));

    RunResult printed = zobrix({"-p", "-n", kArchive}, dir);
    EXPECT_TRUE(sameBytes(c.inner, printed.out));
    RunResult tested = zobrix({"-t", kArchive}, dir);
    // -t reports under the archive's name for the member, although it decodes the inner file too.
    EXPECT_EQ(bytesToString(tested.out), "INNER.TQT    ok\n1 member tested: 1 good, 0 failed; an ARC archive\n");

    RunResult listed = zobrix({"-l", "--json", kArchive}, dir);
    nlohmann::json member = nlohmann::json::parse(bytesToString(listed.out))["members"][0];
    EXPECT_EQ(member["inner_method"], c.innerMethod);
    EXPECT_EQ(member["decoded_name"], "INNER.TXT");
    RunResult stored = zobrix({"-l", "-n", "--json", kArchive}, dir);
    // With -n the decoded name must agree with what -x -n writes.
    EXPECT_EQ(nlohmann::json::parse(bytesToString(stored.out))["members"][0]["decoded_name"], "INNER.TQT");
  }
}

// A member that begins as a compressed file does but is damaged there
// fails in the second decode; -n still gives its bytes.
TEST(CliArc, ADamagedInnerFileFailsAndNStillGivesItsBytes) {
  Bytes inner = crlzhFile(innerText(), "INNER.TXT");
  // Halved before the archive is built, so the member's size and CRC match the damaged bytes and
  // the outer layer decodes without fault. The failure can then come only from the second decode,
  // as the words about the file inside say.
  inner.resize(inner.size() / 2);
  TempDir dir;
  dir.write(kArchive, ArcWriter().member("INNER.TYT", 2, inner, inner).end().build());
  RunResult tested = zobrix({"-t", kArchive}, dir);
  EXPECT_EQ(tested.exitStatus, 1) << tested;
  EXPECT_EQ(tested.err, "zobrix: T.ARC: INNER.TYT: ends-early: the file inside: its data ends before its end code\n");
  RunResult raw = zobrix({"-x", "-n", kArchive}, dir);
  EXPECT_EQ(raw.exitStatus, 0) << raw;
  EXPECT_TRUE(sameBytes(inner, dir.read("INNER.TYT")));
}

TEST(CliArc, ListJsonHasTheArchivesFieldsAndEachMembersBothLayers) {
  const Bytes text = innerText();
  const Bytes inner = crlzhFile(text, "INNER.TXT");
  const Bytes abra = toBytes("ABRACADABRA ABRACADABRA");
  TempDir dir;
  dir.write(kArchive, ArcWriter()
                          .member("ABRA.TXT", 9, arcDynamicCrunch(abra, 9), abra)
                          .member("INNER.TYT", 3, arcRepeatEncode(inner), inner)
                          .header(fieldsOf(10, "TRIM.TXT", 4, 9), toBytes("xxxx"))
                          .end()
                          .build());
  // UTC is fixed because an epoch is compared below. The later runs in this test check no times
  // and leave the zone alone.
  RunResult run = zobrix({"-l", "--json", kArchive}, dir, {{"TZ", "UTC"}});
  // A member that can't be decoded is listed without failing the run. It counts as a fault under
  // -t, at the end of the test.
  ASSERT_EQ(run.exitStatus, 0) << run;
  nlohmann::json document = nlohmann::json::parse(bytesToString(run.out));
  EXPECT_EQ(document["library"], kArchive);
  EXPECT_EQ(document["format"], "arc");
  // These three describe a library's directory, which an ARC archive does not have, so they are
  // null and not 0.
  EXPECT_TRUE(document["slots"].is_null());
  EXPECT_TRUE(document["free_slots"].is_null());
  EXPECT_TRUE(document["directory_crc"].is_null());
  ASSERT_EQ(document["members"].size(), 3u);
  const nlohmann::json& first = document["members"][0];
  EXPECT_EQ(first["slot"], 1);
  EXPECT_EQ(first["name"], "ABRA.TXT");
  EXPECT_TRUE(first["records"].is_null());
  EXPECT_TRUE(first["pad"].is_null());
  // One byte less than the 17 the same text takes under method 8, whose body starts with a byte
  // for the code width.
  EXPECT_EQ(first["bytes"], 16);
  EXPECT_EQ(first["original_bytes"], 23);
  EXPECT_EQ(first["method"], "squashed");
  EXPECT_TRUE(first["inner_method"].is_null());
  EXPECT_EQ(first["decoded_name"], "ABRA.TXT");
  EXPECT_EQ(first["crc"], "ok");
  EXPECT_EQ(first["modified"], "1988-05-18T15:07:26");
  EXPECT_EQ(first["modified_epoch"], 579971246);
  const nlohmann::json& second = document["members"][1];
  EXPECT_EQ(second["slot"], 2);
  // bytes and original_bytes both concern the archive's layer: packed size and size of the
  // compressed inner file. The length of the text itself is looked up in the verbose listing
  // below.
  EXPECT_EQ(second["bytes"], arcRepeatEncode(inner).size());
  EXPECT_EQ(second["original_bytes"], inner.size());
  EXPECT_EQ(second["method"], "packed");
  EXPECT_EQ(second["inner_method"], "crlzh-2");
  EXPECT_EQ(second["decoded_name"], "INNER.TXT");
  EXPECT_EQ(second["crc"], "ok");
  const nlohmann::json& third = document["members"][2];
  EXPECT_EQ(third["method"], "method-10");
  EXPECT_EQ(third["original_bytes"], 9);
  EXPECT_EQ(third["crc"], "none");  // nothing was decoded to sum

  RunResult verbose = zobrix({"-l", "-v", "--json", kArchive}, dir);
  nlohmann::json details = nlohmann::json::parse(bytesToString(verbose.out));
  // The CRC comes out as a number here, beside the ok or none verdict checked above.
  EXPECT_EQ(details["members"][0]["crc_value"], arcCrc(abra));
  EXPECT_TRUE(details["members"][0]["first_record"].is_null());
  // The size after both decodes, to be told from original_bytes, which stops at the inner file.
  EXPECT_EQ(details["members"][1]["decoded_bytes"], text.size());
  EXPECT_TRUE(details["members"][1]["fault"].is_null());
  RunResult test = zobrix({"-t", "--json", kArchive}, dir);
  nlohmann::json tested = nlohmann::json::parse(bytesToString(test.out));
  EXPECT_EQ(tested["members"][1]["result"], "ok");
  EXPECT_EQ(tested["members"][2]["result"], "unsupported");
  // The one fault is TRIM.TXT with its unsupported method.
  EXPECT_EQ(tested["summary"]["faults"], 1);
}

// ---------------------------------------------------------------------------
// A member whose decoded bytes are a compressed file is read as the
// archive's packing gives them, never gathered first: 48 MiB of them (a
// crunched file, then zeros) need no temporary space, with TMPDIR on a
// file system of 4 MiB (a tmpfs in a mount namespace of the run's own) or,
// where none can be mounted, under a 4 MiB limit on any file's size.

// The shell words that run the rest of a command line with its temporary
// folder `folder` bounded so.
std::string boundedTemporarySpace(const TempDir& dir, const std::string& folder) {
  const std::string mount = "mount -t tmpfs -o size=4m zobrix-test " + folder;
  // Tries the mount alone in a namespace of its own, which goes away with the probe. Failure is an
  // ordinary answer on systems that do not permit this, so its error text is dropped.
  RunResult probe = runZobrixShell("unshare -m sh -c '" + mount + "' 2>/dev/null", dir);
  // The second sh fills $0 of the inner shell, so the words the caller appends become its $@. The
  // ending space keeps them apart, and exec makes the exit status that of the program. The mount
  // is made anew for each run, as each has its own namespace.
  if (probe.exitStatus == 0) return "exec unshare -m sh -c '" + mount + " && TMPDIR=" + folder + " exec \"$@\"' sh ";
  // This limit holds for any file the run writes, the extracted one included, so the text inside
  // the archive has to stay below it.
  return "ulimit -f 4096 && TMPDIR=" + folder + " exec ";
}

TEST(CliArcStreamed, AMemberFarLargerThanItsArchiveNeedsNoTemporarySpace) {
  const ArcBomb bomb = arcBomb(1 << 20, 48u << 20);
  TempDir dir;
  dir.write("BOMB.ARC", bomb.archive);
  // The folder must exist before the next line, since the probe mounts on it.
  ASSERT_EQ(runZobrixShell("mkdir tmp", dir).exitStatus, 0);
  const std::string bounded = boundedTemporarySpace(dir, "tmp");
  // Puts the bounded prefix before the command, so the four runs below have the same limit on
  // temporary space. The quotes keep the executable's path one word.
  auto run = [&](const std::string& arguments) { return runZobrixShell(bounded + "\"$Z\" " + arguments, dir); };

  RunResult tested = run("-t BOMB.ARC");
  EXPECT_EQ(tested.exitStatus, 0) << tested;
  EXPECT_EQ(bytesToString(tested.out), "BOMB.TZT     ok\n1 member tested: 1 good, 0 failed; an ARC archive\n");
  EXPECT_EQ(tested.err, "");

  RunResult listed = run("-l -v --json BOMB.ARC");
  EXPECT_EQ(listed.exitStatus, 0) << listed;
  const nlohmann::json member = nlohmann::json::parse(bytesToString(listed.out))["members"][0];
  // The outer layer's size, the one far above the limit. The inner text has a size of its own,
  // checked two lines further on.
  EXPECT_EQ(member["original_bytes"], bomb.decodedBytes);
  EXPECT_EQ(member["inner_method"], "crunched-2");
  EXPECT_EQ(member["decoded_bytes"], bomb.innerBytes);
  EXPECT_TRUE(member["fault"].is_null());

  RunResult printed = run("-p BOMB.ARC");
  // Shows the error text alone on failure, because the output is a long run of zero bytes.
  EXPECT_EQ(printed.exitStatus, 0) << printed.err;
  EXPECT_TRUE(sameBytes(Bytes(bomb.innerBytes, 0), printed.out));

  RunResult extracted = run("-x -d out BOMB.ARC");
  EXPECT_EQ(extracted.exitStatus, 0) << extracted;
  // The archive's name is BOMB.TZT, so BOMB.TXT comes from the crunched file inside and shows that
  // the second decode took place.
  EXPECT_EQ(dir.entries("out"), (Names{"BOMB.TXT"}));
  EXPECT_TRUE(sameBytes(Bytes(bomb.innerBytes, 0), dir.read("out/BOMB.TXT")));
  // Nothing may be left in the temporary folder once the runs have ended.
  EXPECT_EQ(dir.entries("tmp"), Names{});
}

}  // namespace
}  // namespace zobrix::testing
