// Our CrLZH encoder and decoder must not be each other's only judges:
// files made by the test encoder are decoded by Debian's unar, run as a
// black box (unar -o DIR -f FILE decodes a standalone CrLZH file with a
// .?Y? name), and by our decoder; original, unar's and ours must agree.
// Plain checksums only: unar rejects the first-byte-twice variant.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "codec/crlzh_decoder.h"
#include "support/bytes.h"
#include "support/crlzh_encoder.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

constexpr const char* kUnar = "/usr/bin/unar";

struct UnarCase {
  const char* fileName;
  const char* storedName;
  CrlzhVersion version;
  std::function<Bytes()> data;
};

Bytes unarText(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"window", "blank", "the", "tree", "LZH", "of", "a", "record", "\r\n"};
  Bytes text;
  std::uint32_t state = seed;
  while (text.size() < n) {
    state = state * 1103515245u + 12345u;
    const std::string word = kWords[(state >> 16) % std::size(kWords)];
    text.insert(text.end(), word.begin(), word.end());
    text.push_back(' ');
  }
  text.resize(n);
  return text;
}

TEST(CrlzhAgainstUnar, UnarDecodesWhatTheEncoderWrites) {
  if (access(kUnar, X_OK) != 0) GTEST_SKIP() << kUnar << " is not installed";
  const std::vector<UnarCase> cases = {
      {"TEXT.TYT", "TEXT.TXT", CrlzhVersion::two, [] { return unarText(200'000, 1); }},
      // More than 0x8000 symbols, so the tree is rebuilt several times.
      {"RANDOM.BYN", "RANDOM.BIN", CrlzhVersion::two, [] { return randomBytes(120'000, 2); }},
      {"RUNS.DYT", "RUNS.DAT",  CrlzhVersion::two,
       [] { return concat({Bytes(3000, ' '), toBytes("x"), Bytes(4000, 0x00), unarText(3000, 3)}); }},
      {"OLD.TYT", "OLD.TXT", CrlzhVersion::one, [] { return concat({unarText(50'000, 4), randomBytes(40'000, 4)}); }},
      {"EMPTY.TYT", "EMPTY.TXT", CrlzhVersion::two, [] { return Bytes{}; }},
  };
  for (const UnarCase& unarCase : cases) {
    SCOPED_TRACE(unarCase.fileName);
    const Bytes original = unarCase.data();
    const Bytes file = crlzhFile(original, unarCase.storedName, unarCase.version);
    TempDir dir;
    dir.write(unarCase.fileName, file);
    const RunResult unar = runProgram(kUnar, {"-o", "out", "-f", unarCase.fileName}, {}, dir.path());
    ASSERT_TRUE(unar.exitedNormally()) << describe(unar);
    EXPECT_EQ(unar.exitStatus, 0) << describe(unar);
    ASSERT_TRUE(dir.exists("out/" + std::string(unarCase.storedName)))
        << "unar wrote: " << ::testing::PrintToString(dir.entries("out")) << "\n" << describe(unar);
    EXPECT_TRUE(sameBytes(original, dir.read("out/" + std::string(unarCase.storedName))));

    const Bytes coded(file.begin() + static_cast<std::ptrdiff_t>(crlzhHeader(unarCase.storedName).size()), file.end());
    codec::CrlzhDecoder decoder;
    codec::MemorySource source{coded.data(), coded.data() + coded.size()};
    struct Collect {
      Bytes out;
      void emitByte(std::uint8_t byte) { out.push_back(byte); }
    } sink;
    const codec::Method method = unarCase.version == CrlzhVersion::one ? codec::Method::crlzh1 : codec::Method::crlzh2;
    EXPECT_EQ(decoder.run(method, true, source, sink), codec::Ending::ok);
    EXPECT_TRUE(sameBytes(original, sink.out));
  }
}

}  // namespace
}  // namespace zobrix::testing
