// Folders as operands of -r, through the real executable: a tree of
// libraries, archives, packed files, files that are none, a FIFO and a
// link to a folder that would loop, walked in name order with one summary
// line; a file that cannot be read fails the run and the walk goes on;
// -x -r mirrors the tree; --json-lines tells every file passed over; and
// -j 1 and -j 8 print and write the same bytes (these tests also run under
// ThreadSanitizer).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using Files = std::map<std::string, Bytes>;

const Bytes kA = crlfText({"alpha"});
const Bytes kB = crlfText({"bravo"});
const Bytes kC = crlfText({"charlie", "a note"});

Bytes library() { return LbrWriter().member("A.TXT", kA).member("B.TXT", kB).build(); }

// Every file below `folder`, by its path there; links are not followed.
Files filesBelow(const std::string& folder, const std::string& prefix = "") {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) continue;
    if (entry.is_directory()) {
      for (auto& [below, bytes] : filesBelow(entry.path().string(), prefix + name + "/")) files[below] = bytes;
    } else if (entry.is_regular_file()) {
      files[prefix + name] = readFile(entry.path().string());
    }
  }
  return files;
}

// tree/: A.LBR, NOTE.TQT (a squeezed note), fifo, readme.txt, and sub/
// with PK.LQR (a squeezed library), X.ARK (an archive holding a library)
// and loop, a link back to tree/.
void writeTree(const TempDir& dir) {
  std::filesystem::create_directories(dir.file("tree/sub"));
  dir.write("tree/A.LBR", library());
  dir.write("tree/NOTE.TQT", squeeze(kC, "NOTE.TXT"));
  dir.write("tree/readme.txt", toBytes("not an archive\n"));
  ASSERT_EQ(mkfifo(dir.file("tree/fifo").c_str(), 0600), 0);
  dir.write("tree/sub/PK.LQR", squeeze(library(), "PK.LBR"));
  const Bytes inner = library();
  dir.write("tree/sub/X.ARK", ArcWriter().member("IN.LBR", 2, inner, inner).end().build());
  std::filesystem::create_directory_symlink("..", dir.file("tree/sub/loop"));
}

TEST(CliFolderWalk, ATreeIsWalkedInNameOrderWithOneSummary) {
  TempDir dir;
  writeTree(dir);
  const RunResult run = runZobrix({"-t", "-r", "tree"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err,
            "zobrix: tree/fifo: skipped: a FIFO (it could block)\n"
            "zobrix: tree/sub/loop: skipped: a symbolic link to a folder (not followed)\n");
  EXPECT_EQ(bytesToString(run.out),
            "tree/A.LBR:\n"
            "A.TXT        ok\n"
            "B.TXT        ok\n"
            "2 members tested: 2 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
            "\n"
            "tree/NOTE.TQT:\n"
            "NOTE.TQT     ok\n"
            "1 member tested: 1 good, 0 failed; a standalone file\n"
            "\n"
            "tree/sub/PK.LQR:\n"
            "PK.LQR       ok\n"
            "  PK.LQR/A.TXT        ok\n"
            "  PK.LQR/B.TXT        ok\n"
            "  2 members tested: 2 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
            "3 members tested: 3 good, 0 failed; a standalone file\n"
            "\n"
            "tree/sub/X.ARK:\n"
            "IN.LBR       ok\n"
            "  IN.LBR/A.TXT        ok\n"
            "  IN.LBR/B.TXT        ok\n"
            "  2 members tested: 2 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
            "3 members tested: 3 good, 0 failed; an ARC archive\n"
            "\n"
            "6 archives read, 9 members, 0 faults, 3 files passed over\n");

  // Without -r a folder is no archive.
  const RunResult flat = runZobrix({"-t", "tree"}, dir);
  EXPECT_EQ(flat.exitStatus, 2) << flat;
  EXPECT_EQ(flat.err, "zobrix: tree: not a regular file\n");
}

TEST(CliFolderWalk, ExtractionMirrorsTheTree) {
  TempDir dir;
  writeTree(dir);
  const RunResult run = runZobrix({"-x", "-r", "-q", "-d", "out", "tree"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.out, Bytes{});
  // A library or archive gets a folder of its own; a packed file is
  // unpacked in place, a packed library into a folder of its decoded name.
  const Bytes a = paddedToRecords(kA);
  const Bytes b = paddedToRecords(kB);
  EXPECT_EQ(filesBelow(dir.file("out")), (Files{{"A.LBR/A.TXT", a},
                                                {"A.LBR/B.TXT", b},
                                                {"NOTE.TXT", kC},
                                                {"sub/PK.LBR/A.TXT", a},
                                                {"sub/PK.LBR/B.TXT", b},
                                                {"sub/X.ARK/IN.LBR/A.TXT", a},
                                                {"sub/X.ARK/IN.LBR/B.TXT", b}}));

  // A target inside the tree is not walked: a second run reads the same archives.
  const RunResult inside = runZobrix({"-x", "-r", "-d", "tree/out", "tree"}, dir);
  EXPECT_EQ(inside.exitStatus, 0) << inside;
  EXPECT_EQ(filesBelow(dir.file("tree/out")), filesBelow(dir.file("out")));
  // Again over what it wrote: the target is one thing passed over, where
  // walked its seven files would be.
  const RunResult again = runZobrix({"-x", "-r", "-f", "-d", "tree/out", "tree"}, dir);
  EXPECT_EQ(again.exitStatus, 0) << again;
  const std::string out = bytesToString(again.out);
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "6 archives read, 9 members, 0 faults, 4 files passed over\n");
}

TEST(CliFolderWalk, AFileThatCannotBeReadFailsTheRunAndTheWalkGoesOn) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("tree"));
  dir.write("tree/A.LBR", library());
  dir.write("tree/B.LBR", library());
  ASSERT_EQ(chmod(dir.file("tree/A.LBR").c_str(), 0), 0);
  const std::optional<RunResult> run = runBoundByModes(zobrixExe(), {"-t", "-r", "-q", "tree"}, dir.path());
  if (!run) GTEST_SKIP() << "no way to run bound by file modes";
  EXPECT_EQ(run->exitStatus, 1) << *run;
  EXPECT_EQ(run->err, "zobrix: tree/A.LBR: Permission denied\n");
  const RunResult tested = runZobrix({"-t", "-r", "tree", "B.TXT"}, dir);
  EXPECT_EQ(tested.exitStatus, 0) << tested;
}

TEST(CliFolderWalk, JsonLinesTellEveryFilePassedOver) {
  TempDir dir;
  writeTree(dir);
  const RunResult run = runZobrix({"-l", "-r", "--json-lines", "tree"}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  std::vector<std::string> skipped;
  std::size_t members = 0;
  std::istringstream lines(bytesToString(run.out));
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json object = nlohmann::json::parse(line);
    if (object["type"] == "member") ++members;
    if (object["type"] == "skipped") skipped.push_back(object["archive"].get<std::string>() + ": " +
                                                        object["reason"].get<std::string>());
  }
  EXPECT_EQ(members, 9u);
  EXPECT_EQ(skipped, (std::vector<std::string>{"tree/fifo: a FIFO (it could block)",
                                               "tree/readme.txt: not a library or archive",
                                               "tree/sub/loop: a symbolic link to a folder (not followed)"}));
}

// ---------------------------------------------------------------------------
// -j: the same bytes on both streams, and the same files, as one job.

TEST(CliFolderWalkParallel, OneAndEightJobsPrintAndWriteTheSame) {
  TempDir dir;
  writeTree(dir);
  // More archives than jobs, of uneven sizes, with a member that fails and
  // names that clash once unpacked (two packed files that both decode to
  // NOTE.TXT), so that the order of NAME_1 shows.
  std::filesystem::create_directories(dir.file("tree/many"));
  for (int i = 0; i < 24; ++i) {
    LbrWriter writer;
    for (int m = 0; m <= i % 5; ++m) writer.member("M" + std::to_string(m) + ".TXT", numberedLines(50 * (i + m)));
    dir.write("tree/many/L" + std::to_string(100 + i) + ".LBR", writer.build());
    dir.write("tree/many/N" + std::to_string(100 + i) + ".TQT", squeeze(numberedLines(i + 1), "NOTE.TXT"));
  }
  Bytes bad = library();
  bad[kLbrRecordSize] ^= 1;
  dir.write("tree/many/BAD.LBR", bad);
  const std::vector<std::vector<std::string>> commands = {
      {"-l", "-r", "tree"},           {"-l", "-r", "-v", "--json", "tree"}, {"-t", "-r", "tree"},
      {"-t", "-r", "--json-lines", "tree"}, {"-p", "-r", "tree"},           {"-t", "-r", "tree/many/*.LBR"},
  };
  for (const auto& command : commands) {
    std::vector<std::string> one = command, eight = command;
    one.insert(one.begin() + 1, "-j1");
    eight.insert(eight.begin() + 1, "-j8");
    const RunResult a = runZobrix(one, dir);
    const RunResult b = runZobrix(eight, dir);
    EXPECT_EQ(a.exitStatus, b.exitStatus) << command.front();
    EXPECT_EQ(a.out, b.out) << command.front();
    EXPECT_EQ(a.err, b.err) << command.front();
  }
  const RunResult a = runZobrix({"-x", "-r", "-j1", "-d", "one", "tree"}, dir);
  const RunResult b = runZobrix({"-x", "-r", "-j8", "-d", "eight", "tree"}, dir);
  EXPECT_EQ(a.exitStatus, 1) << a;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  const Files written = filesBelow(dir.file("one"));
  EXPECT_EQ(written, filesBelow(dir.file("eight")));
  EXPECT_EQ(written.at("many/NOTE_23.TXT"), numberedLines(24));
}

}  // namespace
}  // namespace zobrix::testing
