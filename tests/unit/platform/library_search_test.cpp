// The pieces of the library search that a folder cannot show on its own:
// how a wildcard's name part matches a name beyond 8.3, as DOS matches a
// field at any length, and the order in which names are taken. Which file
// each argument opens is tested end to end, through both front ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/library_search.h"

namespace zobrix::testing {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(LibrarySearchMatchesAsDos, MatchesANamePartAsDosMatchesAField) {
  const std::vector<MatchCase> cases = {
      {"my*", "my-archive", true},
      {"MY*", "my-Archive", true},          // case ignored
      {"*", "anything at all", true},
      {"my-archiv?", "my-archive", true},   // "?" is one character
      {"my-archiv?", "my-archiv", true},    // or none, past the name's end
      {"my-archiv?", "my-archivist", false},
      {"m?-archive", "my-archive", true},
      {"m?-archive", "m-archive", false},   // inside the name it stands for one
      {"my*zzz", "my-archive", true},       // after "*" nothing counts, as in DOS
      {"my-archive", "my-archive", true},
      {"my-archive", "my-archives", false}, // no wildcard: the whole name
      {"my-archives", "my-archive", false},
      {"release.1.*", "release.1.2", true}, // periods inside a name part are characters
      {"release.2*", "release.1.2", false},
      {"my", "my ", true},                  // trailing blanks are the field's padding
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(c.matches, matchesAsDos(c.pattern, c.name)) << '"' << c.pattern << "\" against \"" << c.name << '"';
  }
}

TEST(LibrarySearchOrder, LowestByUpperCasedBytesThenByTheirOwn) {
  // Each name comes before the next.
  const std::vector<std::string> ordered = {
      "APPLE.LBR", "apple.lbr", "banana.lbr", "BANANA2.LBR", "FOO.LBR", "FOO.Lbr", "FOO.lbr", "Foo.LBR",
      "foo.lbr",   "foo.lbr~",  "ZED.LBR",    "\xC3\x89T\xC3\x89.LBR"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(searchOrder(ordered[i], ordered[i + 1])) << ordered[i] << " before " << ordered[i + 1];
    EXPECT_FALSE(searchOrder(ordered[i + 1], ordered[i])) << ordered[i + 1] << " after " << ordered[i];
  }
  EXPECT_FALSE(searchOrder("FOO.LBR", "FOO.LBR"));
}

TEST(LibrarySearchNames, TellsWhichNamesBothFrontEndsReadAsALibrary) {
  for (const char* name : {"FOO", "foo.lbr", "Foo.Lbr", "my.file.LBR", "verylongname", "B:FOO"})
    EXPECT_TRUE(isLibraryName(name)) << name;
  for (const char* name : {"FOO.ARC", "foo.lbr.gz", "release.1.2", "FOO.LBRX"})
    EXPECT_FALSE(isLibraryName(name)) << name;
}

}  // namespace
}  // namespace zobrix::testing
