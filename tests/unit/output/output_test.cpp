// Extraction and viewing through the fake system: which writes reach the
// output file and how large they are, what a failing write or read leaves
// behind, and where the pager waits for a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/fake_dos.h"
#include "support/lbr_writer.h"
#include "support/squeezer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

constexpr std::size_t kOutputRecords108 = 108 * kLbrRecordSize;  // one full chunk, 13,824 bytes

// Whole records of data that do not begin with the squeezed mark.
Bytes plainRecords(std::size_t records, std::uint32_t seed) {
  // The same seed gives the same bytes on each run, so an expected transcript or file can be
  // worked out from the data again.
  Bytes bytes = randomBytes(records * kLbrRecordSize, seed);
  // Needs at least one record, because the first byte is set without a look at the size. A random
  // start could happen to match the mark, and the member would then be decoded instead of copied.
  bytes[0] = 'p';
  return bytes;
}

// The log without keyboard flushes and directory reads (at record 0).
std::vector<std::string> memberActivity(const FakeDos& dos) {
  std::vector<std::string> out;
  for (const std::string& entry : dos.log) {
    if (entry == "flush") continue;
    // The '@' belongs to the comparison: "read 1@0" is dropped, while "read 5@10" ends in "10" and
    // stays.
    if (entry.rfind("read ", 0) == 0 && entry.size() > 2 && entry.substr(entry.size() - 2) == "@0") continue;
    out.push_back(entry);
  }
  return out;
}

// Only the creates, writes and closes of output files.
std::vector<std::string> fileActivity(const FakeDos& dos) {
  std::vector<std::string> out;
  for (const std::string& entry : memberActivity(dos)) {
    // After memberActivity only the member's own reads are left to drop, so the order of the
    // remaining entries is still that of the log.
    if (entry.rfind("read ", 0) != 0) out.push_back(entry);
  }
  return out;
}

// A missing file and an empty one both come out as no bytes. Tests that must tell them apart look
// at the log for the create, or compare dos.file with nullptr.
Bytes bytesOrEmpty(const Bytes* file) { return file == nullptr ? Bytes{} : *file; }

// ---------------------------------------------------------------------------
// The FileSink's write-outs

struct SinkCase {
  const char* name;
  std::size_t decoded;
  // Only the writes between the create and the close, in order; the test adds those two entries
  // itself.
  std::vector<std::string> writes;
};

// GoogleTest picks this overload up when it prints a parameter, so a failing case shows its name
// rather than a dump of its fields.
void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.name; }

class OutputFileSinkWrites : public ::testing::TestWithParam<SinkCase> {};

TEST_P(OutputFileSinkWrites, WritesOutEvery13823BytesAndTheRestAtTheEnd) {
  const Bytes data = randomBytes(GetParam().decoded, 11);
  FakeDos dos;
  // The member is called DATA.BQN but the squeezed data carries DATA.BIN, and the output file is
  // expected under the carried name. The Return after E answers the destination prompt.
  dos.runLibrary(LbrWriter().member("DATA.BQN", squeeze(data, "DATA.BIN")).build(), "E\r");

  std::vector<std::string> expected = {"create DATA.BIN"};
  expected.insert(expected.end(), GetParam().writes.begin(), GetParam().writes.end());
  expected.push_back("close");
  // The whole list is compared, so an extra "write 0" after a full buffer fails the test just as a
  // missing write does.
  EXPECT_EQ(fileActivity(dos), expected);
  EXPECT_TRUE(sameBytes(data, bytesOrEmpty(dos.file('A', "DATA.BIN"))));
  EXPECT_NE(dos.consoleText().find("DATA.BIN\r\n\r\n" + kDone), std::string::npos) << escaped(dos.console);
}

// The buffer gives out 13,823 bytes, one less than 108 records. A full buffer is written only when
// another byte arrives: 13,823 bytes make one final write with no "write 0" after it, 13,824 make
// 13,823 and 1, and 27,646 make two full writes. With nothing decoded the final write still takes
// place, with length 0.
const SinkCase kSinkCases[] = {
    {"NothingDecodedIsAWriteOfZero", 0, {"write 0"}},
    {"OneByte", 1, {"write 1"}},
    {"Exactly13823BytesInOneFinalWrite", 13823, {"write 13823"}},
    {"Byte13824GoesToTheFinalWrite", 13824, {"write 13823", "write 1"}},
    {"TwiceTheBufferLessTwo", 27646, {"write 13823", "write 13823"}},
    {"TwiceTheBufferLessOne", 27647, {"write 13823", "write 13823", "write 1"}},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// which the case names must respect.
INSTANTIATE_TEST_SUITE_P(Cases, OutputFileSinkWrites, ::testing::ValuesIn(kSinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No write here fails, so nothing ends the operation.
struct NoEnding final : MemberEnding {
 protected:
  // Records the failure and returns to the caller, so the run goes on and the comparisons after it
  // are still made.
  void unwindMember() override { ADD_FAILURE() << "the operation ended"; }
};

// The writes and the file's bytes when the data goes to the FileSink in
// runs of the given sizes (the last repeating), 0 meaning a byte at a time
// through fileSink.
std::pair<std::vector<std::string>, Bytes> writtenInRuns(const Bytes& data, const std::vector<std::size_t>& runs) {
  // Drives OutputFile directly, without a library or keys. The order matters: create the file,
  // reset the buffer, hand over the data, flush what is left, then close.
  FakeDos dos;
  Console console{dos};
  NoEnding ending;
  OutputFile output(console, dos, ending);
  OutputName name;
  name.startStoredName();
  // The name is fed a character at a time after startStoredName, the way a name stored in squeezed
  // data would arrive.
  for (char c : std::string("OUT.BIN")) name.appendStored(static_cast<std::uint8_t>(c));
  output.createOutputFile(name);
  output.resetOutputBuffer();
  for (std::size_t at = 0, n = 0; at < data.size(); ++n) {
    // The list of runs must not be empty, or runs.size() - 1 would wrap round. With {7, 13816, 1,
    // 13823, 3} the fifth run and those after it are 3 bytes, and the smaller of run and remaining
    // bytes keeps the last one inside the data. Since bytes remain whenever the loop is entered, a
    // run of 0 can come only from the list.
    const std::size_t run = std::min(runs[std::min(n, runs.size() - 1)], data.size() - at);
    if (run == 0) {
      output.fileSink(data[at++]);
    } else {
      output.fileBytes(data.data() + at, run);
      at += run;
    }
  }
  // The last partial buffer reaches the file only here; for the data of the test below that is the
  // final write of 100 bytes.
  output.flushOutput();
  output.closeOutputFile();
  return {fileActivity(dos), bytesOrEmpty(dos.file('A', "OUT.BIN"))};
}

TEST(OutputFileRuns, GiveTheWritesOfAByteAtATimeHoweverTheyAreCut) {
  const Bytes data = randomBytes(3 * 13823 + 100, 5);
  const auto byteAtATime = writtenInRuns(data, {0});
  // An assertion that stops the test, because the cuts below are judged against this list: 41,569
  // bytes are three writes of 13,823 and one of 100.
  ASSERT_EQ(byteAtATime.first.size(), 6u);  // create, four writes, close
  EXPECT_TRUE(sameBytes(data, byteAtATime.second));
  // The sizes lie around the places where a run could go wrong: one byte short of a full buffer,
  // exactly full, one over, and two buffers in one run. 7 and 13816 fill the buffer exactly across
  // two runs, 4096 crosses the limit in the middle of its fourth run, and {13822, 0, 0, 13823}
  // mixes single bytes with runs, the second single byte being the one that forces the write.
  const std::vector<std::vector<std::size_t>> cuts = {
      {1}, {13822}, {13823}, {13824}, {27646, 1, 2}, {13822, 0, 0, 13823}, {4096}, {data.size()}, {7, 13816, 1, 13823, 3}};
  for (const auto& runs : cuts) {
    const auto written = writtenInRuns(data, runs);
    EXPECT_EQ(written.first, byteAtATime.first) << "first run " << runs[0];
    EXPECT_TRUE(sameBytes(data, written.second)) << "first run " << runs[0];
  }
}

// ---------------------------------------------------------------------------
// copyRecords: chunks straight from the InputBuffer

struct CopyCase {
  const char* name;
  const char* keys;
  std::size_t records;
  // A read is written as count@record. Record 0 holds the directory, so the member starts at
  // record 1.
  std::vector<std::string> activity;  // member reads, create, writes, close
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class OutputCopyRecords : public ::testing::TestWithParam<CopyCase> {};

TEST_P(OutputCopyRecords, WritesEachChunkAsReadAndEndsWithDone) {
  const Bytes data = plainRecords(GetParam().records, 5);
  FakeDos dos;
  dos.runLibrary(LbrWriter().member("COPY.DAT", data).build(), GetParam().keys);

  // The order of reads and writes counts as well: the first chunk is read before the file is
  // created, and each further chunk only after the one before has been written.
  EXPECT_EQ(memberActivity(dos), GetParam().activity);
  EXPECT_TRUE(sameBytes(data, bytesOrEmpty(dos.file('A', "COPY.DAT"))));
  EXPECT_NE(dos.consoleText().find(kDone), std::string::npos) << escaped(dos.console);
}

// Chunks hold 108 records, so the second starts at record 1 + 108 = 109 and the third at 217. A
// member that is an exact multiple, such as 108 or 216 records, ends without another read or an
// empty write.
const CopyCase kCopyCases[] = {
    {"OneRecord", "Q\r", 1, {"read 1@1", "create COPY.DAT", "write 128", "close"}},
    {"A108RecordMemberIsOneWriteAndNoFurtherRead",
     "Q\r",
     108,
     {"read 108@1", "create COPY.DAT", "write 13824", "close"}},
    {"A109RecordMemberIsTwoWrites",
     "Q\r",
     109,
     {"read 108@1", "create COPY.DAT", "write 13824", "read 1@109", "write 128", "close"}},
    {"TwoFullChunks",
     "Q\r",
     216,
     {"read 108@1", "create COPY.DAT", "write 13824", "read 108@109", "write 13824", "close"}},
    {"TwoChunksAndARecord",
     "Q\r",
     217,
     {"read 108@1", "create COPY.DAT", "write 13824", "read 108@109", "write 13824", "read 1@217", "write 128",
      "close"}},
    {"ExtractOfAPlainMemberCopiesLikeQuick",
     "E\r",
     109,
     {"read 108@1", "create COPY.DAT", "write 13824", "read 1@109", "write 128", "close"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputCopyRecords, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputCopyRecordsEarlyEnd, LibraryEndingInsideTheMemberCopiesWhatExistsAndSaysDone) {
  const Bytes data = plainRecords(217, 8);
  // The library ends 50 bytes into the member's 151st record.
  const std::size_t held = 150 * kLbrRecordSize + 50;
  FakeDos dos;
  // The directory still promises 217 records although the data stops in the 151st, so the copy has
  // to find the end by reading.
  dos.runLibrary(LbrWriter().member("COPY.DAT", data).truncateTo(kLbrRecordSize + held).build(), "Q\r");

  Bytes expected(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(held));
  // The file grows to 19,328 bytes, 78 of them zero, because output is written in whole records.
  expected.resize(151 * kLbrRecordSize, 0x00);  // the last record completed with zero bytes
  // The second chunk delivers 43 records, so the last one is asked for at 152.
  EXPECT_EQ(memberActivity(dos), (std::vector<std::string>{"read 108@1", "create COPY.DAT", "write 13824",
                                                           "read 108@109", "write 5504", "read 1@152", "close"}));
  EXPECT_TRUE(sameBytes(expected, bytesOrEmpty(dos.file('A', "COPY.DAT"))));
  EXPECT_NE(dos.consoleText().find(kDone), std::string::npos) << escaped(dos.console);
}

// ---------------------------------------------------------------------------
// Failures: the message, no DONE, the file closed with what had been written

struct FailureCase {
  const char* name;
  // Chooses the path under test: squeezed data goes through the FileSink's buffer, plain data is
  // written straight from the chunks read.
  bool squeezed;
  std::size_t size;  // decoded bytes, or records of a plain member
  const char* keys;
  // Counts the writes of the run from 1. A failing write puts nothing in the file, while a short
  // one, chosen by the next two fields, still stores its first shortBytes bytes.
  int failWrite;  // 0: none
  int shortWrite;
  std::size_t shortBytes;
  std::string message;
  std::size_t kept;  // bytes of the member in the file afterwards
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class OutputFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OutputFailures, ReportTheFailureAndKeepWhatWasWritten) {
  const FailureCase& c = GetParam();
  const Bytes data = c.squeezed ? randomBytes(c.size, 21) : plainRecords(c.size, 21);
  const Bytes member = c.squeezed ? squeeze(data, "FAIL.DAT") : data;
  FakeDos dos;
  // Set only when the case asks for it, so that otherwise the fake keeps its own default for no
  // failure.
  if (c.failWrite != 0) dos.failWriteNumber = c.failWrite;
  if (c.shortWrite != 0) {
    dos.shortWriteNumber = c.shortWrite;
    dos.shortWrite = c.shortBytes;
  }
  const Bytes library = LbrWriter().member("FAIL.DAT", member).build();
  dos.runLibrary(library, c.keys);

  const Bytes line = toBytes(memberLine(1, "FAIL", "DAT", kilobytesOf(member.size())));
  const std::string head = std::string(1, c.keys[0]) + "  " + kDestinationPrompt;
  // What stands between the prompt and the message depends on the path: one line end for a quick
  // copy, two for extracting a plain member, and for a squeezed one the notice with the stored
  // name and two line ends.
  const std::string middle = !c.squeezed ? (c.keys[0] == 'Q' ? "\r\n" : "\r\n\r\n") : kUnsqueezing + "FAIL.DAT\r\n\r\n";
  // The member's line comes first and last because the same member is presented again after a
  // failure. Comparing the whole transcript also proves that no DONE was printed.
  const Bytes expected = concat({line, toBytes(head + middle + c.message + "\r\n" + "\r\n"), line});
  EXPECT_TRUE(sameBytes(expected, afterSummary(dos.console)));

  const std::vector<std::string> files = fileActivity(dos);
  // Guards the call of back() below, which has no meaning on an empty list.
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.back(), "close");
  EXPECT_TRUE(sameBytes(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.kept)),
                        bytesOrEmpty(dos.file('A', "FAIL.DAT"))));
}

// The kept sizes follow from the write sizes. 30,000 decoded bytes are written as 13,823, 13,823
// and 2,354, so a failing second write leaves 13,823. 14,000 bytes end in a write of 177, of which
// 3 arrive, giving 13,826. For 109 plain records the second write is 128 bytes and 5 of them
// arrive after the 13,824. A write that succeeds with 0 bytes stored counts as a full disk, not as
// a failed write.
const FailureCase kFailureCases[] = {
    {"SinkFirstWriteOutFails", true, 20000, "E\r", 1, 0, 0, kWriteFailed, 0},
    {"SinkSecondWriteOutFailsAfterTheFirstArrived", true, 30000, "E\r", 2, 0, 0, kWriteFailed, 13823},
    {"SinkFinalWriteFails", true, 100, "E\r", 1, 0, 0, kWriteFailed, 0},
    {"SinkShortWriteIsADiskFull", true, 20000, "E\r", 0, 1, 100, kDiskFull, 100},
    {"SinkShortFinalWrite", true, 14000, "E\r", 0, 2, 3, kDiskFull, 13823 + 3},
    {"CopyFirstWriteFails", false, 3, "Q\r", 1, 0, 0, kWriteFailed, 0},
    {"CopySecondWriteFailsAfterTheFirstArrived", false, 217, "Q\r", 2, 0, 0, kWriteFailed, kOutputRecords108},
    {"CopyShortWriteIsADiskFull", false, 109, "Q\r", 0, 2, 5, kDiskFull, kOutputRecords108 + 5},
    {"CopyNothingWrittenIsADiskFull", false, 2, "E\r", 0, 1, 0, kDiskFull, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputFailures, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills up: every extraction ends with the message and keeps
// what fitted, and the walk goes on to the next member, whose extraction
// finds the disk full too.
TEST(OutputDiskFull, EveryExtractionSaysSoAndKeepsWhatFitted) {
  const Bytes plain = plainRecords(120, 8);
  const Bytes text = randomBytes(20000, 9);
  // The order of the members is the order in which the keys meet them, and SQ.DAT is extracted
  // under the name SQ.OUT.
  const Bytes library = LbrWriter()
                            .member("COPY.DAT", plain)
                            .member("SQ.DAT", squeeze(text, "SQ.OUT"))
                            .member("NEXT.DAT", plainRecords(1, 10))
                            .build();
  struct Case {
    const char* name;
    std::string keys;  // at COPY.DAT, SQ.DAT and NEXT.DAT
    std::size_t space;
    std::size_t copyKept;  // bytes of COPY.DAT and of SQ.OUT on the disk afterwards
    std::size_t squeezedKept;
  };
  // COPY.DAT is 15,360 bytes. With 14,000 free, the first write takes 13,824 and the second only
  // the remaining 176. With 15,460 free it fits whole and leaves 100 bytes for SQ.OUT. NEXT.DAT
  // finds no room in any of the cases.
  const Case cases[] = {
      {"QuickThenExtract", "Q\rE\rE\rX", 14000, 14000, 0},
      {"ExtractBothWithRoomForTheFirstOnly", "E\rE\rE\rX", plain.size() + 100, plain.size(), 100},
      {"NoRoomAtAll", "Q\rE\rQ\rX", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    dos.diskSpace = c.space;
    dos.runLibrary(library, c.keys);
    const std::string shown = dos.consoleText();
    std::size_t messages = 0;
    for (std::size_t at = shown.find(kDiskFull); at != std::string::npos; at = shown.find(kDiskFull, at + 1)) ++messages;
    // Decides both checks below: if COPY.DAT fits, two of the three extractions fail and its DONE
    // is the only one; if not, all three fail and no DONE may appear.
    const bool copyFits = c.copyKept == plain.size();
    EXPECT_EQ(messages, copyFits ? 2u : 3u) << escaped(shown);
    EXPECT_EQ(shown.find(kDone) != std::string::npos, copyFits) << escaped(shown);
    // The X is typed at COPY.DAT once more, so after the last member the walk has come round to
    // the first.
    EXPECT_TRUE(shown.ends_with(memberLine(1, "COPY", "DAT", kilobytesOf(plain.size())) + "X  ")) << escaped(shown);
    EXPECT_TRUE(sameBytes(Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(c.copyKept)),
                          bytesOrEmpty(dos.file('A', "COPY.DAT"))));
    // keys[2] is the letter typed at SQ.DAT, since keys[1] is the Return for COPY.DAT.
    if (c.keys[2] == 'E') {
      EXPECT_TRUE(sameBytes(Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(c.squeezedKept)),
                            bytesOrEmpty(dos.file('A', "SQ.OUT"))));
    }
  }
}

// The ordinal, among all block reads of a run, of the read logged as entry.
int readOrdinal(const FakeDos& dos, const std::string& entry) {
  int reads = 0;
  for (const std::string& e : dos.log) {
    if (e.rfind("read ", 0) != 0) continue;
    // Directory reads count too, and counting comes before the comparison, so the first read has
    // number 1 and 0 is free to mean not found.
    ++reads;
    if (e == entry) return reads;
  }
  return 0;
}

TEST(OutputCopyReadFailure, FailedChunkReadSaysErrorReadingLibraryFile) {
  const Bytes data = plainRecords(217, 3);
  const Bytes library = LbrWriter().member("READ.DAT", data).build();
  // A run without failures shows which number the wanted read has, so the test need not know how
  // many directory reads come before it. Library and keys are the same in both runs, which keeps
  // the numbering equal up to the failing read.
  FakeDos clean;
  clean.runLibrary(library, "Q\r");
  const int secondChunk = readOrdinal(clean, "read 108@109");
  ASSERT_GT(secondChunk, 0);

  FakeDos dos;
  dos.failReadNumber = secondChunk;
  dos.runLibrary(library, "Q\r");
  const Bytes line = toBytes(memberLine(1, "READ", "DAT", kilobytesOf(data.size())));
  EXPECT_TRUE(sameBytes(concat({line, toBytes("Q  " + kDestinationPrompt + "\r\n" + kReadFailed + "\r\n\r\n"), line}),
                        afterSummary(dos.console)));
  // The first chunk had been written before the second read failed, so the file stays with its
  // 13,824 bytes and is closed.
  EXPECT_EQ(fileActivity(dos), (std::vector<std::string>{"create READ.DAT", "write 13824", "close"}));
  EXPECT_TRUE(
      sameBytes(Bytes(data.begin(), data.begin() + kOutputRecords108), bytesOrEmpty(dos.file('A', "READ.DAT"))));
}

TEST(OutputCopyReadFailure, FailedFirstChunkEndsQuietlyWithoutAFile) {
  const Bytes data = plainRecords(5, 3);
  const Bytes library = LbrWriter().member("READ.DAT", data).build();
  FakeDos clean;
  clean.runLibrary(library, "Q\r");
  const int firstChunk = readOrdinal(clean, "read 5@1");
  ASSERT_GT(firstChunk, 0);

  FakeDos dos;
  dos.failReadNumber = firstChunk;
  dos.runLibrary(library, "Q\r");
  const Bytes line = toBytes(memberLine(1, "READ", "DAT", 1));
  // The same frame as for a later chunk, one line end before and two after, but with no message
  // between them.
  EXPECT_TRUE(
      sameBytes(concat({line, toBytes("Q  " + kDestinationPrompt + "\r\n\r\n\r\n"), line}), afterSummary(dos.console)));
  // The first chunk is read before the output file is created, so a failure there leaves nothing
  // to close.
  EXPECT_TRUE(fileActivity(dos).empty());
  EXPECT_EQ(dos.file('A', "READ.DAT"), nullptr);
}

// ---------------------------------------------------------------------------
// The pager

// The text before its n-th line feed.
Bytes beforeLineFeed(const Bytes& text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Counts from 1 and increments only on a line feed. The result stops in front of the n-th line
    // feed, so a carriage return before it is still included.
    if (text[i] == '\n' && ++seen == n) return Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i));
  }
  ADD_FAILURE() << "the text has fewer than " << n << " line feeds";
  return text;
}

Bytes cancelledAt(const Bytes& text, std::size_t lineFeed) {
  // Ctrl-X at a pause drops the held line feed and writes a full line end instead, which is what
  // is appended here.
  return concat({beforeLineFeed(text, lineFeed), toBytes("\r\n")});
}

struct PagerCase {
  const char* name;
  Bytes text;
  std::string pauseKeys;  // the keys typed at the pauses
  Bytes shown;            // what the view shows of the text
};

void PrintTo(const PagerCase& c, std::ostream* os) { *os << c.name; }

class OutputPager : public ::testing::TestWithParam<std::tuple<PagerCase, bool>> {};

// P, the keys at the pauses, then X at the member presented again: a pause
// that comes too early or too late takes the wrong key and the transcript
// shows it. A member not squeezed is shown from the reader; a squeezed one
// byte by byte as it is decoded.
TEST_P(OutputPager, PausesWhereTheLineFeedsSay) {
  const auto& [c, squeezed] = GetParam();
  const Bytes member = squeezed ? squeeze(c.text, "PAGE.TXT") : c.text;
  FakeDos dos;
  // P asks for no destination, so the keys at the pauses follow it directly, without a Return.
  dos.runLibrary(LbrWriter().member("PAGE.TXT", member).build(), "P" + c.pauseKeys + "X");
  const Bytes line = toBytes(memberLine(1, "PAGE", "TXT", kilobytesOf(member.size())));
  // Only a squeezed member shows its stored name here, and with it one line end before the paging
  // notice instead of two.
  const std::string start = squeezed ? "P  " + kUnsqueezing + "PAGE.TXT\r\n" : "P  \r\n\r\n";
  EXPECT_TRUE(sameBytes(concat({line, toBytes(start + kPagingNotice), c.shown, toBytes("\r\n"), line, toBytes("X  ")}),
                        afterSummary(dos.console)));
}

// Lines ended by CR and the given line feed byte.
Bytes linesEndedBy(int lines, std::uint8_t lineFeed) {
  Bytes text;
  for (int i = 1; i <= lines; ++i) {
    const Bytes line = toBytes("High " + std::to_string(i) + "\r");
    text.insert(text.end(), line.begin(), line.end());
    text.push_back(lineFeed);
  }
  return text;
}

// These have to stay above kPagerCases: objects in one file are initialized in the order of their
// definition, and the table copies them.
const Bytes kLines21 = numberedLines(21);
const Bytes kLines50 = numberedLines(50);
const Bytes kLines70 = numberedLines(70);

// The 21st line feed is held until a key comes. Space lets it through and holds the next, the
// 22nd; Return or another key shows 20 more and holds the 42nd; Space then Return gives 22 + 21 =
// 43. Seventy lines pause at 21, 42 and 63, hence three Returns. Literals are split after "\x1A"
// and "\x9A" because a following d, e or f would be read as part of the hex number.
const PagerCase kPagerCases[] = {
    {"TwentyLineFeedsNeverPause", numberedLines(20), "", numberedLines(20)},
    {"TheTwentyFirstLineFeedWaitsAndReturnShowsIt", kLines21, "\r", kLines21},
    {"CtrlXWritesALineEndInPlaceOfTheHeldLineFeed", kLines21, "\x18", cancelledAt(kLines21, 21)},
    {"SpaceAdvancesOneLine", kLines50, " \x18", cancelledAt(kLines50, 22)},
    {"TwoSpacesAdvanceTwoLines", kLines50, "  \x18", cancelledAt(kLines50, 23)},
    {"ReturnAdvancesAPage", kLines50, "\r\x18", cancelledAt(kLines50, 42)},
    {"SpaceThenReturn", kLines50, " \r\x18", cancelledAt(kLines50, 43)},
    {"ALetterAdvancesAPage", kLines50, "A\x18", cancelledAt(kLines50, 42)},
    {"LowerCaseXAdvancesAPage", kLines50, "x\x18", cancelledAt(kLines50, 42)},
    {"CtrlCAdvancesAPage", kLines50, "\x03\x18", cancelledAt(kLines50, 42)},
    {"EveryPageOfALongText", kLines70, "\r\r\r", kLines70},
    {"LineFeedWithBit7IsShownButNotCounted", concat({linesEndedBy(10, 0x8A), numberedLines(20)}), "",
     concat({linesEndedBy(10, 0x0A), numberedLines(20)})},
    {"EndOfTextEndsTheViewAndIsNotShown",
     toBytes("abc\x1A"
             "def\r\n"),
     "", toBytes("abc")},
    {"EndOfTextWithBit7IsShownWithoutIt",
     toBytes("abc\x9A"
             "def\x1A"
             "ghi"),
     "",
     toBytes("abc\x1A"
             "def")},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputPager, ::testing::Combine(::testing::ValuesIn(kPagerCases), ::testing::Bool()),
                         [](const auto& info) {
                           // Combine runs each case twice, so the suffix is needed to keep the
                           // test names unique.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Squeezed" : "_Plain");
                         });

struct ViewCase {
  const char* name;
  Bytes text;
  Bytes shown;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class OutputViewing : public ::testing::TestWithParam<std::tuple<ViewCase, bool>> {};

TEST_P(OutputViewing, ShowsEveryByteBeforeTheFirstEndOfTextWithoutBit7) {
  const auto& [c, squeezed] = GetParam();
  const Bytes member = squeezed ? squeeze(c.text, "VIEW.TXT") : c.text;
  FakeDos dos;
  // The X comes straight after the V. If the view paused, the pause would take the X and the
  // transcript would lack it at the end.
  dos.runLibrary(LbrWriter().member("VIEW.TXT", member).build(), "VX");
  const Bytes line = toBytes(memberLine(1, "VIEW", "TXT", kilobytesOf(member.size())));
  const std::string start = squeezed ? "V  " + kUnsqueezing + "VIEW.TXT\r\n\r\n" : "V  \r\n\r\n";
  EXPECT_TRUE(sameBytes(concat({line, toBytes(start), c.shown, toBytes("\r\n"), line, toBytes("X  ")}),
                        afterSummary(dos.console)));
}

// Every byte value but 0x1A, and what the console shows of them.
std::pair<Bytes, Bytes> everyByteButEndOfText() {
  Bytes text, shown;
  for (int i = 0; i < 256; ++i) {
    // This value would end the view and hide the rest. 0x9A stays in: it is shown as 0x1A but does
    // not end the text, because the end is looked for before bit 7 is removed.
    if (i == 0x1A) continue;
    text.push_back(static_cast<std::uint8_t>(i));
    shown.push_back(static_cast<std::uint8_t>(i & 0x7F));
  }
  return {text, shown};
}

const Bytes kLongText = numberedLines(1500);  // more than one chunk of 108 records
// Fills the first chunk to its last byte, so an end of text placed behind it is the first byte of
// the second chunk.
const Bytes kOneChunk(kOutputRecords108, 'c');

// The word "hidden" stands after the end of text and must not show up in the transcript, whether
// the end falls inside a chunk, at the start of one or at the very first byte.
const ViewCase kViewCases[] = {
    {"ViewNeverPauses", kLines70, kLines70},
    {"AcrossChunks",
     concat({kLongText, toBytes("\x1A"
                                "hidden")}),
     kLongText},
    {"EndOfTextFirstInTheSecondChunk",
     concat({kOneChunk, toBytes("\x1A"
                                "hidden")}),
     kOneChunk},
    {"EndOfTextFirstOfAll",
     toBytes("\x1A"
             "hidden\r\n"),
     {}},
    {"HighBytesWithoutBit7", everyByteButEndOfText().first, everyByteButEndOfText().second},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputViewing, ::testing::Combine(::testing::ValuesIn(kViewCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Squeezed" : "_Plain");
                         });

TEST(OutputPagerViewing, LineCounterStartsAgainForEveryOperation) {
  // Fifteen lines alone never pause, but two views make 30. A counter carried over would pause at
  // the sixth line feed of the second view and take the X.
  const Bytes text = numberedLines(15);
  FakeDos dos;
  dos.runLibrary(LbrWriter().member("PAGE.TXT", text).build(), "PPX");
  const Bytes line = toBytes(memberLine(1, "PAGE", "TXT", kilobytesOf(text.size())));
  const Bytes view = concat({toBytes("P  \r\n\r\n" + kPagingNotice), text, toBytes("\r\n")});
  EXPECT_TRUE(sameBytes(concat({line, view, line, view, line, toBytes("X  ")}), afterSummary(dos.console)));
}

TEST(OutputPagerViewing, LineFeedsOfARepeatCountOneByOne) {
  const Bytes data = concat({toBytes("top"), Bytes(30, '\n'), toBytes("end\r\n")});
  const Bytes member = squeeze(data, "RUNS.TXT");
  const Bytes runs = repeatEncode(data);
  // Without a repeat in the encoded data the test would pass without touching the case it is meant
  // for, so it stops here.
  ASSERT_NE(std::find(runs.begin(), runs.end(), kSqRepeat), runs.end()) << "the line feeds must be a repeat";
  FakeDos dos;
  dos.runLibrary(LbrWriter().member("RUNS.TQT", member).build(), "P\x18X");
  const Bytes line = toBytes(memberLine(1, "RUNS", "TQT", kilobytesOf(member.size())));
  // Of the 30 line feeds 20 are shown and the 21st is held, so the pause falls inside the repeat.
  // Ctrl-X writes the first of the two line ends in its place; the second closes the operation.
  EXPECT_TRUE(sameBytes(concat({line, toBytes("P  " + kUnsqueezing + "RUNS.TXT\r\n" + kPagingNotice), toBytes("top"),
                                Bytes(20, '\n'), toBytes("\r\n\r\n"), line, toBytes("X  ")}),
                        afterSummary(dos.console)));
}

TEST(OutputPagerViewing, NoTypedAheadKeyIsDiscardedBeforeAPause) {
  FakeDos dos;
  // All the keys are waiting from the start: two Returns for the pauses at line feeds 21 and 42,
  // then the X. A flush before a pause would throw them away.
  dos.runLibrary(LbrWriter().member("PAGE.TXT", kLines50).build(), "P\r\rX");
  // Finds the first read at record 1, where the member begins. Flushes logged before it belong to
  // opening the library and presenting the member, and are left out of the count.
  const auto memberRead = std::find_if(
      dos.log.begin(), dos.log.end(), [](const std::string& e) { return e.starts_with("read ") && e.ends_with("@1"); });
  ASSERT_NE(memberRead, dos.log.end());
  // The one flush after the member's read is the end of the operation.
  EXPECT_EQ(std::count(memberRead, dos.log.end(), std::string("flush")), 1);
  const Bytes line = toBytes(memberLine(1, "PAGE", "TXT", kilobytesOf(kLines50.size())));
  EXPECT_TRUE(
      sameBytes(concat({line, toBytes("P  \r\n\r\n" + kPagingNotice), kLines50, toBytes("\r\n"), line, toBytes("X  ")}),
                afterSummary(dos.console)));
}

}  // namespace
}  // namespace zobrix::testing
