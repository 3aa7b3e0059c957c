// A member's JSON document: the fields every member has, in their order,
// with the reader's own in the places its description gives them (after
// the name, after the method, and with -v before the decoded size); the
// recorded decoded size only where the archive records one. And the texts
// of a date and a ratio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/report/member_report.h"

namespace zobrix::testing {
namespace {

std::vector<std::string> keysOf(const cli::Json& json) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  return keys;
}

TEST(MemberReport, TheReadersFieldsStandWhereItsDescriptionPutsThem) {
  cli::MemberView view;
  view.member.slot = 3;
  view.member.name = "A.TXT";
  view.member.storedBytes = 10;
  cli::MemberCheck check;
  check.decodedBytes = 10;
  cli::MemberDescription description;
  description.method = "own";
  description.placeFields = {{"place", std::uint64_t{1}}};
  description.methodFields = {{"level", std::string("two")}, {"os", nullptr}};
  description.verboseFields = {{"crc_value", std::uint64_t{0xBEEF}}};
  cli::ScriptOptions options;

  const cli::Json plain = cli::memberDocument(options, view, check, description);
  EXPECT_EQ(keysOf(plain),
            (std::vector<std::string>{"slot", "name", "place", "bytes", "method", "level", "os", "decoded_name",
                                      "comment", "crc", "created", "created_epoch", "modified", "modified_epoch"}));
  EXPECT_EQ(plain["level"], "two");
  EXPECT_TRUE(plain["os"].is_null());

  options.verbose = true;
  view.member.originalBytes = 40;
  const cli::Json verbose = cli::memberDocument(options, view, check, description);
  EXPECT_EQ(keysOf(verbose),
            (std::vector<std::string>{"slot", "name", "place", "bytes", "original_bytes", "method", "level", "os",
                                      "decoded_name", "comment", "crc", "created", "created_epoch", "modified",
                                      "modified_epoch", "crc_value", "decoded_bytes", "fault"}));
  EXPECT_EQ(verbose["crc_value"], 0xBEEF);
  EXPECT_EQ(verbose["original_bytes"], 40);
}

TEST(MemberReport, DatesAndRatiosAsText) {
  EXPECT_EQ(cli::dateText(std::nullopt), "-");
  EXPECT_EQ(cli::dateText(EntryDate{1990, 10, 3, 14, 52, 0}), "1990-10-03 14:52:00");
  EXPECT_EQ(cli::ratioText(52, 100), "52%");
  EXPECT_EQ(cli::ratioText(1, 3), "33%");
  EXPECT_EQ(cli::ratioText(5, 0), "-");
}

}  // namespace
}  // namespace zobrix::testing
