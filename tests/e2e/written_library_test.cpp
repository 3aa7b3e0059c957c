// Libraries made by the image writer, with members made by the product
// encoders, read by the real executables: zobrix -t finds every member and
// the directory good, -x gives back each member's bytes (decoded where
// compressed), and the walk's Q copies each member's whole records while E
// unsqueezes. Debian's lsar lists the members and unar extracts the stored,
// squeezed and crunched ones to the same bytes (it leaves CrLZH members of
// a library packed). unar takes a member's CRC over its bytes without the
// padding its pad count names, where every library tool takes all its
// records (as the CRCs of real members with a pad count show), so it calls
// the CRC of each such member wrong; the bytes it writes are right.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "codec/crlzh_encoder.h"
#include "codec/crunch_encoder.h"
#include "codec/squeeze_encoder.h"
#include "lbr/library_image.h"
#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/encoder_cases.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

constexpr const char* kUnar = "/usr/bin/unar";
constexpr const char* kLsar = "/usr/bin/lsar";
const EntryDates kDates{0x3000, 0x3001, 0x6000, 0x6100};  // 2011-08-24 (and 25), 12:00 and 12:08

struct WrittenMember {
  std::string name;         // in the directory
  Bytes stored;             // the member's bytes
  std::string decodedName;  // what -x and unar write it as
  Bytes decoded;            // and the bytes they write
};

std::vector<WrittenMember> sampleMembers() {
  const Bytes text = encoderText(7690, 41);
  const Bytes notes = encoderText(9000, 42);
  const Bytes doc = encoderText(20000, 43);
  const Bytes source = encoderText(12000, 44);
  const Bytes program = randomBytes(1000, 45);
  const Bytes record = recordsOf(1, 46);
  const Bytes recordPlusOne = concat({recordsOf(1, 47), {'+'}});
  return {
      {"README.TXT", text, "README.TXT", text},
      {"PROG.COM", program, "PROG.COM", program},
      {"NOTES.TQT", codec::squeezeFile(notes, "NOTES.TXT"), "NOTES.TXT", notes},
      {"DOC.DZC", codec::crunchFile(doc, "DOC.DOC"), "DOC.DOC", doc},
      {"SRC.AYM", codec::crlzhFile(source, "SRC.ASM"), "SRC.ASM", source},
      {"EMPTY.DAT", {}, "EMPTY.DAT", {}},
      {"ONE.DAT", {'1'}, "ONE.DAT", {'1'}},
      {"REC.DAT", record, "REC.DAT", record},
      {"RECP1.DAT", recordPlusOne, "RECP1.DAT", recordPlusOne},
  };
}

Bytes libraryOf(const std::vector<WrittenMember>& members) {
  std::vector<ImageMember> image;
  for (const WrittenMember& member : members) image.push_back(packedMember(member.name, member.stored, kDates));
  const LibraryImage library = buildLibraryImage(image, {kDates, 0});
  EXPECT_TRUE(library.written());
  return library.bytes;
}

std::vector<std::string> sortedNames(const std::vector<WrittenMember>& members, bool decoded) {
  std::vector<std::string> names;
  for (const WrittenMember& member : members) names.push_back(decoded ? member.decodedName : member.name);
  std::sort(names.begin(), names.end());
  return names;
}

class WrittenLibrary : public ::testing::Test {
 protected:
  RunResult zobrix(const std::vector<std::string>& arguments) { return runProgram(zobrixExe(), arguments, {}, dir_.path()); }

  std::vector<WrittenMember> members_ = sampleMembers();
  TempDir dir_;
};

TEST_F(WrittenLibrary, TestFindsEveryMemberAndTheDirectoryGood) {
  dir_.write("MADE.LBR", libraryOf(members_));
  const RunResult run = zobrix({"-t", "MADE.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(bytesToString(run.out),
            "README.TXT   ok\n"
            "PROG.COM     ok\n"
            "NOTES.TQT    ok\n"
            "DOC.DZC      ok\n"
            "SRC.AYM      ok\n"
            "EMPTY.DAT    ok\n"
            "ONE.DAT      ok\n"
            "REC.DAT      ok\n"
            "RECP1.DAT    ok\n"
            "9 members tested: 9 good, 0 failed; 12 slots, 2 free; directory CRC ok\n");
}

TEST_F(WrittenLibrary, ExtractGivesBackEveryMembersBytes) {
  dir_.write("MADE.LBR", libraryOf(members_));
  const RunResult run = zobrix({"-x", "-d", "out", "MADE.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  ASSERT_EQ(dir_.entries("out"), sortedNames(members_, true));
  for (const WrittenMember& member : members_)
    EXPECT_TRUE(sameBytes(member.decoded, dir_.read("out/" + member.decodedName))) << member.name;
}

// Q on every member in turn, then E on the squeezed one when the walk has
// come round to it again. A member of no records leaves no file.
TEST_F(WrittenLibrary, WalkCopiesWholeRecordsAndUnsqueezes) {
  dir_.write("TEST.LBR", libraryOf(members_));
  std::string keys;
  for (std::size_t i = 0; i < members_.size(); ++i) keys += "Q\r";
  keys += "  E\rX";
  const RunResult run = runProgram(zobrixExe(), {"TEST"}, toBytes(keys), dir_.path(),
                                   {{"ZOBRIX_DRIVE_A", ""}, {"ZOBRIX_DRIVE_B", ""}});
  EXPECT_TRUE(run.exitedNormally() && run.exitStatus == 0) << run;
  std::vector<std::string> expected = {"NOTES.TXT", "TEST.LBR"};
  for (const WrittenMember& member : members_)
    if (!member.stored.empty()) expected.push_back(member.name);
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(dir_.entries(), expected) << run;
  for (const WrittenMember& member : members_) {
    if (!member.stored.empty()) {
      EXPECT_TRUE(sameBytes(paddedToRecords(member.stored), dir_.read(member.name))) << member.name;
    }
  }
  EXPECT_TRUE(sameBytes(members_[2].decoded, dir_.read("NOTES.TXT")));
}

TEST_F(WrittenLibrary, LsarListsAndUnarExtractsTheMembers) {
  if (access(kUnar, X_OK) != 0 || access(kLsar, X_OK) != 0) GTEST_SKIP() << "unar and lsar are not installed";
  dir_.write("MADE.LBR", libraryOf(members_));
  // The CrLZH member stays as it is stored, under its directory name.
  WrittenMember& crlzh = members_[4];
  crlzh.decodedName = crlzh.name;
  crlzh.decoded = crlzh.stored;

  const RunResult listed = runProgram(kLsar, {"MADE.LBR"}, {}, dir_.path());
  EXPECT_EQ(listed.exitStatus, 0) << describe(listed);
  std::string expectedList = "MADE.LBR: LBR\n";
  for (const WrittenMember& member : members_) expectedList += member.decodedName + "\n";
  EXPECT_EQ(bytesToString(listed.out), expectedList);

  const RunResult unar = runProgram(kUnar, {"-D", "-o", "out", "MADE.LBR"}, {}, dir_.path());
  EXPECT_TRUE(unar.exitedNormally()) << describe(unar);
  ASSERT_EQ(dir_.entries("out"), sortedNames(members_, true)) << describe(unar);
  const std::string said = bytesToString(unar.out) + unar.err;
  for (const WrittenMember& member : members_) {
    SCOPED_TRACE(member.name);
    EXPECT_TRUE(sameBytes(member.decoded, dir_.read("out/" + member.decodedName)));
    const bool padded = member.stored.size() % 128 != 0;
    const bool compressed = member.decodedName != member.name;
    EXPECT_EQ(said.find(member.decodedName + "  (" + std::to_string(member.stored.size()) + " B)... Failed! (Wrong checksum)") !=
                  std::string::npos,
              padded && !compressed)
        << said;
  }
}

// No member, and a member that takes every record number left.
TEST_F(WrittenLibrary, TheSmallestAndTheLargestLibrariesTestGood) {
  dir_.write("NONE.LBR", libraryOf({}));
  const RunResult none = zobrix({"-t", "NONE.LBR"});
  EXPECT_EQ(none.exitStatus, 0) << none;
  EXPECT_EQ(bytesToString(none.out), "0 members tested: 0 good, 0 failed; 4 slots, 3 free; directory CRC ok\n");

  const Bytes most = randomBytes(65534 * 128 - 77, 48);
  const Bytes largest = libraryOf({{"MOST.BIN", most, "MOST.BIN", most}});
  ASSERT_EQ(largest.size(), 65535u * 128);
  dir_.write("MOST.LBR", largest);
  const RunResult test = zobrix({"-t", "MOST.LBR"});
  EXPECT_EQ(test.exitStatus, 0) << test;
  EXPECT_EQ(bytesToString(test.out),
            "MOST.BIN     ok\n"
            "1 member tested: 1 good, 0 failed; 4 slots, 2 free; directory CRC ok\n");
  EXPECT_EQ(zobrix({"-x", "-d", "out", "MOST.LBR"}).exitStatus, 0);
  EXPECT_TRUE(sameBytes(most, dir_.read("out/MOST.BIN")));
}

}  // namespace
}  // namespace zobrix::testing
