// The rules the script modes apply to names and dates: which file name a
// stored name gives (or why none), how names are shown, and what date and
// time an entry's words stand for.
#include <gtest/gtest.h>

#include <string>

#include "cli/entry_dates.h"
#include "cli/file_names.h"

namespace zobrix::cli {
namespace {

// Pins down the pure conversions behind the script modes: stored name to output name, raw bytes to
// printable text, and day and time words to a date. Tables and fixed values feed the functions
// directly, with no library file. A refused name or date is a normal result here, given as an
// empty name with a reason or as an empty optional.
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
    // A reason is given exactly when there is no name.
    EXPECT_EQ(out.refusal.empty(), !c.name.empty()) << shownText(c.stored);
  }
  // The flag lowers the case of what is left after the directory is dropped.
  EXPECT_EQ(targetName("ZEX/Sage.DOC", true).name, "sage.doc");
}

TEST(CliNames, DirectoryNamesAndShownText) {
  DirectoryEntry entry;
  // The trailing blank fills the eight-byte field and must not reach the shown name.
  std::string name = "RCPCLED ";
  std::copy(name.begin(), name.end(), entry.name.begin());
  entry.extension = {'D', 'O', 0xC3};
  EXPECT_EQ(directoryName(entry), "RCPCLED.DOC");
  entry.extension = {' ', ' ', ' '};
  EXPECT_EQ(directoryName(entry), "RCPCLED");

  // Here bit 7 is not cleared: control bytes turn into caret forms, bytes from 0x80 up into hex.
  EXPECT_EQ(shownText("A\x01" "B\x1B[2J\x7F\x80\xFF"), "A^AB^[[2J^?\\x80\\xFF");
  EXPECT_EQ(shownText("plain text"), "plain text");
}

TEST(CliDates, DayOneIsTheFirstOf1978) {
  std::optional<EntryDate> first = entryDate(1, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(isoText(*first), "1978-01-01T00:00:00");
  EXPECT_EQ(isoText(*entryDate(366, 0)), "1979-01-01T00:00:00");
  // Day 731 is 1 January 1980; 59 days later is 29 February.
  EXPECT_EQ(isoText(*entryDate(790, 0)), "1980-02-29T00:00:00");
  EXPECT_EQ(isoText(*entryDate(65535, 0)), "2157-06-05T00:00:00");
  // 23:59:58 in the DOS layout: hours 15-11, minutes 10-5, seconds / 2 4-0.
  EXPECT_EQ(isoText(*entryDate(5000, 23 << 11 | 59 << 5 | 29)), "1991-09-09T23:59:58");
}

// Day 0 means no date, whatever the time says. A bad time refuses the whole date instead of
// falling back to midnight.
TEST(CliDates, NoDateOrATimeOutOfRangeIsNoDate) {
  EXPECT_FALSE(entryDate(0, 0));
  EXPECT_FALSE(entryDate(0, 12 << 11));
  EXPECT_FALSE(entryDate(100, 24 << 11));
  EXPECT_FALSE(entryDate(100, 60 << 5));
  EXPECT_FALSE(entryDate(100, 30));  // 60 seconds
}

TEST(CliDates, TheLastChangeFallsBackToTheCreation) {
  DirectoryEntry entry;
  entry.createdDate = 1;
  entry.createdTime = 1 << 11;
  EXPECT_EQ(isoText(*memberDate(entry, false)), "1978-01-01T01:00:00");
  entry.changedDate = 2;
  // The change date brings its own time, here midnight; the creation's 01:00 is not mixed in.
  EXPECT_EQ(isoText(*memberDate(entry, false)), "1978-01-02T00:00:00");
  EXPECT_EQ(isoText(*memberDate(entry, true)), "1978-01-01T01:00:00");
}

}  // namespace
}  // namespace zobrix::cli
