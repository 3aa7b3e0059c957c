// The command line for scripts on real LZH, LZS and PMA archives: every
// row of the shared fixtures' lzh/MANIFEST.tsv through -x and -x -n (the
// files written under their cleaned paths with the manifest's bytes, and
// what is refused: links, a name of control bytes, a truncated member),
// -t, -p and -l -v --json (each member's fields as the manifest gives
// them); -x against lhasa on every fixture (the same files, bytes and
// times, in two zones, but where the two part on purpose); and archives
// that jlha writes (-lh0-, -lh5-, -lh6-, -lh7- at header levels 0 to 2) and
// our -lh1- encoder's, of varied prose and machine code, extracted by -x
// to their inputs, as lhasa extracts them. Each test skips when what it
// needs is absent.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench_text.h"
#include "codec/crc16_arc.h"
#include "support/arc_tools.h"
#include "support/bytes.h"
#include "support/crlzh_encoder.h"
#include "support/lzh_fixtures.h"
#include "support/lzh_tools.h"
#include "support/lzh_writer.h"
#include "support/process_runner.h"
#include "support/sha256.h"

namespace zobrix::testing {
namespace {

using Paths = std::set<std::string>;

constexpr const char* kUtc = "UTC";
constexpr const char* kWest = "America/Los_Angeles";

RunResult zobrix(const std::vector<std::string>& arguments, const TempDir& dir, const char* zone = kUtc) {
  return runProgram(zobrixExe(), arguments, {}, dir.path(), {{"TZ", zone}}, 60);
}

// The manifest's rows archive by archive, in its order.
std::map<std::string, std::vector<LzhFixture>> rowsByArchive() {
  std::map<std::string, std::vector<LzhFixture>> archives;
  for (const LzhFixture& row : lzhFixtures()) archives[row.archive].push_back(row);
  return archives;
}

std::vector<LzhFixture> memberRows(const std::vector<LzhFixture>& rows) {
  std::vector<LzhFixture> members;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(members), [](const LzhFixture& row) {
    return !row.isArchiveFault();
  });
  return members;
}

// The files that end without their 0x00 (made by scripts or by hand).
bool lacksEndMarker(const std::string& archive) {
  for (const char* file : {"generated/lzs/long.lzs", "generated/lzs/lzs.lzs", "generated/pm1/pm1.pma",
                           "larc333/initial.lzs"}) {
    if (archive == file) return true;
  }
  return false;
}

// A member's name as the manifest spells it: a link's path and target
// joined by "|" and cleaned as one path, a byte that is no character as "?".
std::string manifestForm(std::string name) {
  if (const std::size_t arrow = name.find(" -> "); arrow != std::string::npos) name.replace(arrow, 4, "|");
  std::string cleaned;
  std::size_t from = 0;
  while (from <= name.size()) {
    std::size_t to = std::min(name.find('/', from), name.size());
    const std::string part = name.substr(from, to - from);
    if (!part.empty() && part != "." && part != "..") cleaned += (cleaned.empty() ? "" : "/") + part;
    from = to + 1;
  }
  for (char& byte : cleaned)
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
  return cleaned;
}

bool holdsControlBytes(const LzhFixture& row) { return row.member.find('?') != std::string::npos; }

// Whether -x writes the row's file: a file, whole, under a name it can use.
bool written(const LzhFixture& row) { return row.verdict == "ok" && !holdsControlBytes(row); }

// Where -x writes it: the manifest's path, a name's bare final "." left
// out (PMarc's CP/M names without an extension).
std::string writtenPath(const LzhFixture& row) {
  std::string path = row.member;
  if (!path.empty() && path.back() == '.') path.pop_back();
  return path;
}

// The files in a tree, folders and links left out.
Paths filesOf(const std::vector<std::string>& tree) {
  Paths files;
  for (const std::string& path : tree)
    if (path.back() != '/' && path.back() != '@') files.insert(path);
  return files;
}

std::int64_t modificationTime(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return -1;
  return status.st_mtime;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0, at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  return lines;
}

// -x (and -x -n: no fixture member holds a compressed CP/M file) writes
// every file row under its path with the manifest's bytes, the folders its
// path needs and nothing else; a link, a name of control bytes and a
// truncated member are refused, each with its reason, and fail the run.
TEST(CliLzhFixtures, ExtractGivesEveryManifestFileAndRefusesWhatItMustNotWrite) {
  const auto archives = rowsByArchive();
  if (archives.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (bool asStored : {false, true}) {
    for (const auto& [archive, rows] : archives) {
      SCOPED_TRACE(archive + (asStored ? " -n" : ""));
      TempDir dir;
      std::vector<std::string> arguments = {"-x", "-d", "out", rows[0].path};
      if (asStored) arguments.insert(arguments.begin() + 1, "-n");
      const RunResult run = zobrix(arguments, dir);
      Paths expected;
      Paths folders;
      std::size_t links = 0, controls = 0, shortOnes = 0;
      for (const LzhFixture& row : memberRows(rows)) {
        links += row.symlink ? 1 : 0;
        controls += row.verdict == "ok" && holdsControlBytes(row) ? 1 : 0;
        shortOnes += row.verdict == "short" ? 1 : 0;
        if (!written(row)) continue;
        const std::string path = writtenPath(row);
        expected.insert(path);
        for (std::size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
          folders.insert(path.substr(0, at + 1));
        ASSERT_TRUE(dir.exists("out/" + path)) << path << "\n" << run;
        const Bytes bytes = dir.read("out/" + path);
        EXPECT_EQ(bytes.size(), row.original) << path;
        EXPECT_EQ(sha256Hex(bytes), row.sha256) << path;
      }
      const std::vector<std::string> tree = dir.tree("out");
      EXPECT_EQ(filesOf(tree), expected);
      for (const std::string& path : tree) {
        if (path.back() == '/') {
          EXPECT_EQ(folders.count(path), 1u) << "a folder no file needs: " << path;
        }
        EXPECT_NE(path.back(), '@') << "a link made: " << path;
      }
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out"}));

      std::map<std::string, std::size_t> told;
      for (const std::string& line : linesOf(run.err)) {
        EXPECT_EQ(line.rfind("zobrix: " + rows[0].path + ": ", 0), 0u) << line;
        if (endsWith(line, ": not extracted: a symbolic link, which is never made")) ++told["link"];
        else if (endsWith(line, ": not extracted: its name holds a control byte")) ++told["control"];
        else if (line.find(": ends-early: the archive ends ") != std::string::npos &&
                 endsWith(line, "; no file written (-k keeps what was decoded)"))
          ++told["short"];
        else if (line.find(": no end marker: the archive stops at offset ") != std::string::npos) ++told["end"];
        else ADD_FAILURE() << "unexpected message: " << line;
      }
      EXPECT_EQ(told["link"], links);
      EXPECT_EQ(told["control"], controls);
      EXPECT_EQ(told["short"], shortOnes);
      EXPECT_EQ(told["end"], lacksEndMarker(archive) ? 1u : 0u);
      EXPECT_EQ(run.exitStatus, links + controls + shortOnes > 0 ? 1 : 0) << run;
    }
  }
}

// -t reads every member through: each file ok but the truncated one;
// directories and links have nothing to fail.
TEST(CliLzhFixtures, TestJudgesEveryMemberAsTheManifestDoes) {
  const auto archives = rowsByArchive();
  if (archives.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (const auto& [archive, rows] : archives) {
    SCOPED_TRACE(archive);
    TempDir dir;
    const RunResult run = zobrix({"-t", "--json", rows[0].path}, dir);
    const std::vector<LzhFixture> members = memberRows(rows);
    const bool anyShort = std::any_of(members.begin(), members.end(), [](const LzhFixture& row) {
      return row.verdict == "short";
    });
    EXPECT_EQ(run.exitStatus, anyShort ? 1 : 0) << run;
    const nlohmann::json document = nlohmann::json::parse(bytesToString(run.out));
    EXPECT_EQ(document["format"], "lzh");
    ASSERT_EQ(document["members"].size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      const nlohmann::json& member = document["members"][i];
      SCOPED_TRACE(members[i].member);
      EXPECT_EQ(manifestForm(member["name"]), members[i].member);
      EXPECT_EQ(member["result"], members[i].verdict == "short" ? "ends-early" : "ok");
    }
    EXPECT_EQ(document["summary"]["faults"], anyShort ? 1 : 0);
  }
}

// -p gives every member's bytes one after another: the manifest's, in its order.
TEST(CliLzhFixtures, PrintGivesEveryMembersBytesInTurn) {
  const auto archives = rowsByArchive();
  if (archives.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (const auto& [archive, rows] : archives) {
    const std::vector<LzhFixture> members = memberRows(rows);
    if (std::any_of(members.begin(), members.end(), [](const LzhFixture& row) { return row.verdict == "short"; }))
      continue;  // what a truncated member gives is -x's and -t's to judge
    SCOPED_TRACE(archive);
    TempDir dir;
    const RunResult run = zobrix({"-p", rows[0].path}, dir);
    EXPECT_EQ(run.exitStatus, 0) << run;
    std::size_t at = 0;
    for (const LzhFixture& row : members) {
      if (row.verdict != "ok") continue;
      ASSERT_LE(at + row.original, run.out.size()) << row.member;
      const Bytes piece(run.out.begin() + static_cast<std::ptrdiff_t>(at),
                        run.out.begin() + static_cast<std::ptrdiff_t>(at + row.original));
      EXPECT_EQ(sha256Hex(piece), row.sha256) << row.member;
      at += row.original;
    }
    EXPECT_EQ(at, run.out.size());
  }
}

std::string hex4(std::uint64_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04llx", static_cast<unsigned long long>(value));
  return text;
}

// -l -v --json gives each member's fields as the manifest has them; the
// data bytes are the compressed size, without a level-1 header's
// extended headers.
TEST(CliLzhFixtures, ListJsonGivesEveryMembersFields) {
  const auto archives = rowsByArchive();
  if (archives.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (const auto& [archive, rows] : archives) {
    SCOPED_TRACE(archive);
    TempDir dir;
    const RunResult run = zobrix({"-l", "-v", "--json", rows[0].path}, dir);
    const std::vector<LzhFixture> members = memberRows(rows);
    const nlohmann::json document = nlohmann::json::parse(bytesToString(run.out));
    EXPECT_EQ(document["format"], "lzh");
    EXPECT_EQ(document["library"], rows[0].path);
    ASSERT_EQ(document["members"].size(), members.size()) << run;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const LzhFixture& row = members[i];
      const nlohmann::json& member = document["members"][i];
      SCOPED_TRACE(row.member);
      EXPECT_EQ(member["slot"], i + 1);
      EXPECT_EQ(manifestForm(member["name"]), row.member);
      EXPECT_EQ(member["method"], row.method);
      EXPECT_EQ(member["header_level"], row.level);
      if (row.os == "None") {
        EXPECT_TRUE(member["os"].is_null());
      } else {
        EXPECT_EQ(member["os"], row.os);
      }
      EXPECT_EQ(member["bytes"], row.compressed);
      EXPECT_EQ(member["original_bytes"], row.original);
      EXPECT_EQ(hex4(member["crc_value"].get<std::uint64_t>()), row.crc);
      EXPECT_EQ(member["kind"], row.symlink ? "link" : row.verdict == "dir" ? "directory" : "file");
      EXPECT_EQ(member["crc"], row.verdict == "ok" ? "ok" : row.verdict == "dir" ? "none" : "bad");
      if (row.verdict == "ok") {
        EXPECT_EQ(member["decoded_bytes"], row.original);
        EXPECT_TRUE(member["fault"].is_null());
      }
    }
  }
}

// Times as their headers keep them: a DOS clock (levels 0 and 1) shown as
// it is and read in the zone for the file; a Unix time (level 2, the
// level-0 'U' area, 0x54) shown in the zone and given as it is.
TEST(CliLzhFixtures, TimesAsTheirHeadersKeepThemInTwoZones) {
  if (sharedFixture("lzh/lharc113/lh1.lzh").empty()) GTEST_SKIP() << "shared fixtures absent";
  struct TimeCase {
    const char* archive;
    const char* zone;
    const char* modified;
    std::int64_t epoch;
  };
  const TimeCase cases[] = {
      {"lharc113/lh1.lzh", kUtc, "2010-01-01T00:00:00", 1262304000},          // level 0, DOS clock
      {"lharc113/lh1.lzh", kWest, "2010-01-01T00:00:00", 1262332800},
      {"lha_unix114i/h2_lh5.lzh", kUtc, "2010-01-01T00:00:00", 1262304000},   // level 2, Unix time
      {"lha_unix114i/h2_lh5.lzh", kWest, "2009-12-31T16:00:00", 1262304000},
      {"lha_unix114i/h0_lh5.lzh", kWest, "2009-12-31T16:00:00", 1262304000},  // level 0 with a 'U' area
      {"pmarc2/pm2.pma", kWest, nullptr, 0},                                  // no time recorded
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " in " + c.zone);
    TempDir dir;
    const RunResult run = zobrix({"-l", "--json", sharedFixture(std::string("lzh/") + c.archive)}, dir, c.zone);
    const nlohmann::json member = nlohmann::json::parse(bytesToString(run.out))["members"][0];
    if (c.modified == nullptr) {
      EXPECT_TRUE(member["modified"].is_null());
      EXPECT_TRUE(member["modified_epoch"].is_null());
      continue;
    }
    EXPECT_EQ(member["modified"], c.modified);
    EXPECT_EQ(member["created"], c.modified);
    EXPECT_EQ(member["modified_epoch"], c.epoch);
  }
}

// Where lhasa 0.3.1 and this program part on purpose: the paths only one
// of them writes, as compared (lower case, no bare final ".").
struct Parting {
  const char* archive;
  std::vector<std::string> lhasaOnly;
  std::vector<std::string> oursOnly;
};

const std::vector<Parting>& partings() {
  static const std::vector<Parting> all = {
      // lhasa takes the nameless level-0 directory for the end of the archive.
      {"lha_unix114i/h0_subdir.lzh", {}, {"hello.txt"}},
      // lhasa leaves an empty file where the link was and refuses the file
      // whose path runs through it; this program makes an ordinary folder.
      {"regression/symlink2.lzh", {"etc"}, {"etc/passwd"}},
      {"regression/symlink3.lzh", {"etc"}, {"etc/passwd"}},
      // lhasa resolves "..": this program drops it.
      {"regression/dotdot.lzh", {"evil2.txt"}, {"foo/evil2.txt"}},
      // lhasa writes a name of control bytes as it is: this program refuses it.
      {"regression/badterm.lzh", {"tmp/\x1b]2;malicious\x07\n"}, {}},
      // lhasa keeps what it decoded of a truncated member.
      {"regression/truncated.lzh", {"gpl-2"}, {}},
  };
  return all;
}

std::string compared(std::string path) {
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!path.empty() && path.back() == '.') path.pop_back();
  return path;
}

// The regular files below a folder, by their compared paths.
std::map<std::string, std::string> comparedFiles(const TempDir& dir, const std::string& sub) {
  std::map<std::string, std::string> files;
  for (const std::string& path : filesOf(dir.tree(sub))) {
    struct stat status {};
    if (lstat(dir.file(sub + "/" + path).c_str(), &status) == 0 && S_ISREG(status.st_mode))
      files[compared(path)] = path;
  }
  return files;
}

// Every file that lhasa and -x both write has the same bytes and time, in
// UTC and west of it (where a member records no time, each file has the
// time it was written); each side writes no other but those listed.
TEST(CliLzhFixtures, ExtractAgreesWithLhasaOnEveryFixture) {
  if (!installed(kLhasaProgram)) GTEST_SKIP() << "lhasa is not installed";
  const auto archives = rowsByArchive();
  if (archives.empty()) GTEST_SKIP() << "shared fixtures absent";
  for (const char* zone : {kUtc, kWest}) {
    for (const auto& [archive, rows] : archives) {
      SCOPED_TRACE(archive + " in " + zone);
      TempDir dir;
      const std::int64_t before = std::time(nullptr);
      zobrix({"-x", "-q", "-d", "ours", rows[0].path}, dir, zone);
      std::filesystem::create_directory(dir.file("theirs"));
      runProgram(kLhasaProgram, {"xfq2w=" + dir.file("theirs"), rows[0].path}, {}, dir.path(), {{"TZ", zone}}, 60);
      std::map<std::string, std::string> ours = comparedFiles(dir, "ours");
      std::map<std::string, std::string> theirs = comparedFiles(dir, "theirs");
      for (const Parting& parting : partings()) {
        if (archive != parting.archive) continue;
        for (const std::string& path : parting.lhasaOnly) EXPECT_EQ(theirs.erase(path), 1u) << escaped(path);
        for (const std::string& path : parting.oursOnly) EXPECT_EQ(ours.erase(path), 1u) << path;
      }
      std::vector<std::string> oursNames, theirNames;
      for (const auto& entry : ours) oursNames.push_back(entry.first);
      for (const auto& entry : theirs) theirNames.push_back(entry.first);
      ASSERT_EQ(oursNames, theirNames);
      for (const auto& [path, own] : ours) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(sameBytes(dir.read("theirs/" + theirs[path]), dir.read("ours/" + own)));
        const std::int64_t mine = modificationTime(dir.file("ours/" + own));
        const std::int64_t lhasas = modificationTime(dir.file("theirs/" + theirs[path]));
        if (lhasas >= before) {
          EXPECT_GE(mine, before) << "no time recorded: the time of writing";
        } else {
          EXPECT_EQ(mine, lhasas);
        }
      }
    }
  }
}

// Varied prose and machine code, a file too random to shrink (stored as
// -lh0-) and an empty one.
std::vector<ArcInput> archivedInputs() {
  return {
      {"varied.txt", bench::variedText(150000, 11)},
      {"program.bin", bench::programBinary(100000)},
      {"random.bin", randomBytes(20000, 3)},
      {"empty.txt", {}},
  };
}

void expectExtractedAsInputs(const TempDir& dir, const std::string& archive, const std::vector<ArcInput>& inputs) {
  const RunResult run = zobrix({"-x", "-d", "ours", archive}, dir);
  EXPECT_EQ(run.exitStatus, 0) << run;
  EXPECT_EQ(run.err, "");
  const bool oracle = installed(kLhasaProgram);
  if (oracle) {
    std::filesystem::create_directory(dir.file("theirs"));
    runProgram(kLhasaProgram, {"xfq2w=" + dir.file("theirs"), archive}, {}, dir.path(), {{"TZ", kUtc}}, 60);
  }
  for (const ArcInput& input : inputs) {
    SCOPED_TRACE(input.name);
    ASSERT_TRUE(dir.exists("ours/" + input.name)) << run;
    EXPECT_TRUE(sameBytes(input.data, dir.read("ours/" + input.name)));
    if (oracle) {
      ASSERT_TRUE(dir.exists("theirs/" + input.name));
      EXPECT_TRUE(sameBytes(input.data, dir.read("theirs/" + input.name)));
      EXPECT_EQ(modificationTime(dir.file("ours/" + input.name)), modificationTime(dir.file("theirs/" + input.name)));
    }
  }
  EXPECT_EQ(dir.entries("ours").size(), inputs.size());
}

// Each method and header level jlha writes: -x gives the inputs back, as
// lhasa does.
TEST(CliLzhJlhaArchives, ExtractGivesTheInputsBackAsLhasaDoes) {
  if (!installed(kJlhaProgram)) GTEST_SKIP() << "jlha is not installed";
  const std::vector<ArcInput> inputs = archivedInputs();
  for (const char* option : {"a0o5", "a1o5", "a2o5", "a0o6", "a1o6", "a2o6", "a0o7", "a1o7", "a2o7"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    archiveWithJlha(dir, option, "x.lzh", inputs);
    for (const ArcInput& input : inputs) std::remove(dir.file(input.name).c_str());
    expectExtractedAsInputs(dir, "x.lzh", inputs);
    const RunResult listed = zobrix({"-l", "--json", "x.lzh"}, dir);
    const nlohmann::json members = nlohmann::json::parse(bytesToString(listed.out))["members"];
    const std::string level(1, option[1]);
    const std::string method = std::string("-lh") + option[3] + "-";
    ASSERT_EQ(members.size(), inputs.size());
    for (const auto& member : members) EXPECT_EQ(member["header_level"], std::stoi(level));
    EXPECT_EQ(members[0]["method"], method);
    EXPECT_EQ(members[1]["method"], method);
    EXPECT_EQ(members[2]["method"], "-lh0-") << "random bytes are stored";
  }
}

// Our -lh1- encoder's data in a level-0 archive of our writer.
TEST(CliLzhJlhaArchives, AnLh1ArchiveGivesTheInputsBackAsLhasaDoes) {
  const std::vector<ArcInput> inputs = archivedInputs();
  Bytes archive;
  for (const ArcInput& input : inputs)
    archive = concat({archive, lzhLevel0Member("-lh1-", input.name, lh1Encode(input.data),
                                               static_cast<std::uint32_t>(input.data.size()),
                                               codec::crc16Arc(input.data))});
  archive.push_back(0);
  TempDir dir;
  dir.write("x.lzh", archive);
  expectExtractedAsInputs(dir, "x.lzh", inputs);
}

}  // namespace
}  // namespace zobrix::testing
