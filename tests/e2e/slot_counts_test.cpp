// The walk's summary line and -l's slot counts over one table of
// libraries: both count by the same rule, so they agree wherever the
// walk's 16-bit slot arithmetic does not wrap, and the rows where it does
// show the wrap (a 16,384-record directory has 65,536 slots: 0 in 16 bits).
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

struct Slots {
  std::uint32_t maximum = 0;
  std::uint32_t free = 0;
};

struct SlotCase {
  const char* why;
  std::uint16_t directoryRecords;
  std::vector<std::uint8_t> statuses;  // of entries 1, 2, ...: the rest never used
  Slots walk;                          // what the summary line shows
  Slots list;                          // what -l counts
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.why; }

const SlotCase kSlotCases[] = {
    {"one record, two members", 1, {kLbrActive, kLbrActive}, {4, 1}, {4, 1}},
    {"deleted entries count as free", 2, {kLbrActive, kLbrDeleted, kLbrActive, kLbrDeleted}, {8, 5}, {8, 5}},
    // Counting stops at the first entry never used: the member after it is
    // listed, yet its slot counts as free.
    {"an active entry after a never-used one", 2, {kLbrActive, kLbrUnused, kLbrActive}, {8, 6}, {8, 6}},
    {"16,384 records: 65,536 slots, 0 in 16 bits", 16384, {kLbrActive}, {0, 0}, {65536, 65534}},
    {"16,385 records: 65,540 slots, 4 in 16 bits", 16385, {kLbrActive, kLbrActive}, {4, 1}, {65540, 65537}},
};

Bytes libraryOf(const SlotCase& c) {
  LbrWriter writer;
  writer.directoryRecords(c.directoryRecords);
  std::uint16_t index = writer.appendRecords(toBytes("member\r\n"));
  int number = 0;
  for (std::uint8_t status : c.statuses) {
    writer.entry(LbrEntry::named("M" + std::to_string(++number) + ".TXT", index, 1, status));
  }
  return writer.build();
}

class SlotCounts : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotCounts, TheWalkAndTheListingCountAlike) {
  const SlotCase& c = GetParam();
  TempDir dir;
  dir.write("SLOTS.LBR", libraryOf(c));

  RunResult walk = runProgram(zobrixExe(), {"SLOTS"}, toBytes("X"), dir.path());
  std::smatch shown;
  std::string walked = bytesToString(walk.out);
  ASSERT_TRUE(std::regex_search(walked, shown, std::regex("maximum slots: *([0-9]+); free slots: *([0-9]+)")))
      << walk;
  EXPECT_EQ(std::stoul(shown[1]), c.walk.maximum);
  EXPECT_EQ(std::stoul(shown[2]), c.walk.free);

  RunResult list = runProgram(zobrixExe(), {"-l", "SLOTS.LBR"}, {}, dir.path());
  std::string listed = bytesToString(list.out);
  ASSERT_TRUE(std::regex_search(listed, shown, std::regex("; ([0-9]+) slots, ([0-9]+) free"))) << list;
  EXPECT_EQ(std::stoul(shown[1]), c.list.maximum);
  EXPECT_EQ(std::stoul(shown[2]), c.list.free);
}

INSTANTIATE_TEST_SUITE_P(Table, SlotCounts, ::testing::ValuesIn(kSlotCases));

}  // namespace
}  // namespace zobrix::testing
