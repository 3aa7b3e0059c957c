// The command line for scripts on real ARC archives: every row of the
// shared fixtures' arc/MANIFEST.tsv through -x (the file written, its
// name, length and SHA-256; for a member that is a CrLZH file the inner
// file under its inner name, and under -n the member's own bytes under its
// ARC name), -t (every member ok) and -l --json (each member's fields as
// the manifest gives them); and archives made by Debian's ARC 5.21q (`arc
// a`, `arc aq`) extracted by -x to their inputs, as nomarch and unar
// extract them where they are right. Each test skips when what it needs is
// absent.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/arc_fixtures.h"
#include "support/arc_tools.h"
#include "support/bytes.h"
#include "support/process_runner.h"
#include "support/sha256.h"

namespace zobrix::testing {
namespace {

RunResult zobrix(const std::vector<std::string>& arguments, const TempDir& dir) {
  return runProgram(zobrixExe(), arguments, {}, dir.path(), {{"TZ", "UTC"}});
}

// The rows of one archive, in order, by its path.
std::map<std::string, std::vector<ArcFixture>> rowsByArchive() {
  std::map<std::string, std::vector<ArcFixture>> archives;
  for (const ArcFixture& row : arcFixtures()) archives[row.path].push_back(row);
  return archives;
}

bool hasInner(const ArcFixture& row) { return !row.innerMethod.empty(); }

std::string methodName(int method) {
  switch (method) {
    case 1:
    case 2: return "stored";
    case 3: return "packed";
    case 4: return "squeezed";
    case 8: return "crunched-8";
    case 9: return "squashed";
    default: return "crunched-" + std::to_string(method);
  }
}

// -x writes each row's file, and nothing else: decoded, the inner file
// under its inner name; under -n, the member's bytes under its ARC name.
TEST(CliArcFixtures, ExtractGivesEveryManifestFileAndNothingElse) {
  auto archives = rowsByArchive();
  if (archives.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (bool asStored : {false, true}) {
    for (const auto& [path, rows] : archives) {
      SCOPED_TRACE(path + (asStored ? " -n" : ""));
      TempDir dir;
      std::vector<std::string> arguments = {"-x", "-d", "out", path};
      if (asStored) arguments.insert(arguments.begin() + 1, "-n");
      RunResult run = zobrix(arguments, dir);
      EXPECT_EQ(run.exitStatus, 0) << run;
      EXPECT_EQ(run.err, "");
      std::set<std::string> expected;
      for (const ArcFixture& row : rows) {
        const bool inner = hasInner(row) && !asStored;
        const std::string name = inner ? row.innerName : row.member;
        expected.insert(name);
        ASSERT_TRUE(dir.exists("out/" + name)) << row.member << " as " << name << "\n" << run;
        Bytes written = dir.read("out/" + name);
        EXPECT_EQ(written.size(), inner ? row.innerLength : row.original) << name;
        EXPECT_EQ(sha256Hex(written), inner ? row.innerSha256 : row.sha256) << name;
      }
      std::vector<std::string> entries = dir.entries("out");
      EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected);
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out"}));
    }
  }
}

TEST(CliArcFixtures, TestFindsEveryMemberGood) {
  auto archives = rowsByArchive();
  if (archives.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (const auto& [path, rows] : archives) {
    SCOPED_TRACE(path);
    TempDir dir;
    RunResult run = zobrix({"-t", path}, dir);
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_EQ(run.err, "");
    std::istringstream lines(bytesToString(run.out));
    std::string line;
    for (const ArcFixture& row : rows) {
      ASSERT_TRUE(std::getline(lines, line)) << run;
      std::istringstream fields(line);
      std::string name, result;
      fields >> name >> result;
      EXPECT_EQ(name, row.member);
      EXPECT_EQ(result, row.crcResult) << row.member;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, std::to_string(rows.size()) + " members tested: " + std::to_string(rows.size()) +
                        " good, 0 failed; an ARC archive");
  }
}

TEST(CliArcFixtures, ListJsonDescribesEachMemberAsTheManifestDoes) {
  auto archives = rowsByArchive();
  if (archives.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (const auto& [path, rows] : archives) {
    SCOPED_TRACE(path);
    TempDir dir;
    RunResult run = zobrix({"-l", "-v", "--json", path}, dir);
    ASSERT_EQ(run.exitStatus, 0) << run;
    nlohmann::json document = nlohmann::json::parse(bytesToString(run.out));
    EXPECT_EQ(document["library"], path);
    EXPECT_EQ(document["format"], "arc");
    EXPECT_TRUE(document["slots"].is_null());
    EXPECT_TRUE(document["free_slots"].is_null());
    EXPECT_TRUE(document["directory_crc"].is_null());
    const nlohmann::json& members = document["members"];
    ASSERT_EQ(members.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ArcFixture& row = rows[i];
      const nlohmann::json& member = members[i];
      SCOPED_TRACE(row.member);
      EXPECT_EQ(member["slot"], i + 1);
      EXPECT_EQ(member["name"], row.member);
      EXPECT_TRUE(member["records"].is_null());
      EXPECT_TRUE(member["pad"].is_null());
      EXPECT_EQ(member["bytes"], row.compressed);
      EXPECT_EQ(member["original_bytes"], row.original);
      EXPECT_EQ(member["method"], methodName(row.method));
      if (hasInner(row)) {
        EXPECT_EQ(member["inner_method"], row.innerMethod);
        EXPECT_EQ(member["decoded_name"], row.innerName);
        EXPECT_EQ(member["comment"], row.innerComment);
        EXPECT_EQ(member["decoded_bytes"], row.innerLength);
      } else {
        EXPECT_TRUE(member["inner_method"].is_null());
        EXPECT_EQ(member["decoded_name"], row.member);
        EXPECT_EQ(member["decoded_bytes"], row.original);
      }
      EXPECT_EQ(member["crc"], row.crcResult);
      EXPECT_EQ(member["crc_value"], std::stoul(row.crc, nullptr, 16));
      std::string date = row.date;
      date[10] = 'T';
      EXPECT_EQ(member["modified"], date);
      EXPECT_EQ(member["created"], date);
      EXPECT_TRUE(member["fault"].is_null());
    }
  }
}

// ARC 5.21q picks its methods itself: the archives must hold 2, 3, 4, 8
// and 9, and -x gives every input back, as nomarch gives each member (and
// unar each but the squeezed ones, which it fails).
TEST(CliArcFixtures, ArcsOwnArchivesExtractToTheirInputsAsThePeersExtractThem) {
  if (!installed(kArcProgram)) GTEST_SKIP() << kArcProgram << " is not installed (apt-get install arc)";
  const std::vector<ArcInput> files = arcToolInputs();
  std::set<std::string> methods;
  for (const auto& [command, archive] : {std::pair{"a", "CRUNCH.ARC"}, std::pair{"aq", "SQUASH.ARC"}}) {
    SCOPED_TRACE(archive);
    TempDir dir;
    archiveWithArc(dir, command, archive, files);
    RunResult run = zobrix({"-x", "-d", "out", archive}, dir);
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_EQ(run.err, "");
    RunResult listed = zobrix({"-l", "--json", archive}, dir);
    const nlohmann::json members = nlohmann::json::parse(bytesToString(listed.out))["members"];
    ASSERT_EQ(members.size(), files.size());
    for (std::size_t index = 0; index < members.size(); ++index) {
      const std::string name = members[index]["name"];
      const std::string method = members[index]["method"];
      methods.insert(method);
      SCOPED_TRACE(name + " " + method);
      const Bytes ours = dir.read("out/" + name);
      bool found = false;
      for (const ArcInput& file : files) {
        if (file.name != name) continue;
        found = true;
        EXPECT_TRUE(sameBytes(file.data, ours));
      }
      EXPECT_TRUE(found);
      for (const char* peer : {kNomarchProgram, kUnarProgram}) {
        if (!installed(peer) || (peer == std::string(kUnarProgram) && method == "squeezed")) continue;
        EXPECT_TRUE(sameBytes(extractWithPeer(peer, dir, archive, index, name), ours)) << peer;
      }
    }
  }
  EXPECT_EQ(methods, (std::set<std::string>{"stored", "packed", "squeezed", "crunched-8", "squashed"}));
}

}  // namespace
}  // namespace zobrix::testing
