// The command line for scripts on the shared real libraries and compressed
// files: -x gives every file of the manifests (name, length, SHA-256) and
// nothing else, -t gives each member's result, -l --json describes each
// member as the manifests do, and extracted files carry the entry's date.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/codec_fixtures.h"
#include "support/process_runner.h"
#include "support/sha256.h"

namespace zobrix::testing {
namespace {

// The file -x writes for a row: the last component of the decoded name.
std::string writtenName(const DecodedFixture& row) {
  // A stored row is written under its member name; for the other methods the decoded name in
  // row.name is used.
  std::string name = row.method == "stored" ? row.member : row.name;
  // Cuts at the last slash, backslash or colon, so ZEX/GUIDE.DOC becomes GUIDE.DOC; a name without
  // one of them is kept whole.
  std::size_t slash = name.find_last_of("/\\:");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The checksum column is text, so a substring is looked for. These rows must leave no file under
// -x and must give ends-early under -t.
bool endsEarly(const DecodedFixture& row) { return row.checksum.find("ends") != std::string::npos; }

std::string expectedResult(const DecodedFixture& row) {
  if (endsEarly(row)) return "ends-early";
  if (row.checksum.find("twice") != std::string::npos) return "ok-checksum-variant";
  return "ok";
}

// The rows of one file (a library, or a standalone file), in order.
std::map<std::string, std::vector<DecodedFixture>> rowsByFile() {
  // Rows are appended in manifest order within a path. The -t and -l tests depend on that, as they
  // pair rows with printed members by position.
  std::map<std::string, std::vector<DecodedFixture>> files;
  for (const DecodedFixture& row : decodedFixtures()) files[row.path].push_back(row);
  return files;
}

TEST(CliFixtures, ExtractGivesEveryManifestFileAndNothingElse) {
  auto files = rowsByFile();
  if (files.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (const auto& [path, rows] : files) {
    SCOPED_TRACE(path);
    // A new folder for each path, so out/ holds one library's files and the set comparison below
    // can be exact.
    TempDir dir;
    RunResult run = runZobrix({"-x", "-d", "out", path}, dir);
    ASSERT_TRUE(run.exitedNormally()) << run;
    std::set<std::string> expected;
    bool failing = false;
    for (const DecodedFixture& row : rows) {
      // The name is left out of expected, so a partial file left behind by -x would fail the
      // comparison of the folder's entries.
      if (endsEarly(row)) {
        failing = true;
        continue;
      }
      std::string name = writtenName(row);
      expected.insert(name);
      ASSERT_TRUE(dir.exists("out/" + name)) << row.origin << " as " << name << "\n" << run;
      Bytes written = dir.read("out/" + name);
      EXPECT_EQ(written.size(), row.bytes) << row.origin;
      EXPECT_EQ(sha256Hex(written), row.sha256) << row.origin;
    }
    // The checks above find missing or wrong files; this one finds surplus ones. Both sides are
    // sets, so the order of the folder does not matter.
    std::vector<std::string> entries = dir.entries("out");
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected) << run;
    EXPECT_EQ(run.exitStatus, failing ? 1 : 0) << run;
  }
}

TEST(CliFixtures, TestGivesEachMembersResult) {
  auto files = rowsByFile();
  if (files.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (const auto& [path, rows] : files) {
    SCOPED_TRACE(path);
    TempDir dir;
    RunResult run = runZobrix({"-t", path}, dir);
    ASSERT_TRUE(run.exitedNormally()) << run;
    std::istringstream lines(bytesToString(run.out));
    std::string line;
    bool failing = false;
    for (const DecodedFixture& row : rows) {
      ASSERT_TRUE(std::getline(lines, line)) << run;
      std::istringstream fields(line);
      std::string name, result;
      fields >> name >> result;
      EXPECT_EQ(result, expectedResult(row)) << row.origin << "\n" << run;
      // Taken from what the program printed, so the exit status is checked against its own report;
      // the line above ties that report to the manifest.
      failing |= result != "ok" && result != "ok-checksum-variant";
    }
    // The summary has to come straight after the last member; a surplus member line would be read
    // here and fail the search for the count.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_NE(line.find(std::to_string(rows.size()) + (rows.size() == 1 ? " member tested" : " members tested")),
              std::string::npos)
        << line;
    EXPECT_EQ(run.exitStatus, failing ? 1 : 0) << run;
  }
}

TEST(CliFixtures, ListJsonDescribesEachMemberAsTheManifestsDo) {
  auto files = rowsByFile();
  if (files.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (const auto& [path, rows] : files) {
    SCOPED_TRACE(path);
    TempDir dir;
    RunResult run = runZobrix({"-l", "--json", path}, dir);
    // SHORTREC.LBR ends one byte inside its only member: listed, and a fault.
    const bool cutShort = path.find("SHORTREC.LBR") != std::string::npos;
    ASSERT_EQ(run.exitStatus, cutShort ? 1 : 0) << run;
    nlohmann::json document = nlohmann::json::parse(bytesToString(run.out));
    EXPECT_EQ(document["library"], path);
    const nlohmann::json& members = document["members"];
    ASSERT_EQ(members.size(), rows.size());
    // front() is valid, since rowsByFile makes a path's entry only when it has a row to put there.
    // For a standalone file slots must be null, and the name, slot and size checks are skipped.
    bool standalone = rows.front().member.empty();
    EXPECT_EQ(document["slots"].is_null(), standalone);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const DecodedFixture& row = rows[i];
      const nlohmann::json& member = members[i];
      SCOPED_TRACE(row.origin);
      EXPECT_EQ(member["method"], row.method);
      // Here the decoded name keeps its path, unlike the file name that writtenName gives.
      EXPECT_EQ(member["decoded_name"], row.method == "stored" ? row.member : row.name);
      EXPECT_EQ(member["comment"], row.comment);
      if (!standalone) {
        EXPECT_EQ(member["name"], row.member);
        if (row.slot != 0) {
          EXPECT_EQ(member["slot"], row.slot);
        }
        // Records are 128 bytes and pad is what the member leaves unused of them: 13 records with
        // pad 0 give 13 * 128 - 0 = 1664.
        EXPECT_EQ(member["bytes"].get<std::uint64_t>(),
                  member["records"].get<std::uint64_t>() * 128 - member["pad"].get<std::uint64_t>());
      }
      const std::string crc = member["crc"];
      EXPECT_TRUE(crc == "ok" || crc == "none") << crc;
    }
  }
}

TEST(CliFixtures, VerboseListingColumns) {
  std::string library = sharedFixture("real/DOCFILES.LBR");
  if (library.empty()) GTEST_SKIP() << "shared fixtures absent";
  TempDir dir;
  // The pattern narrows the rows and the member count to one, but the summary still tells the
  // slots of the whole library. The ratio is stored over decoded size: 1664 / 2560 = 65%.
  RunResult run = runZobrix({"-l", "-v", library, "RCPCLED.*"}, dir);
  EXPECT_EQ(bytesToString(run.out),
            " Slot  Index Records Pad  CRC Name             Bytes   Decoded Ratio  Method      Decoded name   Date"
            "                 Comment\n"
            "    2     60      13   0 3A3D RCPCLED.DZC       1664      2560   65%  crunched-2  RCPCLED.DOC    "
            "1989-10-07 13:22:00  GUIDE TO CLED\n"
            "1 member, 1664 bytes (2560 decoded, 65%); 8 slots, 3 free; directory CRC ok\n");
}

// Z3TCAP.LBR's members record 1991-11-17, midnight, as their last change.
TEST(CliFixtures, ExtractedFilesCarryTheEntrysDateAsLocalTime) {
  std::string library = sharedFixture("real/Z3TCAP.LBR");
  if (library.empty()) GTEST_SKIP() << "shared fixtures absent";
  TempDir dir;
  // The zone is fixed for the program, because the entry's date has none and the expected time
  // stamp depends on it.
  RunResult run = runProgram(zobrixExe(), {"-x", library, "ADM3A.Z3T"}, {}, dir.path(), {{"TZ", "America/New_York"}});
  ASSERT_EQ(run.exitStatus, 0) << run;
  struct stat status {};
  ASSERT_EQ(stat(dir.file("ADM3A.Z3T").c_str(), &status), 0);
  // 1991-11-17 00:00 in New York (EST, UTC-5) is 05:00 UTC.
  EXPECT_EQ(status.st_mtime, 690354000);

  // No zone is passed this time: the JSON gives the recorded date and time without an offset.
  RunResult listed = runZobrix({"-l", "--json", library, "ADM3A.Z3T"}, dir);
  nlohmann::json member = nlohmann::json::parse(bytesToString(listed.out))["members"][0];
  EXPECT_EQ(member["modified"], "1991-11-17T00:00:00");
}

}  // namespace
}  // namespace zobrix::testing
