// The rules the script modes apply to names: which file name a stored name
// gives (or why none), and how names are shown.
#include <gtest/gtest.h>

#include <string>

#include "cli/archive/file_names.h"
#include "lbr/member_name.h"

namespace zobrix::cli {
namespace {

struct NameCase {
  std::string stored;
  std::string name;  // empty: refused
};

TEST(CliNames, OutputNamesDropDirectoriesAttributesAndBlanks) {
  const NameCase cases[] = {
      {"SAGE.DOC", "SAGE.DOC"},
      {"ZEX/SAGE.DOC", "SAGE.DOC"},
      {"../X", "X"},
      {"/etc/x", "x"},
      {"A:\\DOS\\F.COM", "F.COM"},
      {"B:F.COM", "F.COM"},
      {"02/14/85", "85"},
      {"CRLZH20.CO\xCD", "CRLZH20.COM"},
      {"\xC1\xC2.\xC3", "AB.C"},
      {"  NAME  .  EX ", "NAME.EX"},
      {"NAME.", "NAME"},
      {"NAME .   ", "NAME"},
      {"A..B", "A..B"},
      {"", ""},
      {"   ", ""},
      {".", ""},
      {"..", ""},
      {"ZEX/", ""},
      {".DOC", ""},
      {"  .DOC", ""},
      {"BEL\x07.TXT", ""},
      {"DEL\x7F", ""},
      {"\x8A.TXT", ""},  // a control byte once bit 7 is cleared
  };
  for (const NameCase& c : cases) {
    TargetName out = targetName(c.stored, false);
    EXPECT_EQ(out.name, c.name) << shownText(c.stored);
    EXPECT_EQ(out.refusal.empty(), !c.name.empty()) << shownText(c.stored);
  }
  EXPECT_EQ(targetName("ZEX/Sage.DOC", true).name, "sage.doc");
}

TEST(CliNames, DirectoryNamesAndShownText) {
  DirectoryEntry entry;
  std::string name = "RCPCLED ";
  std::copy(name.begin(), name.end(), entry.name.begin());
  entry.extension = {'D', 'O', 0xC3};
  EXPECT_EQ(directoryName(entry), "RCPCLED.DOC");
  entry.extension = {' ', ' ', ' '};
  EXPECT_EQ(directoryName(entry), "RCPCLED");

  EXPECT_EQ(shownText("A\x01" "B\x1B[2J\x7F\x80\xFF"), "A^AB^[[2J^?\\x80\\xFF");
  EXPECT_EQ(shownText("plain text"), "plain text");
}

}  // namespace
}  // namespace zobrix::cli
