// The MemberReader, through the fake system: the library lies on
// drive A as TEST.LBR, and the fake logs every block read as
// "read COUNT@RECORD". The end of a member operation is a test exception
// thrown by a MemberEnding stub.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library/member_reader.h"
#include "support/bytes.h"
#include "support/fake_dos.h"
#include "support/lbr_writer.h"

namespace zobrix::testing {
namespace {

// Checks how MemberReader turns a directory entry into a stream of bytes, by comparing the bytes
// handed out, its counters and the read log with values worked out from the library's contents.
// LbrWriter builds the bytes, useLibrary puts them on the fake drive and opens the FCB, and the
// entry given to startMember sets where reading begins. From then on getByte refills the buffer
// when it runs dry, until the ending throws MemberEnded. Tests that run through a table build a
// ReaderOnLibrary for each case, so that no position, log or ending count carries over.
struct MemberEnded {};

class ThrowingEnding final : public MemberEnding {
 public:
  int endings = 0;

 protected:
  void unwindMember() override {
    // Counted before the throw, as nothing behind it would run.
    ++endings;
    throw MemberEnded{};
  }
};

std::string readAt(std::size_t records, std::size_t at) {
  return "read " + std::to_string(records) + "@" + std::to_string(at);
}

std::uint16_t wordIn(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

// The DirectoryEntry of slot i as the library's bytes give it.
DirectoryEntry entryOf(const Bytes& library, std::size_t slot) {
  // The name and extension are not filled in, since the reader tests need status, position and
  // length alone.
  DirectoryEntry entry;
  entry.status = library.at(slot * kLbrEntrySize);
  entry.index = wordIn(library, slot * kLbrEntrySize + 12);
  entry.length = wordIn(library, slot * kLbrEntrySize + 14);
  return entry;
}

// Makes an entry without a directory behind it, so that index and length can claim records the
// file does not hold.
DirectoryEntry entryAt(std::uint16_t index, std::uint16_t length) {
  DirectoryEntry entry;
  entry.status = kEntryActive;
  entry.index = index;
  entry.length = length;
  return entry;
}

// A library on drive A, opened as the program would, with a reader on it.
struct ReaderOnLibrary {
  // Returns void because ASSERT_TRUE leaves the function with a plain return. A failed open
  // therefore ends this helper and not the test that called it.
  void open(Bytes bytes) {
    fake.putFile('A', "TEST.LBR", std::move(bytes));
    fcb.drive = 1;
    fcb.hostName = "TEST.LBR";
    ASSERT_TRUE(fake.open(fcb).opened());
    buffer->fill(0xEE);  // so that padding with zeros shows
  }

  FakeDos fake;
  Fcb fcb;
  std::unique_ptr<InputBuffer> buffer = std::make_unique<InputBuffer>();
  ThrowingEnding ending;
  // Has to stay last: it is built on the fake, the FCB, the buffer behind the pointer and the
  // ending, and members are built in the order they are declared.
  MemberReader reader{fake, fcb, *buffer, ending};
};

class MemberReaderTest : public ::testing::Test {
 protected:
  void useLibrary(Bytes bytes) {
    // The copy must be made before bytes is moved from. Tests take their entries from it through
    // entryOf.
    library = bytes;
    opened.open(std::move(bytes));
  }

  // Takes bytes until the operation ends; the bytes handed out before.
  Bytes drain(std::size_t limit = 70000) {
    // The limit keeps a reader that fails to end from looping for ever. It lies well above the
    // largest member drained here, 300 x 128 = 38400 bytes; if it is reached, ended stays false.
    Bytes out;
    try {
      while (out.size() < limit) out.push_back(reader.getByte());
    } catch (const MemberEnded&) {
      ended = true;
    }
    return out;
  }

  Bytes fill() const {
    return Bytes(buffer->begin(), buffer->begin() + reader.fillCount());
  }

  ReaderOnLibrary opened;
  // These are references into opened, not copies, so a setting made on fake or fcb reaches the
  // reader.
  FakeDos& fake = opened.fake;
  Fcb& fcb = opened.fcb;
  std::unique_ptr<InputBuffer>& buffer = opened.buffer;
  ThrowingEnding& ending = opened.ending;
  MemberReader& reader = opened.reader;
  Bytes library;
  bool ended = false;
};

// readBlock -------------------------------------------------------------

struct BlockCase {
  const char* what;
  std::size_t fileBytes;
  std::uint32_t at;       // random record before the read
  std::uint16_t records;  // asked for
  BlockStatus status;     // readBlock's status
  std::uint16_t fill;     // fillCount afterwards
  std::size_t realBytes;  // bytes of the fill that the file holds; the rest is zero
};

TEST_F(MemberReaderTest, ReadBlockStatusesOnShortFiles) {
  const std::vector<BlockCase> cases = {
      {"all records there", 10 * 128, 0, 10, BlockStatus::read, 1280, 1280},
      {"fewer records than asked (short file)", 3 * 128, 0, 32, BlockStatus::read, 384, 384},
      {"some records from a later record", 10 * 128, 7, 32, BlockStatus::read, 384, 384},
      {"the file ends inside the last record", 300, 0, 32, BlockStatus::read, 384, 300},
      {"the file ends inside the only record", 44, 0, 1, BlockStatus::read, 128, 44},
      {"one byte", 1, 0, 32, BlockStatus::read, 128, 1},
      {"ends inside a record, all asked for", 2 * 128 + 5, 0, 3, BlockStatus::read, 384, 261},
      {"a read at the end of the file", 3 * 128, 3, 1, BlockStatus::endOfFile, 0, 0},
      {"a read past the end of the file", 3 * 128, 50, 32, BlockStatus::endOfFile, 0, 0},
      {"an empty file", 0, 0, 32, BlockStatus::endOfFile, 0, 0},
      {"a full buffer", 200 * 128, 5, 108, BlockStatus::read, 13824, 13824},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = recordsOf(200, 7);
    bytes.resize(c.fileBytes);
    ReaderOnLibrary local;
    local.open(bytes);
    Fcb& f = local.fcb;
    MemberReader& r = local.reader;
    r.skipBuffered(77);  // a position the read must put back to 0
    // readBlock starts at the FCB's random record. In a 10-record file, asking for 32 from record
    // 7 delivers records 7 to 9, so the fill is 3 x 128 = 384.
    f.randomRecord = c.at;

    EXPECT_EQ(r.readBlock(c.records), c.status);
    EXPECT_EQ(r.readPosition(), 0);
    EXPECT_EQ(r.fillCount(), c.fill);
    EXPECT_EQ(local.fake.log, std::vector<std::string>{readAt(c.records, c.at)});
    // A partly filled last record counts as whole: 300 bytes give a fill of 384 and move the
    // random record by 3. At the end of the file the fill is 0 and it stays put.
    EXPECT_EQ(f.randomRecord, c.at + c.fill / 128u) << "the random record advances by the records delivered";
    // A start at record 50 lies beyond a file of 384 bytes. min pulls both ends back to the file's
    // end, since forming an iterator past it would be undefined behaviour.
    Bytes expected(bytes.begin() + std::min<std::ptrdiff_t>(c.at * 128, static_cast<std::ptrdiff_t>(bytes.size())),
                   bytes.begin() + std::min<std::ptrdiff_t>(c.at * 128 + c.realBytes, static_cast<std::ptrdiff_t>(bytes.size())));
    expected.resize(c.fill, 0x00);  // zero padding to the record's end
    EXPECT_TRUE(sameBytes(expected, Bytes(local.buffer->begin(), local.buffer->begin() + r.fillCount())));
    EXPECT_EQ(local.ending.endings, 0) << "readBlock reports, it never ends the operation";
  }
}

TEST_F(MemberReaderTest, ReadBlockReportsAFailedReadOfStatusTwo) {
  useLibrary(recordsOf(10, 1));
  fake.failReadNumber = 1;
  reader.skipBuffered(5);  // a position the read must put back to 0
  EXPECT_EQ(reader.readBlock(4), BlockStatus::failed);
  EXPECT_EQ(reader.readPosition(), 0);
  EXPECT_EQ(reader.fillCount(), 0);
  EXPECT_EQ(fake.log, std::vector<std::string>{"read 4@0"});

  // The next read goes through again.
  fcb.randomRecord = 0;
  EXPECT_EQ(reader.readBlock(4), BlockStatus::read);
  EXPECT_EQ(reader.fillCount(), 512);
}

// Members of 0, 1, 108, 109 and 300 records -----------------------------

struct MemberCase {
  std::uint16_t records;
  // They add up to records, with at most 108 in each: 300 is 108 + 108 + 84.
  std::vector<std::uint16_t> chunks;  // the block reads, in records
};

void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.records << " records"; }

// MemberReaderTest already is a gtest fixture, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MemberSizes : public MemberReaderTest, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(MemberSizes, HandsOutEveryByteOnceAndReadsOnlyTheMembersRecords) {
  const MemberCase& c = GetParam();
  const Bytes data = recordsOf(c.records, 42);
  // A member before and one directly behind, whose records must not be read.
  useLibrary(LbrWriter()
                 .member("BEFORE.DAT", recordsOf(2, 1))
                 .member("MEMBER.DAT", data)
                 .member("AFTER.DAT", recordsOf(3, 2))
                 .build());
  // BEFORE.DAT has slot 1 and MEMBER.DAT slot 2. Behind one directory record and two records of
  // BEFORE.DAT, its index is 3.
  const DirectoryEntry entry = entryOf(library, 2);
  ASSERT_EQ(entry.length, c.records);
  // With the two members adjacent, a read one record too long would succeed and fetch foreign
  // data, so the log below is what would show it.
  ASSERT_EQ(entryOf(library, 3).index, entry.index + c.records) << "AFTER.DAT follows directly";

  reader.startMember(entry);
  EXPECT_TRUE(fake.log.empty()) << "startMember reads nothing";
  EXPECT_EQ(reader.recordsLeft(), c.records);

  const Bytes got = drain();
  EXPECT_TRUE(ended);
  EXPECT_EQ(ending.endings, 1);
  EXPECT_TRUE(sameBytes(data, got));

  // Builds the expected log, each read starting where the one before it ended. For 109 records
  // from index 3 that is "read 108@3" and "read 1@111".
  std::vector<std::string> reads;
  std::size_t at = entry.index;
  for (std::uint16_t n : c.chunks) {
    reads.push_back(readAt(n, at));
    at += n;
  }
  EXPECT_EQ(fake.log, reads);
  // With 0 records no read has moved it, so the random record must have been set to the index
  // without one.
  EXPECT_EQ(fcb.randomRecord, entry.index + c.records) << "the record after the member is never read";
  EXPECT_EQ(reader.recordsLeft(), 0);
}

// The sizes lie on both sides of one and of two full buffers, 108 and 216 records, where one
// record more costs another read.
INSTANTIATE_TEST_SUITE_P(MemberReader, MemberSizes,
                         ::testing::Values(MemberCase{0, {}}, MemberCase{1, {1}}, MemberCase{2, {2}},
                                           MemberCase{107, {107}}, MemberCase{108, {108}},
                                           MemberCase{109, {108, 1}}, MemberCase{216, {108, 108}},
                                           MemberCase{217, {108, 108, 1}}, MemberCase{300, {108, 108, 84}}));

TEST_F(MemberReaderTest, AMemberOfOneRecordEndsAtThe129thRequest) {
  const Bytes data = recordsOf(1, 5);
  useLibrary(LbrWriter().member("ONE.DAT", data).member("NEXT.DAT", recordsOf(1, 6)).build());
  reader.startMember(entryOf(library, 1));
  for (std::size_t i = 0; i < 128; ++i) ASSERT_EQ(reader.getByte(), data[i]) << "byte " << i;
  EXPECT_EQ(fake.log, std::vector<std::string>{"read 1@1"});
  EXPECT_THROW(reader.getByte(), MemberEnded);
  EXPECT_EQ(fake.log, std::vector<std::string>{"read 1@1"}) << "the end comes without a read";
  EXPECT_EQ(ending.endings, 1);
}

TEST_F(MemberReaderTest, AMemberOfZeroRecordsEndsAtTheFirstRequestWithoutARead) {
  // NEXT.DAT begins at the record where EMPTY.DAT would, so a read made before looking at the
  // length would hand out foreign data.
  useLibrary(LbrWriter().member("EMPTY.DAT", {}).member("NEXT.DAT", recordsOf(1, 6)).build());
  const DirectoryEntry entry = entryOf(library, 1);
  ASSERT_EQ(entry.length, 0);
  reader.startMember(entry);
  EXPECT_THROW(reader.getByte(), MemberEnded);
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(MemberReaderTest, AMemberOf109RecordsComesInFillsOf13824And128Bytes) {
  const Bytes data = recordsOf(109, 9);
  useLibrary(LbrWriter().member("M.DAT", data).build());
  reader.startMember(entryOf(library, 1));
  EXPECT_EQ(reader.getByte(), data[0]);
  EXPECT_EQ(reader.fillCount(), 13824);
  EXPECT_EQ(reader.recordsLeft(), 1);
  for (std::size_t i = 1; i < 13824; ++i) ASSERT_EQ(reader.getByte(), data[i]);
  EXPECT_EQ(fake.log.size(), 1u);
  // Byte 13824 is the first beyond the fill. It triggers the refill and is taken from its start,
  // which leaves the position at 1.
  EXPECT_EQ(reader.getByte(), data[13824]);
  EXPECT_EQ(reader.fillCount(), 128);
  EXPECT_EQ(reader.readPosition(), 1);
  EXPECT_EQ(reader.recordsLeft(), 0);
  EXPECT_EQ(fake.log, (std::vector<std::string>{"read 108@1", "read 1@109"}));
}

TEST_F(MemberReaderTest, NextChunkTakesAtMost108RecordsAndReducesRecordsLeftFirst) {
  useLibrary(LbrWriter().member("M.DAT", recordsOf(300, 3)).build());
  reader.startMember(entryOf(library, 1));
  // Called directly, without getByte in between, so each call replaces a fill whose bytes were not
  // taken. recordsLeft goes 300, 192, 84, 0.
  EXPECT_EQ(reader.nextChunk(), BlockStatus::read);
  EXPECT_EQ(reader.recordsLeft(), 192);
  EXPECT_EQ(reader.fillCount(), 13824);
  EXPECT_EQ(reader.nextChunk(), BlockStatus::read);
  EXPECT_EQ(reader.recordsLeft(), 84);
  EXPECT_EQ(reader.nextChunk(), BlockStatus::read);
  EXPECT_EQ(reader.recordsLeft(), 0);
  EXPECT_EQ(reader.fillCount(), 84 * 128);
  EXPECT_EQ(fake.log, (std::vector<std::string>{"read 108@1", "read 108@109", "read 84@217"}));
}

// getWord and stepBack --------------------------------------------------

TEST_F(MemberReaderTest, GetWordTakesTheLowByteFirst) {
  Bytes data = recordsOf(1, 4);
  data[0] = 0x76;
  data[1] = 0xFF;
  data[2] = 0x34;
  data[3] = 0x12;
  data[126] = 0x00;
  data[127] = 0x80;
  useLibrary(LbrWriter().member("SQ.DAT", data).build());
  reader.startMember(entryOf(library, 1));
  EXPECT_EQ(reader.getWord(), 0xFF76);
  EXPECT_EQ(reader.getWord(), 0x1234);
  // Takes bytes 4 to 125, so that the last word starts at byte 126.
  for (int i = 4; i < 126; ++i) reader.getByte();
  EXPECT_EQ(reader.getWord(), 0x8000);
  EXPECT_THROW(reader.getWord(), MemberEnded);
}

TEST_F(MemberReaderTest, AWordSplitAcrossTwoFillsIsWhole) {
  Bytes data = recordsOf(109, 4);
  data[13823] = 0xCD;
  data[13824] = 0xAB;
  useLibrary(LbrWriter().member("M.DAT", data).build());
  reader.startMember(entryOf(library, 1));
  // One byte of the first fill is left. getWord takes CDh from it as the low byte, then a refill
  // brings ABh as the high one.
  for (int i = 0; i < 13823; ++i) reader.getByte();
  EXPECT_EQ(reader.getWord(), 0xABCD);
}

TEST_F(MemberReaderTest, AWordWhoseHighByteIsMissingEndsTheOperation) {
  useLibrary(LbrWriter().member("M.DAT", recordsOf(1, 4)).build());
  reader.startMember(entryOf(library, 1));
  // Leaves one byte, enough for the low half only. getWord must end the operation and not return a
  // word with one real byte in it.
  for (int i = 0; i < 127; ++i) reader.getByte();
  EXPECT_THROW(reader.getWord(), MemberEnded);
}

TEST_F(MemberReaderTest, StepBackByOneAfterGetByteHandsOutTheWholeFirstFill) {
  const Bytes data = recordsOf(3, 8);
  useLibrary(LbrWriter().member("M.DAT", data).build());
  reader.startMember(entryOf(library, 1));
  EXPECT_EQ(reader.getByte(), data[0]);
  // Moves the position back inside the fill, where the byte still lies. No second read is needed,
  // as the single log line at the end confirms.
  reader.stepBack(1);
  EXPECT_EQ(reader.readPosition(), 0);
  EXPECT_EQ(reader.fillCount(), 384);
  EXPECT_TRUE(sameBytes(data, drain()));
  EXPECT_EQ(fake.log, std::vector<std::string>{"read 3@1"});
}

TEST_F(MemberReaderTest, StepBackByTwoAfterGetWordOnA300RecordMemberGivesEveryByteOnce) {
  Bytes data = recordsOf(300, 11);
  data[0] = 0x76;
  data[1] = 0xFF;
  useLibrary(LbrWriter().member("BIG.DAT", data).member("AFTER.DAT", recordsOf(1, 12)).build());
  reader.startMember(entryOf(library, 1));
  EXPECT_EQ(reader.getWord(), 0xFF76);
  // Takes the position from 2 back to 0. The fill count must stay at 13824; lowering it as well
  // would lose the two bytes checked below.
  reader.stepBack(2);
  EXPECT_EQ(reader.readPosition(), 0);
  const Bytes got = drain();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(sameBytes(data, got));
  EXPECT_EQ(got.at(13822), data[13822]) << "the two at the end of the first fill";
  EXPECT_EQ(got.at(13823), data[13823]);
  EXPECT_EQ(fake.log, (std::vector<std::string>{"read 108@1", "read 108@109", "read 84@217"}));
}

TEST_F(MemberReaderTest, StartMemberBeginsAfresh) {
  const Bytes first = recordsOf(2, 20);
  const Bytes second = recordsOf(1, 21);
  useLibrary(LbrWriter().member("A.DAT", first).member("B.DAT", second).build());
  reader.startMember(entryOf(library, 1));
  // Leaves 246 bytes of A.DAT in the buffer. startMember has to drop them by setting the fill to
  // 0, or getByte would go on with the wrong member.
  for (int i = 0; i < 10; ++i) reader.getByte();
  reader.startMember(entryOf(library, 2));
  EXPECT_EQ(reader.readPosition(), 0);
  EXPECT_EQ(reader.fillCount(), 0);
  EXPECT_TRUE(sameBytes(second, drain()));
  EXPECT_EQ(fake.log, (std::vector<std::string>{"read 2@1", "read 1@3"}));
}

// Members and the end of the library file -------------------------------

TEST_F(MemberReaderTest, AMemberWhoseIndexLiesPastTheEndEndsAtTheFirstRequest) {
  useLibrary(LbrWriter().member("A.DAT", recordsOf(2, 1)).build());  // records 0 to 2
  reader.startMember(entryAt(10, 4));
  EXPECT_THROW(reader.getByte(), MemberEnded);
  EXPECT_EQ(fake.log, std::vector<std::string>{"read 4@10"});
  // recordsLeft is lowered before the read, here from 4 to 0, so the chunk that found nothing is
  // not asked for again.
  EXPECT_THROW(reader.getByte(), MemberEnded) << "the next request ends it again, without a read";
  EXPECT_EQ(fake.log.size(), 1u);
}

TEST_F(MemberReaderTest, AMemberStartingRightAtTheEndEndsAtTheFirstRequest) {
  useLibrary(LbrWriter().member("A.DAT", recordsOf(2, 1)).build());
  reader.startMember(entryAt(3, 1));
  EXPECT_THROW(reader.getByte(), MemberEnded);
  EXPECT_EQ(fake.log, std::vector<std::string>{"read 1@3"});
}

struct PastEndCase {
  const char* what;
  std::uint16_t length;     // records the entry claims
  std::size_t bytesInFile;  // of the member's data that the file holds
  std::vector<std::string> reads;
};

TEST_F(MemberReaderTest, AMemberRunningPastTheEndYieldsWhatTheFileHolds) {
  const std::vector<PastEndCase> cases = {
      // The chunk was the member's last: no records are left to ask for.
      {"ends on a record boundary", 5, 3 * 128, {"read 5@1"}},
      {"ends inside a record", 5, 2 * 128 + 50, {"read 5@1"}},
      {"ends inside the first record", 5, 1, {"read 5@1"}},
      {"ends inside the second chunk", 200, 150 * 128 + 7, {"read 108@1", "read 92@109"}},
      // Records are left to ask for: the next refill meets the end of file.
      {"ends with the first chunk", 200, 108 * 128, {"read 108@1", "read 92@109"}},
      {"ends inside the first chunk", 200, 60 * 128, {"read 108@1", "read 92@61"}},
      {"ends inside a record of the first chunk", 200, 60 * 128 + 3, {"read 108@1", "read 92@62"}},
  };
  for (const PastEndCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes data = recordsOf(c.length, 30);
    Bytes file = concat({recordsOf(1, 31), data});  // record 0 stands for the directory
    // Keeps record 0 and the first bytesInFile bytes of the member, while the entry below still
    // claims its full length.
    file.resize(128 + c.bytesInFile);
    ReaderOnLibrary local;
    local.open(file);
    MemberReader& r = local.reader;
    r.startMember(entryAt(1, c.length));

    Bytes got;
    bool endedHere = false;
    try {
      while (got.size() < 70000) got.push_back(r.getByte());
    } catch (const MemberEnded&) {
      endedHere = true;
    }
    EXPECT_TRUE(endedHere);
    Bytes expected(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.bytesInFile));
    // Rounds up to whole records: 60 x 128 + 3 = 7683 bytes become 61 x 128 = 7808, the last 125
    // of them zeros. In that case the first read moves the random record to 1 + 61 = 62, where the
    // second one finds nothing.
    expected.resize((c.bytesInFile + 127) / 128 * 128, 0x00);  // the last record padded with zeros
    EXPECT_TRUE(sameBytes(expected, got));
    EXPECT_EQ(local.fake.log, c.reads);
    EXPECT_EQ(local.ending.endings, 1);
  }
}

TEST_F(MemberReaderTest, AFailedReadInsideAMemberEndsTheOperation) {
  const Bytes data = recordsOf(200, 40);
  useLibrary(LbrWriter().member("M.DAT", data).build());
  // The first 108 records arrive whole; the failure hits the refill for the other 92. It ends the
  // member just as the end of the file would, and the bytes handed out before it stand.
  fake.failReadNumber = 2;
  reader.startMember(entryOf(library, 1));
  const Bytes got = drain();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(sameBytes(Bytes(data.begin(), data.begin() + 13824), got));
  EXPECT_EQ(fake.log, (std::vector<std::string>{"read 108@1", "read 92@109"}));
}

TEST_F(MemberReaderTest, AFailedFirstReadEndsTheOperationAtTheFirstRequest) {
  useLibrary(LbrWriter().member("M.DAT", recordsOf(3, 40)).build());
  fake.failReadNumber = 1;
  reader.startMember(entryOf(library, 1));
  EXPECT_THROW(reader.getByte(), MemberEnded);
  EXPECT_EQ(fake.log, std::vector<std::string>{"read 3@1"});
}

TEST_F(MemberReaderTest, GetByteGivesAllEightBitsAsStored) {
  Bytes data(256);
  // 256 bytes make two records with each value once. Among them is 1Ah, which CP/M and DOS text
  // files use as an end mark and which must not end a member here.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  useLibrary(LbrWriter().member("ALL.DAT", data).build());
  reader.startMember(entryOf(library, 1));
  EXPECT_TRUE(sameBytes(data, drain()));
}

}  // namespace
}  // namespace zobrix::testing
