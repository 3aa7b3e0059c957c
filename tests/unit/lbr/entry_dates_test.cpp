// What date and time a directory entry's words stand for.
#include <gtest/gtest.h>

#include <optional>

#include "lbr/entry_dates.h"

namespace zobrix {
namespace {

// Tests entryDate at the edges of its day count and time fields, then which of an entry's two date
// and time pairs memberDate picks.
TEST(CliDates, DayOneIsTheFirstOf1978) {
  std::optional<EntryDate> first = entryDate(1, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(isoText(*first), "1978-01-01T00:00:00");
  // 1978 has 365 days, so day 366 is the next New Year's Day.
  EXPECT_EQ(isoText(*entryDate(366, 0)), "1979-01-01T00:00:00");
  // 1980 starts at day 731 and February at 762; 28 days on is the leap day.
  EXPECT_EQ(isoText(*entryDate(790, 0)), "1980-02-29T00:00:00");
  EXPECT_EQ(isoText(*entryDate(65535, 0)), "2157-06-05T00:00:00");
  // 23:59:58 in the DOS layout: hours 15-11, minutes 10-5, seconds / 2 4-0.
  EXPECT_EQ(isoText(*entryDate(5000, 23 << 11 | 59 << 5 | 29)), "1991-09-09T23:59:58");
}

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
  // The changed time is still 0, so midnight shows that date and time come from the same pair.
  entry.changedDate = 2;
  EXPECT_EQ(isoText(*memberDate(entry, false)), "1978-01-02T00:00:00");
  EXPECT_EQ(isoText(*memberDate(entry, true)), "1978-01-01T01:00:00");
}

}  // namespace
}  // namespace zobrix
