// Libraries made by other people's tools: every member copied with Q, and
// every squeezed member unsqueezed with E, must give the bytes that
// MANIFEST.tsv lists (size and SHA-256), under the names it lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/process_runner.h"
#include "support/sha256.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

// Checks the SHA-256 helper on known vectors, then extracts real libraries and compares the
// results with the manifest. The fixture loads the manifest rows before each test, and both
// extraction tests pass one key, Q or E, to a shared helper for each library. That helper turns
// the rows into a single string of keystrokes, runs the program once in a scratch folder and
// compares the files left there.
TEST(RealLibraryMembersSha256, GivesTheKnownDigests) {
  EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex(toBytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length, so
  // padding spills into a second block.
  EXPECT_EQ(sha256Hex(toBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256Hex(Bytes(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

struct ManifestRow {
  std::string library;
  int slot = 0;
  std::string member;
  std::string key;
  std::string output;
  std::size_t bytes = 0;
  std::string sha256;
};

std::vector<ManifestRow> readManifest(const std::string& path) {
  std::ifstream in(path);
  std::vector<ManifestRow> rows;
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    // A trailing tab adds no empty last field, so a row without its digest splits into 6 fields
    // and is reported below.
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() != 7) {
      ADD_FAILURE() << "manifest line with " << fields.size() << " fields: " << line;
      continue;
    }
    rows.push_back({fields[0], std::stoi(fields[1]), fields[2], fields[3], fields[4],
                    static_cast<std::size_t>(std::stoul(fields[5])), fields[6]});
  }
  return rows;
}

class RealLibraryMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    manifest_ = sharedFixture("real/MANIFEST.tsv");
    if (manifest_.empty()) GTEST_SKIP() << "the real libraries are not here";
    rows_ = readManifest(manifest_);
    // A manifest holding only its heading fails here; otherwise the loops over libraries would
    // pass without checking anything.
    ASSERT_FALSE(rows_.empty());
  }

  // The active members of a library, by slot: the manifest lists every one.
  std::map<int, std::vector<const ManifestRow*>> members(const std::string& library) const {
    // The pointers refer to elements of rows_, which must not change while the map is in use. The
    // map's ascending slot order is the order in which keys are typed.
    std::map<int, std::vector<const ManifestRow*>> bySlot;
    for (const ManifestRow& row : rows_) {
      if (row.library == library) bySlot[row.slot].push_back(&row);
    }
    return bySlot;
  }

  std::set<std::string> libraries() const {
    std::set<std::string> names;
    for (const ManifestRow& row : rows_) names.insert(row.library);
    return names;
  }

  // One run over the library with a key (and RETURN for the destination)
  // at every member; checks every file the listed rows of that key name.
  void extractAll(const std::string& library, const std::string& key) {
    SCOPED_TRACE(library + " with " + key);
    const std::string path = sharedFixture("real/" + library);
    // A failed assertion leaves only this helper, so the caller's loop still tries the remaining
    // libraries.
    ASSERT_FALSE(path.empty()) << library << " is listed but missing";

    std::string keys;
    std::vector<const ManifestRow*> expected;
    // Each listed slot must consume exactly one answer, or later keys would reach the wrong
    // member. With slots 1 to 3 and E listed only for slot 2, the keys are a space, "E\r" and a
    // space.
    for (const auto& [slot, rows] : members(library)) {
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const ManifestRow* r) { return r->key == key; });
      if (row == rows.end()) {
        keys += ' ';  // skips the member
        continue;
      }
      keys += key + "\r";
      expected.push_back(*row);
    }
    if (expected.empty()) return;

    TempDir dir;
    const RunResult r = runProgram(zobrixExe(), {path}, toBytes(keys), dir.path(), {{"ZOBRIX_DRIVE_A", ""}});
    ASSERT_TRUE(r.exitedNormally() && r.exitStatus == 0) << r;
    const std::string out = bytesToString(r.out);
    std::size_t done = 0;
    for (std::size_t at = out.find(kDone); at != std::string::npos; at = out.find(kDone, at + 1)) ++done;
    EXPECT_EQ(done, expected.size()) << r;

    std::vector<std::string> names;
    for (const ManifestRow* row : expected) {
      names.push_back(row->output);
      if (!dir.exists(row->output)) {
        ADD_FAILURE() << "slot " << row->slot << " " << row->member << ": no file " << row->output;
        continue;
      }
      const Bytes file = dir.read(row->output);
      EXPECT_EQ(file.size(), row->bytes) << "slot " << row->slot << " " << row->member << " -> " << row->output;
      EXPECT_EQ(sha256Hex(file), row->sha256) << "slot " << row->slot << " " << row->member << " -> " << row->output;
    }
    // Comparing whole lists also catches files nobody listed. Names are not deduplicated, so the
    // rows chosen for one run need distinct outputs.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.entries(), names);
  }

  std::string manifest_;
  std::vector<ManifestRow> rows_;
};

TEST_F(RealLibraryMembers, QuickExtractOfEveryMemberGivesTheListedBytes) {
  for (const std::string& library : libraries()) extractAll(library, "Q");
}

TEST_F(RealLibraryMembers, ExtractOfEverySqueezedMemberGivesTheListedBytesUnderTheStoredName) {
  std::size_t squeezed = 0;
  for (const ManifestRow& row : rows_) squeezed += row.key == "E" ? 1 : 0;
  // Without this check, a manifest with no E rows would pass, since extractAll returns early when
  // nothing is expected.
  ASSERT_GT(squeezed, 0u) << "the manifest lists no squeezed member";
  for (const std::string& library : libraries()) extractAll(library, "E");
}

}  // namespace
}  // namespace zobrix::testing
