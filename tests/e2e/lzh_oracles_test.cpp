// The LZH decoders against other programs: archives that jlha writes
// (-lh5-, -lh6-, -lh7- at header levels 0 to 2) of varied prose, machine
// code, long runs and far repeats decode to their inputs by both walks, as
// lhasa prints them; and -lh1- data from the tests' own encoder, in an
// archive of our little writer, is read back by lhasa. Each test skips
// where its program is missing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_text.h"
#include "codec/crc16_arc.h"
#include "codec/lzh_methods.h"
#include "support/bytes.h"
#include "support/crlzh_encoder.h"
#include "support/lh_huffman_encoder.h"
#include "support/lzh_decoding.h"
#include "support/lzh_members.h"
#include "support/lzh_tools.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

using codec::LzhDecodeResult;
using codec::LzhMethod;

Bytes longRuns() {
  Bytes data;
  for (int i = 0; i < 60; ++i)
    data.insert(data.end(), static_cast<std::size_t>(i * 97 % 1200 + 1), static_cast<std::uint8_t>("A \0\x1A"[i % 4]));
  return data;
}

// Varied prose, machine code, long runs, text that starts with blanks (a
// stream that reads the window's start-up blanks), and a file whose
// repeats lie 40,000 bytes apart (beyond -lh5-'s and -lh6-'s windows).
const std::vector<ArcInput>& inputs() {
  static const std::vector<ArcInput> made = [] {
    const Bytes far = randomBytes(40000, 41);
    return std::vector<ArcInput>{
        {"varied.txt", bench::variedText(120000, 7)},
        {"program.bin", bench::programBinary(90000)},
        {"runs.dat", longRuns()},
        {"blanks.txt", concat({Bytes(300, ' '), toBytes("    indented\r\n"), bench::variedText(3000, 9)})},
        {"far40k.bin", concat({far, toBytes("then the same again"), far})},
    };
  }();
  return made;
}

Bytes allInputs() {
  Bytes all;
  for (const ArcInput& input : inputs()) all.insert(all.end(), input.data.begin(), input.data.end());
  return all;
}

TEST(LzhJlhaArchives, DecodeToTheirInputsAsLhasaPrintsThem) {
  if (!installed(kJlhaProgram)) GTEST_SKIP() << "jlha is not installed";
  struct Made {
    const char* option;
    const char* method;  // what jlha writes for the files it can shrink
  };
  const Made made[] = {{"a0o5", "-lh5-"}, {"a1o5", "-lh5-"}, {"a2o5", "-lh5-"}, {"a1o6", "-lh6-"},
                       {"a2o6", "-lh6-"}, {"a0o7", "-lh7-"}, {"a2o7", "-lh7-"}};
  for (const Made& archive : made) {
    SCOPED_TRACE(archive.option);
    TempDir dir;
    const std::vector<LzhMember> members = lzhMembers(archiveWithJlha(dir, archive.option, "x.lzh", inputs()));
    ASSERT_EQ(members.size(), inputs().size());
    int compressed = 0;
    for (std::size_t n = 0; n < members.size(); ++n) {
      SCOPED_TRACE(inputs()[n].name);
      const LzhMember& member = members[n];
      const LzhMethod method = codec::classifyLzhMethod(member.method);
      if (member.method == archive.method) ++compressed;
      const LzhDecoded decoded = decodeLzhBothWays(method, member.data, member.originalSize);
      EXPECT_EQ(decoded.result, LzhDecodeResult::ok);
      EXPECT_EQ(decoded.crc, member.crc);
      EXPECT_TRUE(sameBytes(inputs()[n].data, decoded.out));
    }
    EXPECT_GE(compressed, 4) << "jlha stored what it should have compressed";
    if (installed(kLhasaProgram)) {
      EXPECT_TRUE(sameBytes(allInputs(), printWithLhasa(dir, "x.lzh")));
    }
  }
}

// The methods differ only in their window and position codes: a stream
// whose codes and distances fit another method's decodes the same by it.
// -lh6- data is -lh7- and -lhx- data too (the same 5-bit count), and
// -lh5- data of a file under 4 KiB is -lh4- data.
TEST(LzhJlhaArchives, OneDecoderServesEveryWindow) {
  if (!installed(kJlhaProgram)) GTEST_SKIP() << "jlha is not installed";
  TempDir dir;
  const std::vector<ArcInput> small = {{"small.txt", bench::variedText(4000, 3)}};
  const std::vector<LzhMember> lh5 = lzhMembers(archiveWithJlha(dir, "a2o5", "five.lzh", small));
  const std::vector<LzhMember> lh6 = lzhMembers(archiveWithJlha(dir, "a2o6", "six.lzh", {inputs()[0]}));
  ASSERT_EQ(lh5.size(), 1u);
  ASSERT_EQ(lh6.size(), 1u);
  ASSERT_EQ(lh5[0].method, "-lh5-");
  ASSERT_EQ(lh6[0].method, "-lh6-");
  const LzhDecoded as4 = decodeLzhBothWays(LzhMethod::lh4, lh5[0].data, lh5[0].originalSize);
  EXPECT_EQ(as4.result, LzhDecodeResult::ok);
  EXPECT_TRUE(sameBytes(small[0].data, as4.out));
  for (LzhMethod wider : {LzhMethod::lh7, LzhMethod::lhx}) {
    const LzhDecoded decoded = decodeLzhBothWays(wider, lh6[0].data, lh6[0].originalSize);
    EXPECT_EQ(decoded.result, LzhDecodeResult::ok);
    EXPECT_TRUE(sameBytes(inputs()[0].data, decoded.out));
  }
}

// Our -lh1- encoder's data in a level-0 archive: lhasa reads it back, and
// so do both walks. The inputs go past the tree's 0x8000 rebuild many
// times over.
TEST(LzhLh1Archives, OurEncodersDataIsReadByLhasaAndByBothWalks) {
  const std::vector<ArcInput> files = {
      inputs()[0], inputs()[1], inputs()[2], inputs()[3],
      {"random.bin", randomBytes(30000, 5)},
      {"empty.txt", {}},
      {"one.txt", toBytes("x")},
  };
  Bytes archive;
  for (const ArcInput& file : files) {
    SCOPED_TRACE(file.name);
    const Bytes data = lh1Encode(file.data);
    const LzhDecoded decoded = decodeLzhBothWays(LzhMethod::lh1, data, file.data.size());
    EXPECT_EQ(decoded.result, LzhDecodeResult::ok);
    EXPECT_TRUE(sameBytes(file.data, decoded.out));
    archive = concat({archive, lzhLevel0Member("-lh1-", file.name, data, static_cast<std::uint32_t>(file.data.size()),
                                               codec::crc16Arc(file.data))});
  }
  archive.push_back(0);
  if (!installed(kLhasaProgram)) GTEST_SKIP() << "lhasa is not installed";
  TempDir dir;
  dir.write("lh1.lzh", archive);
  Bytes all;
  for (const ArcInput& file : files) all = concat({all, file.data});
  EXPECT_TRUE(sameBytes(all, printWithLhasa(dir, "lh1.lzh")));
}

// The tests' static-Huffman encoder in every window lhasa knows (-lh4- to
// -lh7-, -lhx-; not LHARK's, which lhasa 0.3.1 does not read): lhasa
// gives each input back, as both walks do, so the encoder that the
// decoder's tests lean on for -lh4-, -lhx- and small blocks is checked by
// another decoder.
TEST(LzhHuffmanArchives, OurEncodersDataIsReadByLhasaAndByBothWalks) {
  if (!installed(kLhasaProgram)) GTEST_SKIP() << "lhasa is not installed";
  const std::vector<std::pair<const char*, codec::LhHuffmanFormat>> formats = {
      {"-lh4-", codec::kLh4Format}, {"-lh5-", codec::kLh5Format}, {"-lh6-", codec::kLh6Format},
      {"-lh7-", codec::kLh7Format}, {"-lhx-", codec::kLhxFormat}};
  for (const auto& [method, format] : formats) {
    SCOPED_TRACE(method);
    Bytes archive;
    Bytes all;
    for (const ArcInput& file : inputs()) {
      for (std::size_t block : {std::size_t{65535}, std::size_t{500}}) {
        const Bytes data = lhHuffmanEncode(file.data, format, block);
        const LzhDecoded decoded = decodeLzhBothWays(codec::classifyLzhMethod(method), data, file.data.size());
        EXPECT_EQ(decoded.result, LzhDecodeResult::ok) << file.name;
        EXPECT_TRUE(sameBytes(file.data, decoded.out)) << file.name;
        archive = concat({archive, lzhLevel0Member(method, file.name, data, static_cast<std::uint32_t>(file.data.size()),
                                                   codec::crc16Arc(file.data))});
        all = concat({all, file.data});
      }
    }
    archive.push_back(0);
    TempDir dir;
    dir.write("x.lzh", archive);
    EXPECT_TRUE(sameBytes(all, printWithLhasa(dir, "x.lzh")));
  }
}

}  // namespace
}  // namespace zobrix::testing
