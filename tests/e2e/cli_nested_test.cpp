// -r through the real executable on nested archives the tests build: a
// library in an ARC archive (ours, and one Debian's arc made), an ARC
// archive and a packed library in a library (ours, and one -u made), a
// packed library named on the command line, three levels of mixed formats,
// damage at an inner level; every mode through two levels against the same
// work done by hand; patterns on the last name and on the chain; the
// limits (--depth, members laid over each other); and --json-lines, whose
// digests are those of the files -x writes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/arc_tools.h"
#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/sha256.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using Names = std::vector<std::string>;
using Files = std::map<std::string, Bytes>;

const Bytes kA = crlfText({"alpha"});
const Bytes kB = crlfText({"bravo", "the inner document"});
const Bytes kC = crlfText({"charlie"});
const Bytes kD = crlfText({"delta"});
// As a library's member gives them back: to the end of their last record.
const Bytes kA128 = paddedToRecords(kA);
const Bytes kB128 = paddedToRecords(kB);
const Bytes kD128 = paddedToRecords(kD);

// IN.LBR: A.TXT and B.DOC.
Bytes innerLibrary() { return LbrWriter().member("A.TXT", kA).member("B.DOC", kB).build(); }

// X.ARK: IN.LBR (stored) and C.TXT.
Bytes arcHoldingTheLibrary() {
  const Bytes inner = innerLibrary();
  return ArcWriter().member("IN.LBR", 2, inner, inner).member("C.TXT", 2, kC, kC).end().build();
}

// S.LBR: X.ARK, IN.LQR (the inner library squeezed) and D.TXT.
Bytes outerLibrary() {
  return LbrWriter()
      .member("X.ARK", arcHoldingTheLibrary())
      .member("IN.LQR", squeeze(innerLibrary(), "IN.LBR"))
      .member("D.TXT", kD)
      .build();
}

// Every file below `folder`, by its path there.
Files filesBelow(const TempDir& dir, const std::string& folder, const std::string& prefix = "") {
  Files files;
  for (const std::string& name : dir.entries(folder)) {
    const std::string path = folder + "/" + name;
    struct stat status {};
    if (lstat(dir.file(path).c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      for (auto& [below, bytes] : filesBelow(dir, path, prefix + name + "/")) files[below] = bytes;
    } else {
      files[prefix + name] = dir.read(path);
    }
  }
  return files;
}

std::vector<nlohmann::json> jsonLines(const RunResult& run) {
  std::vector<nlohmann::json> lines;
  std::istringstream text(bytesToString(run.out));
  for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class CliNested : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("S.LBR", outerLibrary()); }

  RunResult zobrix(const std::vector<std::string>& arguments) { return runZobrix(arguments, dir_); }

  TempDir dir_;
};

// ---------------------------------------------------------------------------
// Each mode in the places of the members that hold archives, depth first.

TEST_F(CliNested, ListingGivesEachNestedArchiveItsOwnTableInItsPlace) {
  const RunResult run = zobrix({"-l", "-r", "S.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(bytesToString(run.out),
            "Name             Bytes  Method      Decoded name   Date\n"
            "X.ARK              512  stored      X.ARK          -\n"
            "  Name                   Bytes  Original  Method      Inner       Decoded name   Date\n"
            "  X.ARK/IN.LBR             384       384  stored      -           IN.LBR         1988-05-18 15:07:26\n"
            "    Name                          Bytes  Method      Decoded name   Date\n"
            "    X.ARK/IN.LBR/A.TXT              128  stored      A.TXT          -\n"
            "    X.ARK/IN.LBR/B.DOC              128  stored      B.DOC          -\n"
            "    2 members, 256 bytes; 4 slots, 1 free; directory CRC ok\n"
            "  X.ARK/C.TXT                9         9  stored      -           C.TXT          1988-05-18 15:07:26\n"
            "  2 members, 393 bytes, 393 original; an ARC archive\n"
            "IN.LQR             256  squeezed    IN.LBR         -\n"
            "  Name                    Bytes  Method      Decoded name   Date\n"
            "  IN.LQR/A.TXT              128  stored      A.TXT          -\n"
            "  IN.LQR/B.DOC              128  stored      B.DOC          -\n"
            "  2 members, 256 bytes; 4 slots, 1 free; directory CRC ok\n"
            "D.TXT              128  stored      D.TXT          -\n"
            "3 members, 896 bytes; 4 slots, 0 free; directory CRC ok\n");
}

TEST_F(CliNested, TestingSumsEachLevelAndTheLevelsBelowIt) {
  const RunResult run = zobrix({"-t", "-r", "S.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(bytesToString(run.out),
            "X.ARK        ok\n"
            "  X.ARK/IN.LBR       ok\n"
            "    X.ARK/IN.LBR/A.TXT        ok\n"
            "    X.ARK/IN.LBR/B.DOC        ok\n"
            "    2 members tested: 2 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
            "  X.ARK/C.TXT        ok\n"
            "  4 members tested: 4 good, 0 failed; an ARC archive\n"
            "IN.LQR       ok\n"
            "  IN.LQR/A.TXT        ok\n"
            "  IN.LQR/B.DOC        ok\n"
            "  2 members tested: 2 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
            "D.TXT        ok\n"
            "9 members tested: 9 good, 0 failed; 4 slots, 0 free; directory CRC ok\n");
}

TEST_F(CliNested, ExtractingWritesANestedArchivesMembersInAFolderOfItsName) {
  const RunResult run = zobrix({"-x", "-r", "-d", "out", "S.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(bytesToString(run.out),
            "X.ARK/IN.LBR/A.TXT                128  stored\n"
            "X.ARK/IN.LBR/B.DOC                128  stored\n"
            "X.ARK/C.TXT                  9  stored\n"
            "IN.LBR/A.TXT                128  stored\n"
            "IN.LBR/B.DOC                128  stored\n"
            "D.TXT                128  stored\n"
            "6 members: 6 written, 0 skipped, 0 failed\n");
  // The archive members themselves are not written; a packed library's
  // folder is named as its decoded file would have been.
  EXPECT_EQ(filesBelow(dir_, "out"), (Files{{"D.TXT", kD128},
                                            {"IN.LBR/A.TXT", kA128},
                                            {"IN.LBR/B.DOC", kB128},
                                            {"X.ARK/C.TXT", kC},
                                            {"X.ARK/IN.LBR/A.TXT", kA128},
                                            {"X.ARK/IN.LBR/B.DOC", kB128}}));
}

TEST_F(CliNested, PipingGivesEveryMembersBytesInTheSameOrder) {
  const RunResult run = zobrix({"-p", "-r", "S.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, concat({kA128, kB128, kC, kA128, kB128, kD128}));
}

// ---------------------------------------------------------------------------
// The same work done by hand: -x of the outer, then each mode on the inner
// file it wrote, gives the nested members' bytes, names, dates and verdicts.

TEST_F(CliNested, EveryModeThroughTwoLevelsMatchesTheWorkDoneByHand) {
  // An ARC archive of a plain file and a squeezed one, in a library.
  const Bytes packed = squeeze(kB, "B.DOC");
  const Bytes arc = ArcWriter().member("C.TXT", 2, kC, kC).member("B.DQC", 2, packed, packed).end().build();
  dir_.write("T.LBR", LbrWriter().member("X.ARK", arc).member("D.TXT", kD).build());
  ASSERT_EQ(zobrix({"-x", "-d", "hand", "T.LBR"}).exitStatus, 0);
  ASSERT_EQ(zobrix({"-x", "-d", "hand/inner", "hand/X.ARK"}).exitStatus, 0);
  ASSERT_EQ(zobrix({"-x", "-r", "-d", "nested", "T.LBR"}).exitStatus, 0);
  Files byHand = filesBelow(dir_, "hand/inner");
  EXPECT_EQ(filesBelow(dir_, "nested/X.ARK"), byHand);
  for (const auto& [name, bytes] : byHand) {
    struct stat hand {}, nested {};
    ASSERT_EQ(stat(dir_.file("hand/inner/" + name).c_str(), &hand), 0);
    ASSERT_EQ(stat(dir_.file("nested/X.ARK/" + name).c_str(), &nested), 0);
    EXPECT_EQ(hand.st_mtime, nested.st_mtime) << name;
  }

  // -t and -l --json: each inner member's verdict and fields, as the inner archive gives them.
  const RunResult testedByHand = zobrix({"-t", "--json", "hand/X.ARK"});
  const RunResult testedNested = zobrix({"-t", "--json", "-r", "T.LBR"});
  const RunResult listedByHand = zobrix({"-l", "-v", "--json", "hand/X.ARK"});
  const RunResult listedNested = zobrix({"-l", "-v", "--json", "-r", "T.LBR"});
  for (const auto& [byHandRun, nestedRun] : {std::pair{&testedByHand, &testedNested}, std::pair{&listedByHand, &listedNested}}) {
    const nlohmann::json hand = nlohmann::json::parse(bytesToString(byHandRun->out));
    const nlohmann::json nested = nlohmann::json::parse(bytesToString(nestedRun->out));
    std::vector<nlohmann::json> inner;
    for (nlohmann::json member : nested["members"]) {
      if (member["path"].size() != 2 || member["path"][0] != "X.ARK") continue;
      EXPECT_EQ(member["formats"], (nlohmann::json{"lbr", "arc"}));
      for (const char* key : {"path", "decoded_path", "formats"}) member.erase(key);
      inner.push_back(member);
    }
    EXPECT_EQ(nlohmann::json(inner), hand["members"]);
  }

  // -p: the outer's stored member in its place holds the inner's bytes.
  const RunResult printedByHand = zobrix({"-p", "hand/X.ARK"});
  EXPECT_EQ(zobrix({"-p", "-r", "T.LBR"}).out, concat({printedByHand.out, kD128}));
}

// ---------------------------------------------------------------------------
// Archives made by other programs: a library in an ARC archive made by
// Debian's arc, and an ARC archive and a packed library in a library made
// by -u.

TEST_F(CliNested, ALibraryInsideAnArchiveThatArcMade) {
  if (!installed(kArcProgram)) GTEST_SKIP() << "arc is not installed";
  const Bytes inner = LbrWriter().member("A.TXT", kA).member("NUMBERS.TXT", numberedLines(400)).build();
  archiveWithArc(dir_, "a", "MADE.ARC", {{"INNER.LBR", inner}, {"C.TXT", kC}});
  const RunResult run = zobrix({"-x", "-r", "-d", "out", "MADE.ARC"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(filesBelow(dir_, "out"),
            (Files{{"C.TXT", kC}, {"INNER.LBR/A.TXT", kA128}, {"INNER.LBR/NUMBERS.TXT", paddedToRecords(numberedLines(400))}}));
  const RunResult tested = zobrix({"-t", "-r", "MADE.ARC", "INNER.LBR/*"});
  EXPECT_EQ(tested.exitStatus, 0) << tested;
  EXPECT_EQ(bytesToString(tested.out),
            "  INNER.LBR/A.TXT        ok\n"
            "  INNER.LBR/NUMBERS.TXT  ok\n"
            "  2 members tested: 2 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
            "2 members tested: 2 good, 0 failed; an ARC archive\n");
}

TEST_F(CliNested, AnArchiveAndAPackedLibraryInsideALibraryThatUpdateMade) {
  dir_.write("X.ARK", arcHoldingTheLibrary());
  dir_.write("IN.LBR", innerLibrary());
  dir_.write("D.TXT", kD);
  ASSERT_EQ(zobrix({"-u", "-q", "PACKED.LBR", "IN.LBR"}).exitStatus, 0);
  ASSERT_EQ(zobrix({"-u", "-q", "-z", "squeeze", "MADE.LBR", "X.ARK", "PACKED.LBR", "D.TXT"}).exitStatus, 0);
  const RunResult run = zobrix({"-x", "-r", "-d", "out", "MADE.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  // -u keeps a file's size in its pad count; the library the test wrote has none.
  EXPECT_EQ(filesBelow(dir_, "out"), (Files{{"D.TXT", kD},
                                            {"PACKED.LBR/IN.LBR/A.TXT", kA128},
                                            {"PACKED.LBR/IN.LBR/B.DOC", kB128},
                                            {"X.ARK/C.TXT", kC},
                                            {"X.ARK/IN.LBR/A.TXT", kA128},
                                            {"X.ARK/IN.LBR/B.DOC", kB128}}));
}

// A packed library named on the command line is one level like any other;
// under -n it stays the packed file it is.
TEST_F(CliNested, APackedLibraryAtTheTop) {
  dir_.write("IN.LQR", squeeze(innerLibrary(), "IN.LBR"));
  RunResult run = zobrix({"-x", "-r", "-d", "out", "IN.LQR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(filesBelow(dir_, "out"), (Files{{"IN.LBR/A.TXT", kA128}, {"IN.LBR/B.DOC", kB128}}));

  run = zobrix({"-x", "-r", "-n", "-d", "stored", "IN.LQR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(filesBelow(dir_, "stored"), (Files{{"IN.LQR", squeeze(innerLibrary(), "IN.LBR")}}));

  // In a library under -n: the ARC archive's stored bytes are an archive,
  // the packed library's are only a packed file.
  run = zobrix({"-x", "-r", "-n", "-d", "outer", "S.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(filesBelow(dir_, "outer"), (Files{{"D.TXT", kD128},
                                              {"IN.LQR", paddedToRecords(squeeze(innerLibrary(), "IN.LBR"))},
                                              {"X.ARK/C.TXT", kC},
                                              {"X.ARK/IN.LBR/A.TXT", kA128},
                                              {"X.ARK/IN.LBR/B.DOC", kB128}}));
}

TEST_F(CliNested, ThreeLevelsOfMixedFormats) {
  // A library holding an ARC archive holding a squeezed library.
  const Bytes packed = squeeze(innerLibrary(), "IN.LBR");
  const Bytes arc = ArcWriter().member("IN.LQR", 2, packed, packed).end().build();
  dir_.write("TOP.LBR", LbrWriter().member("MID.ARK", arc).build());
  const RunResult run = zobrix({"-t", "-r", "TOP.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(bytesToString(run.out),
            "MID.ARK      ok\n"
            "  MID.ARK/IN.LQR       ok\n"
            "    MID.ARK/IN.LQR/A.TXT        ok\n"
            "    MID.ARK/IN.LQR/B.DOC        ok\n"
            "    2 members tested: 2 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
            "  3 members tested: 3 good, 0 failed; an ARC archive\n"
            "4 members tested: 4 good, 0 failed; 4 slots, 2 free; directory CRC ok\n");
  const RunResult lines = zobrix({"-l", "-r", "--json-lines", "TOP.LBR", "B.DOC"});
  ASSERT_EQ(lines.exitStatus, 0) << lines;
  const nlohmann::json member = jsonLines(lines).front();
  EXPECT_EQ(member["path"], (nlohmann::json{"MID.ARK", "IN.LQR", "B.DOC"}));
  EXPECT_EQ(member["decoded_path"], (nlohmann::json{"MID.ARK", "IN.LBR", "B.DOC"}));
  EXPECT_EQ(member["formats"], (nlohmann::json{"lbr", "arc", "lbr"}));
}

// Damage inside a nested archive is told with its chain; the other members
// are extracted all the same.
TEST_F(CliNested, DamageAtAnInnerLevelIsToldWithItsChain) {
  Bytes inner = innerLibrary();
  inner[2 * kLbrRecordSize] ^= 0x20;  // B.DOC's first byte: its CRC no longer matches
  dir_.write("BAD.LBR", LbrWriter().member("IN.LBR", inner).member("D.TXT", kD).build());
  const RunResult run = zobrix({"-x", "-r", "-d", "out", "BAD.LBR"});
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err,
            "zobrix: BAD.LBR: IN.LBR/B.DOC: crc-bad: its CRC does not agree with its records; its data decodes "
            "cleanly; no file written (-k keeps what was decoded)\n");
  EXPECT_EQ(filesBelow(dir_, "out"), (Files{{"D.TXT", kD128}, {"IN.LBR/A.TXT", kA128}}));
}

// ---------------------------------------------------------------------------
// Patterns: the last name of a chain, the whole chain when they hold "/";
// one that matches a nested archive selects all of its members.

struct PatternCase {
  std::vector<std::string> patterns;
  std::string tested;  // what -t -r prints
};

TEST_F(CliNested, PatternsMatchTheLastNameOrTheWholeChain) {
  const PatternCase cases[] = {
      {{"B.DOC"},
       "    X.ARK/IN.LBR/B.DOC        ok\n"
       "    1 member tested: 1 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
       "  1 member tested: 1 good, 0 failed; an ARC archive\n"
       "  IN.LQR/B.DOC        ok\n"
       "  1 member tested: 1 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
       "2 members tested: 2 good, 0 failed; 4 slots, 0 free; directory CRC ok\n"},
      {{"IN.LQR/*"},
       "  IN.LQR/A.TXT        ok\n"
       "  IN.LQR/B.DOC        ok\n"
       "  2 members tested: 2 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
       "2 members tested: 2 good, 0 failed; 4 slots, 0 free; directory CRC ok\n"},
      // The decoded names make a chain too; "*" stays within one name.
      {{"IN.LBR/A.*", "*/C.TXT"},
       "  X.ARK/C.TXT        ok\n"
       "  1 member tested: 1 good, 0 failed; an ARC archive\n"
       "  IN.LQR/A.TXT        ok\n"
       "  1 member tested: 1 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
       "2 members tested: 2 good, 0 failed; 4 slots, 0 free; directory CRC ok\n"},
      {{"x.ark"},
       "X.ARK        ok\n"
       "  X.ARK/IN.LBR       ok\n"
       "    X.ARK/IN.LBR/A.TXT        ok\n"
       "    X.ARK/IN.LBR/B.DOC        ok\n"
       "    2 members tested: 2 good, 0 failed; 4 slots, 1 free; directory CRC ok\n"
       "  X.ARK/C.TXT        ok\n"
       "  4 members tested: 4 good, 0 failed; an ARC archive\n"
       "5 members tested: 5 good, 0 failed; 4 slots, 0 free; directory CRC ok\n"},
  };
  for (const PatternCase& pattern : cases) {
    std::vector<std::string> arguments = {"-t", "-r", "S.LBR"};
    arguments.insert(arguments.end(), pattern.patterns.begin(), pattern.patterns.end());
    const RunResult run = zobrix(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run;
    EXPECT_EQ(bytesToString(run.out), pattern.tested) << pattern.patterns.front();
  }
  const RunResult none = zobrix({"-t", "-r", "S.LBR", "X.ARK/NONE"});
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_EQ(none.err, "zobrix: S.LBR: X.ARK/NONE: no member matches\n");
}

// ---------------------------------------------------------------------------
// -x's rules at every level: a second archive of the same name gets a
// folder of its own, and a file in the way of a folder is not replaced.

TEST_F(CliNested, NoNestedArchiveReplacesWhatThisRunWrote) {
  const Bytes inner = innerLibrary();
  dir_.write("TWICE.LBR", LbrWriter().member("IN.LBR", inner).member("IN.LQR", squeeze(inner, "IN.LBR")).build());
  RunResult run = zobrix({"-x", "-r", "-d", "out", "TWICE.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(filesBelow(dir_, "out"), (Files{{"IN.LBR/A.TXT", kA128},
                                            {"IN.LBR/B.DOC", kB128},
                                            {"IN_1.LBR/A.TXT", kA128},
                                            {"IN_1.LBR/B.DOC", kB128}}));

  std::filesystem::create_directory(dir_.file("busy"));
  dir_.write("busy/IN.LBR", kD);
  // The first archive's folder is taken by a file from before the run: its
  // members are refused, and the second archive still gets a name of its own.
  run = zobrix({"-x", "-r", "-d", "busy", "TWICE.LBR"});
  EXPECT_EQ(run.exitStatus, 1) << run;
  EXPECT_EQ(run.err,
            "zobrix: TWICE.LBR: IN.LBR/A.TXT: not extracted: IN.LBR is not a folder\n"
            "zobrix: TWICE.LBR: IN.LBR/B.DOC: not extracted: IN.LBR is not a folder\n");
  EXPECT_EQ(filesBelow(dir_, "busy"), (Files{{"IN.LBR", kD}, {"IN_1.LBR/A.TXT", kA128}, {"IN_1.LBR/B.DOC", kB128}}));
}

// ---------------------------------------------------------------------------
// Limits: a chain deeper than --depth stops with a note, the member listed
// as a member; members laid over each other are never opened.

TEST_F(CliNested, AChainDeeperThanTheDepthIsListedAsAMember) {
  const RunResult run = zobrix({"-t", "-r", "--depth", "1", "S.LBR", "X.ARK"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "zobrix: S.LBR: X.ARK/IN.LBR: not opened: deeper than --depth 1\n");
  EXPECT_EQ(bytesToString(run.out),
            "X.ARK        ok\n"
            "  X.ARK/IN.LBR       ok\n"
            "  X.ARK/C.TXT        ok\n"
            "  2 members tested: 2 good, 0 failed; an ARC archive\n"
            "3 members tested: 3 good, 0 failed; 4 slots, 0 free; directory CRC ok\n");
  const RunResult lines = zobrix({"-l", "-r", "--depth", "1", "--json-lines", "S.LBR", "X.ARK"});
  const std::vector<nlohmann::json> parsed = jsonLines(lines);
  ASSERT_GE(parsed.size(), 2u);
  EXPECT_EQ(parsed[1], (nlohmann::json{{"type", "skipped"},
                                       {"archive", "S.LBR"},
                                       {"path", {"X.ARK", "IN.LBR"}},
                                       {"reason", "not opened: deeper than --depth 1"}}));

  // A chain of a library in itself, ten deep, stops at the default depth.
  Bytes chain = innerLibrary();
  for (int level = 0; level < 10; ++level) chain = LbrWriter().member("DEEPER.LBR", chain).build();
  dir_.write("DEEP.LBR", chain);
  const RunResult deep = zobrix({"-x", "-r", "-d", "deep", "DEEP.LBR"});
  EXPECT_EQ(deep.exitStatus, 0) << deep;
  std::string eight = "DEEPER.LBR";
  for (int level = 1; level < 8; ++level) eight += "/DEEPER.LBR";
  EXPECT_EQ(deep.err, "zobrix: DEEP.LBR: " + eight + "/DEEPER.LBR: not opened: deeper than --depth 8\n");
  EXPECT_EQ(filesBelow(dir_, "deep").count(eight + "/DEEPER.LBR"), 1u);
}

TEST_F(CliNested, MembersLaidOverEachOtherAreNotOpened) {
  // Two entries over the same records: opened, each would read them again,
  // and a chain of such libraries would multiply the work at every level.
  const Bytes inner = innerLibrary();
  LbrWriter writer;
  writer.directoryRecords(1);
  const std::uint16_t index = writer.appendRecords(inner);
  const auto records = static_cast<std::uint16_t>(recordCount(inner.size()));
  writer.entry(LbrEntry::named("ONE.LBR", index, records)).entry(LbrEntry::named("TWO.LBR", index, records));
  dir_.write("OVER.LBR", writer.checkValues(false).build());
  const RunResult run = zobrix({"-t", "-r", "OVER.LBR"});
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err,
            "zobrix: OVER.LBR: ONE.LBR: shares records with TWO.LBR\n"
            "zobrix: OVER.LBR: ONE.LBR: not opened: its bytes are also another member's\n"
            "zobrix: OVER.LBR: TWO.LBR: shares records with ONE.LBR\n"
            "zobrix: OVER.LBR: TWO.LBR: not opened: its bytes are also another member's\n");
}

// ---------------------------------------------------------------------------
// --json-lines: every line parses alone, with the fields of its type, and
// each member's digest is that of the file -x writes for it.

TEST_F(CliNested, JsonLinesCarryTheirFieldsAndTheDigestsOfWhatExtractionWrites) {
  ASSERT_EQ(zobrix({"-x", "-r", "-d", "out", "S.LBR"}).exitStatus, 0);
  const Files written = filesBelow(dir_, "out");
  for (const char* mode : {"-l", "-t"}) {
    const RunResult run = zobrix({mode, "-r", "--json-lines", "S.LBR"});
    EXPECT_EQ(run.exitStatus, 0) << run;
    std::map<std::string, std::string> digests;
    std::vector<std::string> archives;
    for (const nlohmann::json& line : jsonLines(run)) {
      EXPECT_EQ(line["archive"], "S.LBR");
      if (line["type"] == "archive") {
        archives.push_back(line["format"].get<std::string>() + " " + line["path"].dump());
        EXPECT_TRUE(line.contains("members") && line.contains("problems") && line.contains("formats"));
        continue;
      }
      ASSERT_EQ(line["type"], "member");
      for (const char* key : {"slot", "name", "bytes", "method", "decoded_name", "crc", "modified", "decoded_bytes",
                              "fault", "path", "decoded_path", "formats", "date_source", "sha256"})
        EXPECT_TRUE(line.contains(key)) << key;
      if (std::string(mode) == "-t") {
        EXPECT_EQ(line["result"], "ok");
      }
      std::string path;
      for (const auto& name : line["decoded_path"]) path += (path.empty() ? "" : "/") + name.get<std::string>();
      digests[path] = line["sha256"];
    }
    // Each archive's line once its members are done.
    EXPECT_EQ(archives, (Names{"lbr [\"X.ARK\",\"IN.LBR\"]", "arc [\"X.ARK\"]", "lbr [\"IN.LQR\"]", "lbr []"}));
    for (const auto& [path, bytes] : written) EXPECT_EQ(digests[path], sha256Hex(bytes)) << path;
    // The members that hold archives are members too, their digest their bytes'.
    EXPECT_EQ(digests["X.ARK"], sha256Hex(paddedToRecords(arcHoldingTheLibrary())));
    EXPECT_EQ(digests["IN.LBR"], sha256Hex(innerLibrary()));
  }
}

}  // namespace
}  // namespace zobrix::testing
