// Putting a new library in an old one's place: the lock on the folder that
// turns a second run away for as long as the first holds it, and the
// read-back, which refuses a new library that does not read as the one
// meant (a copy without its old records, a file not under a good CRC, a
// packed file of another name or other bytes, a directory of other
// members, bytes that are no library), leaving the old library as it was
// and nothing beside it.
#include "cli/library_writing/library_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lbr/library_image.h"
#include "platform/file_handle.h"
#include "platform/sha256.h"
#include "support/bytes.h"
#include "support/process_runner.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using cli::ExpectedMember;
using cli::Installed;
using cli::LibraryPlace;
using cli::Located;
using Names = std::vector<std::string>;

const Bytes kOldLibrary = toBytes("the old library, as it was");

Sha256::Digest digestOf(const Bytes& bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.final();
}

LibraryPlace located(const TempDir& dir, const std::string& name) {
  LibraryPlace place;
  std::string failure;
  EXPECT_EQ(cli::locateLibrary(dir.file(name), place, failure), Located::found) << failure;
  return place;
}

TEST(LibraryInstall, TheLockTurnsEveryOtherRunInTheFolderAwayUntilItIsLetGo) {
  TempDir dir;
  dir.write("LIB.LBR", kOldLibrary);
  std::string failure;
  LibraryPlace first;
  ASSERT_EQ(cli::locateLibrary(dir.file("LIB.LBR"), first, failure), Located::found) << failure;
  for (const char* name : {"LIB.LBR", "OTHER.LBR", "NEW.LBR"}) {
    LibraryPlace second;
    EXPECT_EQ(cli::locateLibrary(dir.file(name), second, failure), Located::locked) << name;
  }
  // Any other program's flock on the folder counts as well.
  first.folderFd = FileHandle();
  FileHandle other(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(flock(other.get(), LOCK_EX | LOCK_NB), 0);
  LibraryPlace third;
  EXPECT_EQ(cli::locateLibrary(dir.file("LIB.LBR"), third, failure), Located::locked);
  other = FileHandle();
  EXPECT_EQ(cli::locateLibrary(dir.file("LIB.LBR"), third, failure), Located::found) << failure;
  EXPECT_TRUE(third.exists);
  EXPECT_EQ(dir.entries(), Names{"LIB.LBR"});  // the lock leaves no file behind
}

// A new library of three members: one copied with its records (under a CRC
// they do not match, as a copy keeps it), a file stored, a file squeezed;
// and what the read-back expects of each.
struct NewLibrary {
  Bytes copiedRecords = crlfText({"an old member's one record"});
  Bytes stored = toBytes("a file stored\r\n");
  Bytes text = numberedLines(200, "a file squeezed, line ");
  Bytes squeezed = squeeze(text, "SQ.TXT");
  LibraryImage image;
  std::vector<ExpectedMember> expected;

  NewLibrary() {
    copiedRecords.resize(128, 0x1A);
    DirectoryEntry old;
    old.status = kEntryActive;
    old.name = {'O', 'L', 'D', ' ', ' ', ' ', ' ', ' '};
    old.extension = {'T', 'X', 'T'};
    old.length = 1;
    old.crc = 0x1234;
    const ImageMember members[] = {copiedMember(old, copiedRecords), packedMember("NEW.TXT", stored, {}),
                                   packedMember("SQ.TQT", squeezed, {})};
    image = buildLibraryImage(members, {});
    expected = {{ExpectedMember::Kind::copied, digestOf(copiedRecords), copiedRecords.size(), {}},
                {ExpectedMember::Kind::stored, digestOf(stored), stored.size(), {}},
                {ExpectedMember::Kind::packed, digestOf(text), text.size(), "SQ.TXT"}};
  }
};

TEST(LibraryInstall, ALibraryThatReadsBackTakesTheOldOnesPlaceWithItsMode) {
  TempDir dir;
  dir.write("LIB.LBR", kOldLibrary);
  ASSERT_EQ(chmod(dir.file("LIB.LBR").c_str(), 0640), 0);
  const NewLibrary library;
  ASSERT_TRUE(library.image.written());
  LibraryPlace place = located(dir, "LIB.LBR");
  std::string failure;
  ASSERT_EQ(cli::installLibrary(place, library.image, library.expected, failure), Installed::done) << failure;
  EXPECT_EQ(dir.read("LIB.LBR"), library.image.bytes);
  EXPECT_EQ(dir.entries(), Names{"LIB.LBR"});
  struct stat status {};
  ASSERT_EQ(stat(dir.file("LIB.LBR").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

struct Refusal {
  const char* name;
  std::function<void(NewLibrary&)> spoil;  // what makes the new library not the one meant
  std::string why;
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

const Refusal kRefusals[] = {
    {"ACopyWithoutItsOldRecords", [](NewLibrary& l) { l.expected[0].digest = digestOf(toBytes("other")); },
     "OLD.TXT does not hold its old records"},
    {"AStoredFileOfOtherBytes", [](NewLibrary& l) { l.expected[1].digest = digestOf(toBytes("other")); },
     "NEW.TXT does not hold the file's bytes under a good CRC"},
    {"AStoredFileLongerThanItsRecords", [](NewLibrary& l) { l.expected[1].length = 129; },
     "NEW.TXT does not hold the file's bytes under a good CRC"},
    {"APackedFileOfAnotherName", [](NewLibrary& l) { l.expected[2].name = "OTHER.TXT"; },
     "SQ.TQT does not name OTHER.TXT"},
    {"APackedFileOfOtherBytes", [](NewLibrary& l) { l.expected[2].digest = digestOf(toBytes("other")); },
     "SQ.TQT does not decode to the file's bytes"},
    {"ADirectoryOfOtherMembers", [](NewLibrary& l) { l.expected.pop_back(); },
     "its directory does not read back as written"},
    {"BytesThatAreNoLibrary", [](NewLibrary& l) { l.image.bytes = toBytes("no library at all"); },
     "it is not read as a library"},
};

class LibraryReadBack : public ::testing::TestWithParam<Refusal> {};

TEST_P(LibraryReadBack, RefusesALibraryThatIsNotTheOneMeantAndLeavesTheOldOne) {
  TempDir dir;
  dir.write("LIB.LBR", kOldLibrary);
  NewLibrary library;
  GetParam().spoil(library);
  LibraryPlace place = located(dir, "LIB.LBR");
  std::string failure;
  EXPECT_EQ(cli::installLibrary(place, library.image, library.expected, failure), Installed::failed);
  EXPECT_EQ(failure, "the new library did not read back as written (" + GetParam().why + ")");
  EXPECT_EQ(dir.read("LIB.LBR"), kOldLibrary);
  EXPECT_EQ(dir.entries(), Names{"LIB.LBR"});
}

INSTANTIATE_TEST_SUITE_P(Every, LibraryReadBack, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// A packed member whose data ends early is refused with the reason its
// test gives.
TEST(LibraryInstall, APackedFileThatDoesNotTestGoodIsRefused) {
  TempDir dir;
  NewLibrary library;
  library.squeezed.resize(library.squeezed.size() / 2);
  const ImageMember members[] = {packedMember("SQ.TQT", library.squeezed, {})};
  library.image = buildLibraryImage(members, {});
  library.expected = {library.expected[2]};
  LibraryPlace place = located(dir, "NEW.LBR");
  std::string failure;
  EXPECT_EQ(cli::installLibrary(place, library.image, library.expected, failure), Installed::failed);
  EXPECT_TRUE(failure.starts_with("the new library did not read back as written (SQ.TQT does not test good: "))
      << failure;
  EXPECT_EQ(dir.entries(), Names{});  // no library was made
}

}  // namespace
}  // namespace zobrix::testing
