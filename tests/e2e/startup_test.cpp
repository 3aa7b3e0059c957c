// Start-up through the real executables: the banner, the usage text, both
// builds' menu blocks, the summary line, and which file each form of the
// argument opens. Every run starts with no drive mapped but the ones a test
// names, so the machine's own environment cannot change what is found.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <istream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Every library these tests open holds one member, M.TXT of one record, so
// the run stops at its prompt when the keys run out.
const std::string kStartMemberLine = memberLine(1, "M", "TXT", 1);

// A library whose slot count (4 per directory record) tells which file was opened.
Bytes startLibrary(std::uint16_t directoryRecords) {
  return LbrWriter().directoryRecords(directoryRecords).member("M.TXT", toBytes("m\r\n")).build();
}

// What follows the menu when the library of that many directory records opened.
std::string startOpened(const std::string& libraryName, std::uint16_t directoryRecords) {
  const unsigned slots = 4u * directoryRecords;
  return summaryLine(libraryName, slots, slots - 2) + kStartMemberLine;
}

// All sixteen drive variables removed, then the given ones set.
Env startDrives(const Env& mapped = {}) {
  Env env;
  for (char letter = 'A'; letter <= 'P'; ++letter) env.emplace_back(std::string("ZOBRIX_DRIVE_") + letter, "");
  for (const auto& [name, value] : mapped) env.emplace_back(name, value);
  return env;
}

struct StartBuild {
  const char* name;
  std::string (*exe)();
  std::string (*menu)();
};

const StartBuild kStartBuilds[] = {
    {"Framed", zobrixExe, framedMenu},
    {"Plain", zobrixPlainExe, plainMenu},
};

class StartupBothBuilds : public ::testing::TestWithParam<StartBuild> {
 protected:
  RunResult run(const std::vector<std::string>& args, const std::string& keys = "") {
    return runProgram(GetParam().exe(), args, toBytes(keys), dir_.path(), startDrives());
  }
  std::string header() const { return banner() + "\r\n" + GetParam().menu(); }

  TempDir dir_;
};

// The block sizes stated for the two builds: a check on the shared menu texts.
TEST(StartupMenuText, FramedBlockIs402BytesAndPlainBlockIs247) {
  EXPECT_EQ(402u, framedMenu().size());
  EXPECT_EQ(247u, plainMenu().size());
}

TEST_P(StartupBothBuilds, NoArgumentPrintsBannerAndUsageAndEndsWithStatus2) {
  dir_.write("TEST.LBR", startLibrary(1));  // there to be found, yet never looked for
  const RunResult r = run({}, "X");
  ASSERT_TRUE(r.exitedNormally()) << r;
  EXPECT_EQ(2, r.exitStatus);
  EXPECT_TRUE(sameBytes(toBytes(banner() + "\r\n" + kUsage + "\r\n"), r.out));
  EXPECT_EQ(r.err, "");  // the pointer to --help is for a person at a terminal
}

TEST_P(StartupBothBuilds, ArgumentPrintsBannerMenuSummaryAndFirstMemberThenEndsAtEndOfInput) {
  dir_.write("TEST.LBR", startLibrary(1));
  const RunResult r = run({"TEST"});
  ASSERT_TRUE(r.exitedNormally()) << r;
  EXPECT_EQ(0, r.exitStatus);
  EXPECT_TRUE(sameBytes(toBytes(header() + startOpened("A:TEST.LBR", 1)), r.out));
}

TEST_P(StartupBothBuilds, MissingLibraryPrintsNotFoundAndNothingMore) {
  const RunResult r = run({"NOPE"}, "X");
  ASSERT_TRUE(r.exitedNormally()) << r;
  EXPECT_EQ(1, r.exitStatus);
  EXPECT_TRUE(sameBytes(toBytes(header() + kNotFound), r.out));
}

TEST_P(StartupBothBuilds, EmptyLibraryFileIsPrematureEndOfFile) {
  dir_.write("FOO.LBR", {});
  const RunResult r = run({"FOO"}, "X");
  ASSERT_TRUE(r.exitedNormally()) << r;
  EXPECT_EQ(1, r.exitStatus);
  EXPECT_TRUE(sameBytes(toBytes(header() + kPrematureEnd), r.out));
}

INSTANTIATE_TEST_SUITE_P(Builds, StartupBothBuilds, ::testing::ValuesIn(kStartBuilds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Which file each form of the argument opens

struct StartFile {
  std::string path;                // under the scratch folder
  std::uint16_t directoryRecords;  // 0: a folder of that name, not a file
};

struct StartForm {
  const char* name;
  std::vector<StartFile> files;
  std::vector<std::string> args;
  std::vector<std::pair<char, std::string>> drives;  // drive letter, folder under the scratch folder
  std::string shownName;                             // "" when nothing is found
  std::uint16_t openedRecords = 0;
};

const StartForm kStartForms[] = {
    {"NameWithoutExtension", {{"FOO.LBR", 1}, {"FOOD.LBR", 2}, {"FOO", 3}}, {"FOO"}, {}, "A:FOO.LBR", 1},
    {"OtherExtensionIsReplaced", {{"FOO.ARC", 2}, {"FOO.LBR", 1}}, {"FOO.ARC"}, {}, "A:FOO.LBR", 1},
    {"LowerCaseArgument", {{"FOO.LBR", 1}}, {"foo"}, {}, "A:FOO.LBR", 1},
    {"NameShownAsOnDisk", {{"foo.lbr", 2}}, {"FOO"}, {}, "A:foo.lbr", 2},
    {"EightCharacterName", {{"ABCDEFGH.LBR", 1}}, {"ABCDEFGH"}, {}, "A:ABCDEFGH.LBR", 1},
    {"NameLongerThanEightIsCut", {{"ABCDEFGH.LBR", 1}}, {"ABCDEFGHIJ.ARC"}, {}, "A:ABCDEFGH.LBR", 1},
    {"ExplicitDriveA", {{"FOO.LBR", 1}}, {"A:FOO"}, {}, "A:FOO.LBR", 1},
    // Byte order of the upper-cased names: "APPLE" before "BANANA", although
    // "B" comes before "a" in the names as they stand. A folder and a name
    // beyond 8.3 are no libraries for the search.
    {"BareDriveTakesLowestUpperCasedName",
     {{"b/BANANA.LBR", 1}, {"b/apple.lbr", 2}, {"b/cherry.lbr", 3}, {"b/AAA.LBR", 0}, {"b/AAAAAAAAA.LBR", 4},
      {"b/AAAA.TXT", 5}, {"AARDVARK.LBR", 6}},
     {"B:"},
     {{'B', "b"}},
     "B:apple.lbr",
     2},
    {"LowerCaseBareDrive", {{"b/ONLY.LBR", 2}}, {"b:"}, {{'B', "b"}}, "B:ONLY.LBR", 2},
    {"NameOnMappedDrive", {{"c/FOO.LBR", 3}, {"FOO.LBR", 1}}, {"C:FOO"}, {{'C', "c"}}, "C:FOO.LBR", 3},
    {"StarAfterOneLetter", {{"BETA.LBR", 1}, {"ARCHIVE.LBR", 3}, {"ALPHA.LBR", 2}, {"A.TXT", 4}}, {"A*"}, {},
     "A:ALPHA.LBR", 2},
    {"StarAloneMatchesEveryName", {{"ZED.LBR", 1}, {"MID.LBR", 2}, {"AAA.TXT", 3}}, {"*"}, {}, "A:MID.LBR", 2},
    {"QuestionMarkIsOneCharacter", {{"AB.LBR", 1}, {"XY.LBR", 3}, {"Q.LBR", 2}}, {"?"}, {}, "A:Q.LBR", 2},
    {"QuestionMarkInsideName", {{"FXO.LBR", 1}, {"FOO.LBR", 2}, {"FOOD.LBR", 3}}, {"F?O"}, {}, "A:FOO.LBR", 2},
    {"BlanksOnlyTakesFirstOnCurrentDrive", {{"ZED.LBR", 1}, {"MID.LBR", 2}}, {" "}, {}, "A:MID.LBR", 2},
    {"PathArgument", {{"sub/dir/X.LBR", 2}, {"X.LBR", 1}}, {"sub/dir/X.LBR"}, {}, "sub/dir/X.LBR", 2},
    {"PathArgumentLowerCaseFile", {{"sub/dir/x.lbr", 2}}, {"sub/dir/x"}, {}, "sub/dir/x.lbr", 2},
    {"PathToFolderTakesFirstThere", {{"sub/NEXT.LBR", 1}, {"sub/FIRST.LBR", 3}}, {"sub/"}, {}, "sub/FIRST.LBR",
     3},
    {"LongNameEndingInLbr", {{"my-archive.lbr", 2}}, {"my-archive.lbr"}, {}, "A:my-archive.lbr", 2},
    {"LongNameEndingInUpperCaseLbr", {{"my-archive.LBR", 2}}, {"my-archive.LBR"}, {}, "A:my-archive.LBR", 2},
    {"LongNameGetsLbrAdded", {{"my-archive.lbr", 2}, {"my-archive", 3}}, {"my-archive"}, {}, "A:my-archive.lbr",
     2},
    {"LongNameGetsUpperCaseLbrAdded", {{"my-archive.LBR", 2}}, {"my-archive"}, {}, "A:my-archive.LBR", 2},
    {"LongNameTakesLowerCaseLbrFirst", {{"my-archive.LBR", 3}, {"my-archive.lbr", 2}}, {"my-archive"}, {},
     "A:my-archive.lbr", 2},
    {"LongNameOnPath", {{"sub/my-archive.lbr", 3}}, {"sub/my-archive"}, {}, "sub/my-archive.lbr", 3},
    {"LongNameOnPathGetsUpperCaseLbrAdded", {{"sub/my-archive.LBR", 3}}, {"sub/my-archive"}, {},
     "sub/my-archive.LBR", 3},
    // The 8.3 reading of a long name comes first: "longername" is LONGERNA.
    {"LongNameWhoseShortFormExists", {{"LONGERNA.LBR", 1}, {"longername.lbr", 2}}, {"longername"}, {},
     "A:LONGERNA.LBR", 1},
    {"LongNameOnDrive", {{"b/my-archive.lbr", 3}, {"my-archive.lbr", 1}}, {"B:my-archive"}, {{'B', "b"}},
     "B:my-archive.lbr", 3},
    {"OnlyTheFirstArgumentCounts", {{"FOO.LBR", 1}, {"BAR.LBR", 2}}, {"FOO", "BAR"}, {}, "A:FOO.LBR", 1},
    {"LeadingBlanksSkipped", {{"FOO.LBR", 1}, {"BAR.LBR", 2}}, {"  FOO"}, {}, "A:FOO.LBR", 1},
    // An argument, though empty, makes a command tail: no usage text.
    {"EmptyArgumentTakesFirstOnCurrentDrive", {{"ZED.LBR", 1}, {"MID.LBR", 2}}, {""}, {}, "A:MID.LBR", 2},
    {"DriveAMappedElsewhere", {{"FOO.LBR", 1}, {"elsewhere/FOO.LBR", 3}}, {"FOO"}, {{'A', "elsewhere"}},
     "A:FOO.LBR", 3},
    {"ExplicitDriveAMappedElsewhere", {{"FOO.LBR", 1}, {"elsewhere/FOO.LBR", 3}}, {"A:FOO"}, {{'A', "elsewhere"}},
     "A:FOO.LBR", 3},
    {"UnmappedBareDrive", {{"FOO.LBR", 1}, {"b/FOO.LBR", 2}}, {"B:"}, {}, "", 0},
    {"UnmappedDriveWithName", {{"FOO.LBR", 1}}, {"C:FOO"}, {}, "", 0},
    {"NoSuchName", {{"FOO.LBR", 1}}, {"BAR"}, {}, "", 0},
    {"NoSuchLongName", {{"my-archive", 1}}, {"my-archive"}, {}, "", 0},
    {"FolderIsNoLibrary", {{"FOO.LBR", 0}}, {"FOO"}, {}, "", 0},
};

// Each file as a library of its directory records, or a folder where it has none.
void writeStartFiles(const TempDir& dir, const std::vector<StartFile>& files) {
  for (const StartFile& file : files) {
    const std::filesystem::path path = dir.file(file.path);
    std::filesystem::create_directories(path.parent_path());
    if (file.directoryRecords == 0) {
      std::filesystem::create_directories(path);
    } else {
      dir.write(file.path, startLibrary(file.directoryRecords));
    }
  }
}

class StartupArgumentForms : public ::testing::TestWithParam<StartForm> {};

TEST_P(StartupArgumentForms, OpensTheExpectedLibrary) {
  const StartForm& form = GetParam();
  TempDir dir;
  writeStartFiles(dir, form.files);
  Env mapped;
  for (const auto& [letter, folder] : form.drives) {
    std::filesystem::create_directories(dir.file(folder));
    mapped.emplace_back(std::string("ZOBRIX_DRIVE_") + letter, dir.file(folder));
  }

  const RunResult r = runProgram(zobrixExe(), form.args, {}, dir.path(), startDrives(mapped));
  ASSERT_TRUE(r.exitedNormally()) << r;
  const std::string header = banner() + "\r\n" + framedMenu();
  if (form.shownName.empty()) {
    EXPECT_EQ(1, r.exitStatus);
    EXPECT_TRUE(sameBytes(toBytes(header + kNotFound), r.out));
  } else {
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_TRUE(sameBytes(toBytes(header + startOpened(form.shownName, form.openedRecords)), r.out));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, StartupArgumentForms, ::testing::ValuesIn(kStartForms),
                         [](const auto& info) { return std::string(info.param.name); });

// A scratch folder where a listing follows creation order (tmpfs lists the
// newest first), so that two folders can list the same names in two orders.
// Elsewhere the test still runs, on whatever order the disk gives.
class StartScratch {
 public:
  StartScratch() {
    std::string pattern = "/dev/shm/zobrix-order-XXXXXX";
    if (std::filesystem::is_directory("/dev/shm") && ::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    } else {
      path_ = fallback_.path();
    }
  }
  ~StartScratch() {
    std::error_code ignored;
    if (path_ != fallback_.path()) std::filesystem::remove_all(path_, ignored);
  }
  StartScratch(const StartScratch&) = delete;
  StartScratch& operator=(const StartScratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  TempDir fallback_;
  std::string path_;
};

// FOO.LBR and foo.lbr are the same name upper-cased; which one is taken must
// not depend on the order in which the folder lists them.
TEST(StartupSearchOrder, NamesEqualWhenUpperCasedAreChosenAlikeWhateverTheListingOrder) {
  StartScratch scratch;
  const std::string upperFirst = scratch.path() + "/upper-first";
  const std::string lowerFirst = scratch.path() + "/lower-first";
  std::filesystem::create_directories(upperFirst);
  std::filesystem::create_directories(lowerFirst);
  writeFile(upperFirst + "/FOO.LBR", startLibrary(1));
  writeFile(upperFirst + "/foo.lbr", startLibrary(2));
  writeFile(lowerFirst + "/foo.lbr", startLibrary(2));
  writeFile(lowerFirst + "/FOO.LBR", startLibrary(1));

  const RunResult one = runProgram(zobrixExe(), {"FOO"}, {}, upperFirst, startDrives());
  const RunResult other = runProgram(zobrixExe(), {"FOO"}, {}, lowerFirst, startDrives());
  ASSERT_TRUE(one.exitedNormally() && one.exitStatus == 0) << one;
  ASSERT_TRUE(other.exitedNormally() && other.exitStatus == 0) << other;
  EXPECT_TRUE(sameBytes(one.out, other.out));
}

// ---------------------------------------------------------------------------
// The file both front ends open for one argument: the walk, and -l given the
// same name. Where they differ on purpose (-l opens a path as it is given
// and knows no drives; the walk always wants .LBR), the row says what -l
// takes instead.

struct BothFrontEnds {
  const char* name;
  std::vector<StartFile> files;
  std::string argument;
  std::string opens;  // the file the walk opens, as -l names it ("" when nothing is found)
  std::optional<std::vector<std::string>> listed = std::nullopt;  // what -l takes, where not `opens` alone
  std::vector<std::pair<char, std::string>> drives = {};
};

const BothFrontEnds kBothFrontEnds[] = {
    // Cases of one 8.3 name: as DOS reads it, the lowest, whatever case it is given in.
    {"ShortNameTakesTheLowestCase", {{"foo.lbr", 3}, {"FOO.Lbr", 2}, {"FOO.LBR", 1}}, "foo", "FOO.LBR"},
    {"ShortNameWithLbrInAnotherCase", {{"foo.lbr", 3}, {"FOO.Lbr", 2}, {"FOO.LBR", 1}}, "Foo.Lbr", "FOO.LBR"},
    {"ShortNameAsGivenComesFirst", {{"foo.lbr", 3}, {"FOO.Lbr", 2}, {"FOO.LBR", 1}}, "foo.lbr", "FOO.LBR"},
    {"ShortNameMixedCaseAsGiven", {{"foo.lbr", 3}, {"FOO.Lbr", 2}, {"FOO.LBR", 1}}, "FOO.Lbr", "FOO.LBR"},
    {"ShortNameOnlyInMixedCase", {{"foo.Lbr", 2}}, "FOO", "foo.Lbr"},
    // Cases of one long name: .lbr, then .LBR, then any other case.
    {"LongNameTakesLowerCaseLbrFirst",
     {{"verylongname.Lbr", 3}, {"verylongname.LBR", 2}, {"verylongname.lbr", 1}},
     "verylongname",
     "verylongname.lbr"},
    {"LongNameThenUpperCaseLbr", {{"verylongname.Lbr", 3}, {"verylongname.LBR", 2}}, "verylongname",
     "verylongname.LBR"},
    {"LongNameThenAnyOtherCase", {{"verylongname.Lbr", 3}, {"VeryLongName.lBr", 2}}, "verylongname",
     "VeryLongName.lBr"},
    {"LongNameInAnotherCaseThanGiven", {{"verylongname.lbr", 2}}, "VERYLONGNAME", "verylongname.lbr"},
    {"LongNameWithLbrAsGiven", {{"verylongname.lbr", 1}, {"verylongname.LBR", 2}}, "verylongname.LBR",
     "verylongname.LBR"},
    {"LongNameWithLbrInAnotherCase", {{"verylongname.Lbr", 3}, {"verylongname.LBR", 2}}, "verylongname.lbr",
     "verylongname.LBR"},
    {"LongNameOnPath", {{"sub/my-archive.Lbr", 3}}, "sub/MY-ARCHIVE", "sub/my-archive.Lbr"},
    // DOS reads a long name as its first eight characters: that 8.3 name
    // comes before the long one, even where the long one is named as it is.
    {"LongNameWhoseShortFormExists", {{"LONGERNA.LBR", 1}, {"longername.lbr", 2}}, "longername", "LONGERNA.LBR"},
    {"LongNameGivenWholeBesideItsShortForm", {{"LONGERNA.LBR", 1}, {"longername.lbr", 2}}, "longername.lbr",
     "LONGERNA.LBR"},
    // Several dots: DOS reads up to the first, the host's extension is after the last.
    {"SeveralDotsReadAsDosReadsThemFirst", {{"MY.LBR", 1}, {"my.file.lbr", 2}}, "my.file.lbr", "MY.LBR"},
    {"SeveralDotsAsGiven", {{"my.file.lbr", 2}}, "my.file.lbr", "my.file.lbr"},
    {"SeveralDotsReadAsDosReadsThem", {{"MY.LBR", 1}}, "my.file.lbr", "MY.LBR"},
    {"SeveralDotsInAnotherCase", {{"Release.1.2.LBR", 2}}, "release.1.2.lbr", "Release.1.2.LBR"},
    {"SeveralDotsWithAnotherExtension", {{"release.1.2.lbr", 2}}, "release.1.2", "release.1.2.lbr",
     std::vector<std::string>{}},
    // A wildcard: the 8.3 names first, as DOS matches them; else the long
    // ones, matched as DOS matches a name and its extension. -l takes every
    // file the wildcard matches, as a shell does.
    {"WildcardMatchingOnlyLongNames",
     {{"My-Zeta-Name.LBR", 3}, {"my-archive.lbr", 2}, {"other.lbr", 1}, {".my-hidden.lbr", 4}},
     "my*",
     "my-archive.lbr",
     std::vector<std::string>{"my-archive.lbr", "My-Zeta-Name.LBR"}},
    {"WildcardWithExtension", {{"My-Zeta-Name.LBR", 3}, {"my-archive.lbr", 2}, {"my-notes.txt", 4}}, "MY*.LBR",
     "my-archive.lbr", std::vector<std::string>{"my-archive.lbr", "My-Zeta-Name.LBR"}},
    {"WildcardTakesShortNamesFirst", {{"aaa-long-name.lbr", 2}, {"ZED.LBR", 1}}, "*", "ZED.LBR",
     std::vector<std::string>{"aaa-long-name.lbr", "ZED.LBR"}},
    {"QuestionMarkInALongName", {{"my-archive.lbr", 2}, {"my-archivist.lbr", 3}}, "my-archiv?", "my-archive.lbr",
     std::vector<std::string>{}},
    {"WildcardOverSeveralDots", {{"release.1.2.lbr", 2}, {"READ.ME", 3}}, "rel*", "release.1.2.lbr",
     std::vector<std::string>{"release.1.2.lbr"}},
    {"WildcardMatchingNothing", {{"my-archive.lbr", 2}}, "zz*", ""},
    // A bare drive or folder: the lowest 8.3 library, as today; else the
    // lowest long one. -l knows no drives, and a folder is no library.
    {"BareDriveWithShortAndLongNames", {{"b/aaa-long-name.lbr", 2}, {"b/ZED.LBR", 1}}, "B:", "b/ZED.LBR",
     std::vector<std::string>{}, {{'B', "b"}}},
    {"BareDriveWithOnlyLongNames",
     {{"b/bbb-long-name.LBR", 3}, {"b/aaa-long-name.lbr", 2}, {"b/.aaa-hidden.lbr", 4}, {"b/aaa-notes.txt", 5}},
     "B:",
     "b/aaa-long-name.lbr",
     std::vector<std::string>{},
     {{'B', "b"}}},
    {"FolderWithOnlyLongNames", {{"sub/bbb-long-name.LBR", 3}, {"sub/aaa-long-name.lbr", 2}}, "sub/", "sub/aaa-long-name.lbr",
     std::vector<std::string>{}},
    // Where -l opens a path as it is given, and the walk wants .LBR.
    {"FileWithoutExtension", {{"FOO", 2}, {"FOO.LBR", 1}}, "FOO", "FOO.LBR"},
    {"FileWithoutExtensionInAnotherCase", {{"foo", 2}, {"FOO.LBR", 1}}, "FOO", "FOO.LBR"},
    {"OnlyAFileWithoutExtension", {{"foo", 2}}, "FOO", "", std::vector<std::string>{"foo"}},
    {"AnotherExtension", {{"FOO.ARC", 2}, {"FOO.LBR", 1}}, "FOO.ARC", "FOO.LBR",
     std::vector<std::string>{"FOO.ARC"}},
    {"NothingOfThatName", {{"FOO.LBR", 1}, {"foo", 0}}, "foo", "FOO.LBR"},
};

// The name the walk's summary shows for a file: the path as given, or the
// drive and the name.
std::string walkShows(const BothFrontEnds& c) {
  if (c.argument.find('/') != std::string::npos) return c.opens;
  const std::size_t slash = c.opens.rfind('/');
  const std::string name = slash == std::string::npos ? c.opens : c.opens.substr(slash + 1);
  const char drive = c.argument.size() >= 2 && c.argument[1] == ':' ? c.argument[0] : 'A';
  return std::string(1, drive) + ":" + name;
}

std::uint16_t recordsOf(const BothFrontEnds& c, const std::string& path) {
  for (const StartFile& file : c.files) {
    if (file.path == path) return file.directoryRecords;
  }
  ADD_FAILURE() << path << " is not among the files";
  return 0;
}

// The libraries -l took: its JSON documents, one after another.
std::vector<std::string> listedLibraries(const RunResult& run) {
  std::vector<std::string> libraries;
  std::istringstream documents(bytesToString(run.out));
  while ((documents >> std::ws).peek() != std::char_traits<char>::eof()) {
    nlohmann::json document;
    documents >> document;
    libraries.push_back(document["library"]);
  }
  return libraries;
}

class StartupBothFrontEnds : public ::testing::TestWithParam<BothFrontEnds> {};

TEST_P(StartupBothFrontEnds, OpenTheSameFile) {
  const BothFrontEnds& c = GetParam();
  TempDir dir;
  writeStartFiles(dir, c.files);
  Env mapped;
  for (const auto& [letter, folder] : c.drives) mapped.emplace_back(std::string("ZOBRIX_DRIVE_") + letter, dir.file(folder));

  const RunResult walk = runProgram(zobrixExe(), {c.argument}, {}, dir.path(), startDrives(mapped));
  ASSERT_TRUE(walk.exitedNormally()) << walk;
  const std::string header = banner() + "\r\n" + framedMenu();
  if (c.opens.empty()) {
    EXPECT_EQ(1, walk.exitStatus);
    EXPECT_TRUE(sameBytes(toBytes(header + kNotFound), walk.out)) << walk;
  } else {
    EXPECT_EQ(0, walk.exitStatus);
    EXPECT_TRUE(sameBytes(toBytes(header + startOpened(walkShows(c), recordsOf(c, c.opens))), walk.out)) << walk;
  }

  const std::vector<std::string> expected =
      c.listed ? *c.listed : c.opens.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opens};
  const RunResult list = runProgram(zobrixExe(), {"-l", "--json", "--", c.argument}, {}, dir.path(), startDrives());
  ASSERT_TRUE(list.exitedNormally()) << list;
  EXPECT_EQ(expected.empty() ? 2 : 0, list.exitStatus) << list;
  EXPECT_EQ(expected, listedLibraries(list)) << list;
}

INSTANTIATE_TEST_SUITE_P(Names, StartupBothFrontEnds, ::testing::ValuesIn(kBothFrontEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder that may be searched but not listed (mode 0311) still gives a
// name that needs no listing, to the walk and to -l alike.
TEST(StartupBothFrontEndsUnlisted, AFolderThatCannotBeListedStillGivesTheNameWithLbr) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("shut"));
  dir.write("shut/my-archive.lbr", startLibrary(2));
  ASSERT_EQ(0, ::chmod(dir.file("shut").c_str(), 0311));
  const std::optional<RunResult> walk = runBoundByModes(zobrixExe(), {"shut/my-archive"}, dir.path(), startDrives());
  const std::optional<RunResult> list = runBoundByModes(zobrixExe(), {"-l", "--json", "shut/my-archive"}, dir.path());
  ::chmod(dir.file("shut").c_str(), 0755);
  if (!walk || !list) GTEST_SKIP() << "root, and no setpriv to run without its rights";
  EXPECT_TRUE(sameBytes(toBytes(banner() + "\r\n" + framedMenu() + startOpened("shut/my-archive.lbr", 2)), walk->out))
      << *walk;
  EXPECT_EQ(std::vector<std::string>{"shut/my-archive.lbr"}, listedLibraries(*list)) << *list;
}

// ---------------------------------------------------------------------------
// The library is only ever read

struct timespec startModified(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(0, ::stat(path.c_str(), &status)) << path;
  return status.st_mtim;
}

ino_t startInode(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(0, ::stat(path.c_str(), &status)) << path;
  return status.st_ino;
}

// Members named like the library itself, plainly and as a squeezed member's
// stored name would be, extracted to the library's own folder: the one way an
// extraction could reach the library.
TEST(StartupLibraryUntouched, ExtractingIntoItsOwnFolderLeavesBytesAndTimeAlone) {
  TempDir dir;
  const Bytes library = LbrWriter()
                            .member("TEST.LBR", toBytes("would overwrite the library\r\n"))
                            .member("NOTE.TXT", toBytes("a note\r\n"))
                            .member("TEST.LBR", toBytes("again, quick\r\n"))
                            .member("TEST.LQR", squeeze(toBytes("squeezed\r\n"), "TEST.LBR"))
                            .build();
  const std::string path = dir.write("TEST.LBR", library);
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};  // an old time: any write moves it
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), old, 0));
  const struct timespec before = startModified(path);
  const ino_t inode = startInode(path);

  const RunResult r = runProgram(zobrixExe(), {"TEST"}, toBytes("E\rE\rQ\rE\rX"), dir.path(), startDrives());
  ASSERT_TRUE(r.exitedNormally()) << r;
  EXPECT_EQ(0, r.exitStatus) << r;

  EXPECT_TRUE(sameBytes(library, dir.read("TEST.LBR")));
  const struct timespec after = startModified(path);
  EXPECT_EQ(before.tv_sec, after.tv_sec);
  EXPECT_EQ(before.tv_nsec, after.tv_nsec);
  EXPECT_EQ(inode, startInode(path));
  // The run did extract: the other member is there.
  EXPECT_TRUE(dir.exists("NOTE.TXT")) << r;
}

}  // namespace
}  // namespace zobrix::testing
