// -u through the real executable, judged by everything that reads what it
// writes: the tests' own reader (layout, directory CRC, member CRCs, pad
// counts, dates), the codec's decoders, -t, -x (the same bytes, names and
// modification times), the walk's Q and E (and E under -D), and Debian's
// lsar and unar.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec.h"
#include "support/bytes.h"
#include "support/compressed_file.h"
#include "support/encoder_cases.h"
#include "support/lbr_reader.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

using Names = std::vector<std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kUnar = "/usr/bin/unar";
constexpr const char* kLsar = "/usr/bin/lsar";
// Local time five hours east of UTC, without daylight saving: the dates
// must be the file's time as read there, and -x must read them back so.
const Env kEastOfUtc = {{"TZ", "ZBX-05"}};
constexpr std::int64_t kEastOffset = 5 * 3600;
constexpr int kSlowRun = 120;  // seconds: a megabyte packed and decoded in a sanitized build

RunResult zobrix(const std::vector<std::string>& arguments, const TempDir& dir) {
  return runZobrix(arguments, dir, kEastOfUtc, kSlowRun);
}

// How -u stores the files of one run.
struct UpdateMethod {
  std::string name;                 // for the test's name
  std::vector<std::string> option;  // "-z METHOD", or nothing
  codec::Method method;             // what a packed member decodes as
  char letter;                      // its extension's middle letter; 0 when stored
  Bytes (*encode)(const Bytes& data, std::string_view storedName);  // the product encoder, or none
};

void PrintTo(const UpdateMethod& method, std::ostream* os) { *os << method.name; }

std::vector<UpdateMethod> updateMethods() {
  std::vector<UpdateMethod> methods = {{"Stored", {}, codec::Method::stored, 0, nullptr}};
  for (const ProductEncoder& encoder : productEncoders()) {
    std::string word = encoder.name;
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    methods.push_back({encoder.name, {"-z", word}, encoder.method, encoder.middleLetter, encoder.encode});
  }
  return methods;
}

// A file to add: its name, what it becomes in the library, its bytes and time.
struct Sample {
  std::string file;
  std::string member;  // stored as it is
  std::string packed;  // packed: the member name, '?' for the middle letter
  Bytes bytes;
  std::int64_t modified;
};

std::vector<Sample> samples() {
  std::vector<Sample> all = {
      {"empty.dat", "EMPTY.DAT", "EMPTY.D?T", {}, 0},
      {"one.dat", "ONE.DAT", "ONE.D?T", {'1'}, 0},
      {"record.dat", "RECORD.DAT", "RECORD.D?T", recordsOf(1, 21), 0},
      {"plus1.dat", "PLUS1.DAT", "PLUS1.D?T", concat({recordsOf(1, 22), {'+'}}), 0},
      {"notes.txt", "NOTES.TXT", "NOTES.T?T", encoderText(6000, 23), 0},
      {"readme", "README", "README.???", encoderText(3000, 24), 0},
      {"main.c", "MAIN.C", "MAIN.C?", encoderText(2000, 25), 0},
      {"prog.com", "PROG.COM", "PROG.C?M", randomBytes(5000, 26), 0},
      {"large.txt", "LARGE.TXT", "LARGE.T?T", encoderText(1 << 20, 27), 0},
  };
  // 2001-09-09 and on, odd and even seconds in turn.
  for (std::size_t i = 0; i < all.size(); ++i) all[i].modified = 1'000'000'001 + static_cast<std::int64_t>(i) * 1'234'567;
  return all;
}

// Whether the method packs the sample: only where that makes it smaller.
bool packs(const UpdateMethod& method, const Sample& sample) {
  return method.encode != nullptr && method.encode(sample.bytes, sample.member).size() < sample.bytes.size();
}

std::string memberName(const UpdateMethod& method, const Sample& sample) {
  if (!packs(method, sample)) return sample.member;
  std::string name = sample.packed;
  std::replace(name.begin(), name.end(), '?', method.letter);
  return name;
}

std::string right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string left(const std::string& text, std::size_t width) {
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

std::vector<std::string> writeSamples(const TempDir& dir, const std::vector<Sample>& all) {
  std::vector<std::string> files;
  for (const Sample& sample : all) {
    dir.write(sample.file, sample.bytes);
    dir.touch(sample.file, sample.modified);
    files.push_back(sample.file);
  }
  return files;
}

std::int64_t modificationTime(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return -1;
  return status.st_mtime;
}

class UpdateRoundTrip : public ::testing::TestWithParam<UpdateMethod> {};

TEST_P(UpdateRoundTrip, FilesComeBackWithTheirBytesTimesAndNames) {
  const UpdateMethod& method = GetParam();
  const std::vector<Sample> all = samples();
  TempDir dir;
  std::vector<std::string> arguments = {"-u"};
  arguments.insert(arguments.end(), method.option.begin(), method.option.end());
  arguments.push_back("NEW.LBR");
  for (const std::string& file : writeSamples(dir, all)) arguments.push_back(file);
  const std::time_t before = std::time(nullptr);
  const RunResult run = zobrix(arguments, dir);
  ASSERT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");

  // One line per file, then the summary: 9 members and entry 0 take 12 slots.
  std::string lines;
  for (const Sample& sample : all) {
    const bool packed = packs(method, sample);
    const std::size_t size = packed ? method.encode(sample.bytes, sample.member).size() : sample.bytes.size();
    lines += left("added", 9) + left(memberName(method, sample), 12) + " " + right(std::to_string(size), 9) + "  " +
             std::string(codec::methodName(packed ? method.method : codec::Method::stored)) + " (" + sample.file +
             ")\n";
  }
  EXPECT_EQ(bytesToString(run.out), lines + "9 members: 9 added, 0 replaced, 0 kept, 0 deleted; 12 slots, 2 free\n");

  // The library, read by the tests' own reader and decoders.
  const Bytes library = dir.read("NEW.LBR");
  std::vector<LbrReadMember> members;
  ASSERT_TRUE(isWrittenLibrary(library, &members));
  ASSERT_EQ(members.size(), all.size());
  const LbrReadEntry own = LbrReadEntry::at(library, 0);
  const LbrDateWords now = lbrDateWords(before, kEastOffset);
  EXPECT_EQ(own.length, 3);
  EXPECT_TRUE(own.createdDate == now.day || own.createdDate == now.day + 1) << own.createdDate;
  EXPECT_EQ(own.changedDate, own.createdDate);
  EXPECT_EQ(own.changedTime, own.createdTime);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Sample& sample = all[i];
    const LbrReadMember& member = members[i];
    SCOPED_TRACE(sample.file);
    EXPECT_EQ(member.entry.name(), memberName(method, sample));
    EXPECT_TRUE(member.crcHolds());
    EXPECT_TRUE(member.paddedWithEndOfText());
    EXPECT_EQ(member.entry.filler, Bytes(5, 0));
    const LbrDateWords date = lbrDateWords(sample.modified, kEastOffset);
    EXPECT_EQ(member.entry.createdDate, date.day);
    EXPECT_EQ(member.entry.changedDate, date.day);
    EXPECT_EQ(member.entry.createdTime, date.time);
    EXPECT_EQ(member.entry.changedTime, date.time);
    if (!packs(method, sample)) {
      EXPECT_TRUE(sameBytes(sample.bytes, member.bytes));
      continue;
    }
    const DecodedFile decoded = decodeCompressedFile(member.bytes);
    EXPECT_TRUE(decoded.recognised);
    EXPECT_EQ(decoded.method, method.method);
    EXPECT_EQ(decoded.name, sample.member);
    EXPECT_EQ(decoded.ending, codec::Ending::ok);
    EXPECT_TRUE(sameBytes(sample.bytes, decoded.bytes));
  }

  const RunResult test = zobrix({"-t", "-q", "NEW.LBR"}, dir);
  EXPECT_EQ(test.exitStatus, 0) << test;

  const RunResult extract = zobrix({"-x", "-d", "out", "NEW.LBR"}, dir);
  ASSERT_EQ(extract.exitStatus, 0) << extract;
  Names names;
  for (const Sample& sample : all) names.push_back(sample.member);
  std::sort(names.begin(), names.end());
  ASSERT_EQ(dir.entries("out"), names);
  for (const Sample& sample : all) {
    SCOPED_TRACE(sample.file);
    EXPECT_TRUE(sameBytes(sample.bytes, dir.read("out/" + sample.member)));
    EXPECT_EQ(modificationTime(dir.file("out/" + sample.member)), sample.modified - sample.modified % 2);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, UpdateRoundTrip, ::testing::ValuesIn(updateMethods()),
                         [](const ::testing::TestParamInfo<UpdateMethod>& info) { return info.param.name; });

// A file is read to its end, whatever stat says of its size: a /proc file,
// whose size is 0, is added with the bytes it gives.
TEST(UpdateInputs, AFileOfSizeZeroIsReadToItsEnd) {
  std::ifstream proc("/proc/version", std::ios::binary);
  const Bytes version{std::istreambuf_iterator<char>(proc), std::istreambuf_iterator<char>()};
  if (version.empty()) GTEST_SKIP() << "no /proc/version to read";
  TempDir dir;
  const RunResult run = zobrix({"-u", "PROC.LBR", "VERSION=/proc/version"}, dir);
  ASSERT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(bytesToString(run.out), left("added", 9) + left("VERSION", 12) + " " + right(std::to_string(version.size()), 9) +
                                        "  stored (/proc/version)\n"
                                        "1 member: 1 added, 0 replaced, 0 kept, 0 deleted; 4 slots, 2 free\n");
  std::vector<LbrReadMember> members;
  ASSERT_TRUE(isWrittenLibrary(dir.read("PROC.LBR"), &members));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_TRUE(sameBytes(version, members[0].bytes));
}

// ---------------------------------------------------------------------------
// One library of every method, made by four runs that each add a file

struct Made {
  std::string name;     // in the directory
  std::string decoded;  // its original name
  Bytes file;           // the file added
  Bytes stored;         // what the member holds, less its padding
};

class MixedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"", "a.txt"}, {"squeeze", "b.txt"}, {"crunch", "c.txt"}, {"crlzh", "d.txt"}};
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto& [packing, file] = runs[i];
      dir_.write(file, encoderText(9000 + 1000 * i, static_cast<std::uint32_t>(31 + i)));
      std::vector<std::string> arguments = {"-u", "-q", "TEST.LBR", file};
      if (!packing.empty()) arguments.insert(arguments.begin() + 1, {"-z", packing});
      const RunResult run = zobrix(arguments, dir_);
      ASSERT_EQ(run.exitStatus, 0) << run;
      ASSERT_EQ(run.out, Bytes{});
    }
    std::vector<LbrReadMember> members;
    ASSERT_TRUE(isWrittenLibrary(dir_.read("TEST.LBR"), &members));
    const Names names = {"A.TXT", "B.TQT", "C.TZT", "D.TYT"};
    ASSERT_EQ(members.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(members[i].entry.name(), names[i]);
      std::string decoded = names[i];
      decoded[decoded.size() - 2] = 'X';
      made_.push_back({names[i], decoded, dir_.read(std::string(1, static_cast<char>('a' + i)) + ".txt"),
                       members[i].bytes});
    }
  }

  // The walk on the library, keys on standard input, in a folder of its own.
  RunResult walk(const std::string& keys, bool decode, const TempDir& in) {
    std::vector<std::string> arguments = {dir_.file("TEST.LBR")};
    if (decode) arguments.insert(arguments.begin(), "-D");
    return runProgram(zobrixExe(), arguments, toBytes(keys), in.path(), {{"ZOBRIX_DRIVE_A", ""}, {"ZOBRIX_DRIVE_B", ""}});
  }

  TempDir dir_;
  std::vector<Made> made_;
};

TEST_F(MixedLibrary, QCopiesEveryMembersWholeRecords) {
  TempDir in;
  const RunResult run = walk("Q\rQ\rQ\rQ\rX", false, in);
  ASSERT_TRUE(run.exitedNormally() && run.exitStatus == 0) << run;
  ASSERT_EQ(in.entries(), (Names{"A.TXT", "B.TQT", "C.TZT", "D.TYT"}));
  for (const Made& member : made_) EXPECT_TRUE(sameBytes(paddedToRecords(member.stored), in.read(member.name))) << member.name;
}

// E unsqueezes and copies the rest as whole records; under -D it decodes
// the crunched and CrLZH members too.
TEST_F(MixedLibrary, EUnsqueezesAndUnderDDecodesEveryMethod) {
  TempDir plain;
  const RunResult run = walk("E\rE\rE\rE\rX", false, plain);
  ASSERT_TRUE(run.exitedNormally() && run.exitStatus == 0) << run;
  ASSERT_EQ(plain.entries(), (Names{"A.TXT", "B.TXT", "C.TZT", "D.TYT"}));
  EXPECT_TRUE(sameBytes(paddedToRecords(made_[0].file), plain.read("A.TXT")));
  EXPECT_TRUE(sameBytes(made_[1].file, plain.read("B.TXT")));
  EXPECT_TRUE(sameBytes(paddedToRecords(made_[2].stored), plain.read("C.TZT")));
  EXPECT_TRUE(sameBytes(paddedToRecords(made_[3].stored), plain.read("D.TYT")));

  TempDir decoding;
  const RunResult decoded = walk("E\rE\rE\rE\rX", true, decoding);
  ASSERT_TRUE(decoded.exitedNormally() && decoded.exitStatus == 0) << decoded;
  ASSERT_EQ(decoding.entries(), (Names{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
  EXPECT_TRUE(sameBytes(paddedToRecords(made_[0].file), decoding.read("A.TXT")));
  for (std::size_t i = 1; i < made_.size(); ++i)
    EXPECT_TRUE(sameBytes(made_[i].file, decoding.read(made_[i].decoded))) << made_[i].name;
}

// lsar lists the members under their original names (the CrLZH one under
// its own, since unar leaves CrLZH members of a library packed); unar
// extracts the stored, squeezed and crunched ones to the files' bytes, and
// the CrLZH member, written by -x -n as it stands, to its file's bytes.
TEST_F(MixedLibrary, LsarListsAndUnarExtractsEveryMember) {
  if (access(kUnar, X_OK) != 0 || access(kLsar, X_OK) != 0) GTEST_SKIP() << "unar and lsar are not installed";
  const RunResult listed = runProgram(kLsar, {"TEST.LBR"}, {}, dir_.path());
  EXPECT_EQ(listed.exitStatus, 0) << describe(listed);
  EXPECT_EQ(bytesToString(listed.out), "TEST.LBR: LBR\nA.TXT\nB.TXT\nC.TXT\nD.TYT\n");

  const RunResult unar = runProgram(kUnar, {"-D", "-o", "out", "TEST.LBR"}, {}, dir_.path());
  EXPECT_TRUE(unar.exitedNormally()) << describe(unar);
  ASSERT_EQ(dir_.entries("out"), (Names{"A.TXT", "B.TXT", "C.TXT", "D.TYT"})) << describe(unar);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(sameBytes(made_[i].file, dir_.read("out/" + made_[i].decoded))) << made_[i].name;
  EXPECT_TRUE(sameBytes(made_[3].stored, dir_.read("out/D.TYT")));

  ASSERT_EQ(zobrix({"-x", "-n", "-d", "raw", "TEST.LBR", "D.TYT"}, dir_).exitStatus, 0);
  const RunResult inner = runProgram(kUnar, {"-q", "-D", "-o", "inner", "raw/D.TYT"}, {}, dir_.path());
  EXPECT_TRUE(inner.exitedNormally() && inner.exitStatus == 0) << describe(inner);
  ASSERT_EQ(dir_.entries("inner"), Names{"D.TXT"}) << describe(inner);
  EXPECT_TRUE(sameBytes(made_[3].file, dir_.read("inner/D.TXT")));
}

}  // namespace
}  // namespace zobrix::testing
