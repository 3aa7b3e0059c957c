// The ARC decoders against real programs, run as black boxes (each test
// skips when its program is missing):
//
//  * Debian's ARC 5.21q as an encoder: archives of inputs the tests make,
//    with `arc a` (it picks stored, packed, squeezed or crunched itself) and
//    `arc aq` (squashed); the archives must hold methods 2, 3, 4, 8 and 9,
//    and every member decodes to its input with its CRC.
//  * nomarch and unar extracting the same archives must give the same
//    bytes, where they are right: unar fails every squeezed member ARC
//    writes, so squeezed members are not asked of it.
//  * ARC 5.21q's `arc t`, unar and nomarch judging what the tests' encoders
//    write for methods 5 to 9 (nomarch has no method 7; ARC writes a byte
//    for an empty method-5/6/7 body, so no empty member goes to it).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/arc_crunch_encoder.h"
#include "support/arc_reading.h"
#include "support/arc_tools.h"
#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

using Input = ArcInput;
constexpr const char* kArc = kArcProgram;
constexpr const char* kNomarch = kNomarchProgram;
constexpr const char* kUnar = kUnarProgram;

std::vector<Input> inputs() { return arcToolInputs(); }

class ArcOracles : public ::testing::Test {
 protected:
  Bytes arcArchive(const std::string& command, const std::string& archive, const std::vector<Input>& files) {
    return archiveWithArc(dir_, command, archive, files);
  }

  Bytes extractWith(const char* program, const std::string& archive, std::size_t index, const std::string& name) {
    return extractWithPeer(program, dir_, archive, index, name);
  }

  TempDir dir_;
};

const Input* inputNamed(const std::vector<Input>& files, const std::string& name) {
  for (const Input& file : files)
    if (file.name == name) return &file;
  return nullptr;
}

TEST_F(ArcOracles, ArcsOwnArchivesHoldMethods2To4And8And9AndDecode) {
  if (!installed(kArc)) GTEST_SKIP() << kArc << " is not installed (apt-get install arc)";
  const std::vector<Input> files = inputs();
  std::set<int> methods;
  for (const auto& [command, archive] : {std::pair{"a", "CRUNCH.ARC"}, std::pair{"aq", "SQUASH.ARC"}}) {
    const Bytes image = arcArchive(command, archive, files);
    const std::vector<ArcWalkedMember> members = walkArcMembers(image);
    EXPECT_EQ(members.size(), files.size()) << archive;
    for (const ArcWalkedMember& member : members) {
      const std::string name(member.header.name.view());
      SCOPED_TRACE(std::string(archive) + " " + name + " method " + std::to_string(member.header.methodByte));
      const Input* input = inputNamed(files, name);
      ASSERT_NE(input, nullptr);
      methods.insert(member.header.methodByte);
      const ArcDecoded decoded = decodeArcEveryWay(member.header.method, member.data, member.header.originalSize);
      EXPECT_EQ(arcResultName(decoded.result), "ok");
      EXPECT_TRUE(sameBytes(input->data, decoded.out));
      EXPECT_EQ(decoded.crc, member.header.crc);
    }
  }
  EXPECT_EQ(methods, (std::set<int>{2, 3, 4, 8, 9}));
}

TEST_F(ArcOracles, NomarchAndUnarExtractArcsArchivesToTheSameBytes) {
  if (!installed(kArc)) GTEST_SKIP() << kArc << " is not installed (apt-get install arc)";
  const std::vector<Input> files = inputs();
  for (const auto& [command, archive] : {std::pair{"a", "CRUNCH.ARC"}, std::pair{"aq", "SQUASH.ARC"}}) {
    const Bytes image = arcArchive(command, archive, files);
    for (const char* program : {kNomarch, kUnar}) {
      if (!installed(program)) continue;
      SCOPED_TRACE(std::string(program) + " " + archive);
      const std::vector<ArcWalkedMember> members = walkArcMembers(image);
      for (std::size_t index = 0; index < members.size(); ++index) {
        const ArcWalkedMember& member = members[index];
        const std::string name(member.header.name.view());
        if (program == std::string(kUnar) && member.header.method == codec::ArcMethod::squeezed) continue;
        const ArcDecoded ours = decodeArcOnce(member.header.method, member.data, member.header.originalSize, true);
        EXPECT_TRUE(sameBytes(extractWith(program, archive, index, name), ours.out)) << name;
      }
    }
  }
}

// The tests' encoders' members, in an archive the oracles can read.
std::vector<Input> encoderInputs() {
  std::vector<Input> files = inputs();
  files.erase(std::remove_if(files.begin(), files.end(), [](const Input& f) { return f.data.empty(); }), files.end());
  files.push_back({"ABRA.TXT", toBytes("ABRACADABRA ABRACADABRA")});
  files.push_back({"AAAA.TXT", toBytes("aaaaaaaa")});
  files.push_back({"RUNS2.TXT", concat({Bytes(20, 'A'), {0x90, 0x90}, toBytes("BB")})});
  return files;
}

Bytes encoderArchive(int method, const std::vector<Input>& files, const ArcDynamicOptions& options = {}) {
  ArcWriter writer;
  for (const Input& file : files) {
    const Bytes data = method <= 7 ? arcCrunch(file.data, method) : arcDynamicCrunch(file.data, method, options);
    writer.member(file.name, static_cast<std::uint8_t>(method), data, file.data);
  }
  return writer.end().build();
}

TEST_F(ArcOracles, ArcTestsTheEncodersMembersAsGood) {
  if (!installed(kArc)) GTEST_SKIP() << kArc << " is not installed (apt-get install arc)";
  const std::vector<Input> files = encoderInputs();
  ArcDynamicOptions clears;
  clears.clearEvery = 777;
  for (int method = 5; method <= 9; ++method)
    for (bool clearing : {false, true}) {
      if (clearing && method < 8) continue;
      const std::string archive = "M" + std::to_string(method) + (clearing ? "C" : "") + ".ARC";
      SCOPED_TRACE(archive);
      dir_.write(archive, encoderArchive(method, files, clearing ? clears : ArcDynamicOptions{}));
      const RunResult r = runProgram(kArc, {"t", archive}, {}, dir_.path(), {}, 60);
      EXPECT_TRUE(r.exitedNormally() && r.exitStatus == 0) << r;
      const std::string said = bytesToString(r.out);
      EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
      std::size_t okay = 0;
      for (std::size_t at = said.find(" okay"); at != std::string::npos; at = said.find(" okay", at + 1)) ++okay;
      EXPECT_EQ(okay, files.size()) << said;
    }
}

TEST_F(ArcOracles, UnarAndNomarchExtractTheEncodersMembers) {
  const std::vector<Input> files = encoderInputs();
  for (int method = 5; method <= 9; ++method) {
    const std::string archive = "M" + std::to_string(method) + ".ARC";
    dir_.write(archive, encoderArchive(method, files));
    for (const char* program : {kNomarch, kUnar}) {
      if (!installed(program) || (program == std::string(kNomarch) && method == 7)) continue;
      SCOPED_TRACE(std::string(program) + " " + archive);
      for (std::size_t index = 0; index < files.size(); ++index)
        EXPECT_TRUE(sameBytes(files[index].data, extractWith(program, archive, index, files[index].name)))
            << files[index].name;
    }
  }
}

}  // namespace
}  // namespace zobrix::testing
