/*
 * Runs a prepared archive through list, test and extract in a temporary folder and compares each
 * outcome with the case's expected values. checkArchiveWalk drives the runs through the given
 * callable, listedMembers reduces the JSON listing to strings, and filesBelow reads back what
 * extraction wrote. The runs share one folder, so the closing checks see what all three left
 * there.
 */
#include "support/archive_walk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zobrix::testing {

FilesByPath filesBelow(const TempDir& dir, const std::string& folder) {
  FilesByPath files;
  for (const std::string& path : dir.tree(folder))
    if (path.back() != '/' && path.back() != '@') files[path] = dir.read(folder + "/" + path);
  return files;
}

std::vector<std::string> listedMembers(const RunResult& run) {
  std::vector<std::string> listed;
  // The JSON parser throws on empty input, so a run that printed nothing counts as listing no
  // members.
  if (run.out.empty()) return listed;
  const nlohmann::json document = nlohmann::json::parse(bytesToString(run.out));
  for (const auto& member : document["members"])
    listed.push_back(member["name"].get<std::string>() + " " + member["method"].get<std::string>());
  return listed;
}

void checkArchiveWalk(const ArchiveWalkCase& c, const std::string& archiveName, const ZobrixRun& zobrix) {
  SCOPED_TRACE(c.label);
  TempDir dir;
  dir.write(archiveName, c.archive);
  RunResult listed = zobrix({"-l", "--json", archiveName}, dir);
  EXPECT_EQ(listed.exitStatus, c.listStatus) << listed;
  EXPECT_EQ(listedMembers(listed), c.listed);
  RunResult tested = zobrix({"-t", archiveName}, dir);
  EXPECT_EQ(tested.exitStatus, c.status) << tested;
  EXPECT_EQ(bytesToString(tested.out), c.testOut);
  EXPECT_EQ(tested.err, c.testErr);
  RunResult extracted = zobrix({"-x", "-d", "out", archiveName}, dir);
  // A negative extractStatus, the default, means -x must end with the same status as -t.
  EXPECT_EQ(extracted.exitStatus, c.extractStatus < 0 ? c.status : c.extractStatus) << extracted;
  EXPECT_EQ(extracted.err, c.extractErr);
  const FilesByPath written = filesBelow(dir, "out");
  EXPECT_EQ(written.size(), c.written.size()) << extracted;
  for (const auto& [name, bytes] : c.written) {
    // With equal sizes, finding each expected name proves that the two sets of names are the same.
    // The ASSERT returns from the function before at() could throw on a missing one.
    ASSERT_EQ(written.count(name), 1u) << name << "\n" << extracted;
    EXPECT_TRUE(sameBytes(bytes, written.at(name))) << name;
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{archiveName, "out"}));
  EXPECT_TRUE(sameBytes(c.archive, dir.read(archiveName)));
}

}  // namespace zobrix::testing
