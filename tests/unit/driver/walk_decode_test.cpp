// The walk that decodes crunched and CrLZH members, on the fake system:
// what it reads of the library, and the break key at every service of an
// extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/bytes.h"
#include "support/cruncher.h"
#include "support/fake_dos.h"
#include "support/lbr_writer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

// How often the member's first record was read during the run.
long readsOfRecord(const FakeDos& fake, std::uint16_t record) {
  const std::string suffix = "@" + std::to_string(record);
  return std::count_if(fake.log.begin(), fake.log.end(),
                       [&](const std::string& entry) { return entry.starts_with("read ") && entry.ends_with(suffix); });
}

// A header that names no known generation is only known to be one once it
// has been read whole, perhaps past the first chunk: the member is then
// started again for the stored road. A known one is read once.
TEST(WalkDecodeReads, AnUnknownRevisionStartsTheMemberAgain) {
  for (std::uint8_t revision : {std::uint8_t{0x20}, std::uint8_t{0x30}}) {
    SCOPED_TRACE(revision);
    const Bytes member = revision == 0x20 ? crunch(toBytes("text"), {.nameField = "T.TXT"})
                                          : concat({crunchHeader("T.TXT", revision), toBytes("text")});
    FakeDos fake;
    fake.walkOptions.decodeAll = true;
    LbrWriter writer;
    writer.member("T.TZT", member);
    fake.runLibrary(writer.build(), "VX");
    const std::uint16_t first = writer.directoryRecordCount();
    EXPECT_EQ(readsOfRecord(fake, first), revision == 0x20 ? 1 : 2);
    const std::string console = fake.consoleText();
    EXPECT_EQ(console.find(kUnsqueezing), std::string::npos);
    EXPECT_EQ(console.find("  uncrunching -> T.TXT\r\n\r\ntext") != std::string::npos, revision == 0x20) << console;
  }
}

// E of a member decoded through more than one write-out, with a break at
// each service in turn: the walk goes on to the next member, and the file,
// if made, holds whole write-outs of the decoded bytes, or all of them.
TEST(WalkDecodeBreak, ABreakAtAnyServiceOfAnExtractionLeavesAPrefixOfTheDecodedBytes) {
  const Bytes text = numberedLines(1500);
  const Bytes library = LbrWriter()
                            .member("LINES.TZT", crunch(text, {.nameField = "LINES.TXT"}))
                            .member("NEXT.TXT", toBytes("next\r\n"))
                            .build();
  auto session = [&](std::optional<long> breakAt) {
    FakeDos fake;
    fake.walkOptions.decodeAll = true;
    fake.breakAtService = breakAt;
    fake.runLibrary(library, "E\rX");
    return fake;
  };
  const FakeDos whole = session(std::nullopt);
  ASSERT_NE(whole.file('A', "LINES.TXT"), nullptr);
  EXPECT_TRUE(sameBytes(text, *whole.file('A', "LINES.TXT")));

  for (long at = 1; at <= whole.services; ++at) {
    const FakeDos fake = session(at);
    const std::string console = fake.consoleText();
    if (console.find(kDestinationPrompt) == std::string::npos) continue;  // the break came before E
    EXPECT_NE(console.find("    2. NEXT    .TXT"), std::string::npos) << "break at service " << at;
    const Bytes* file = fake.file('A', "LINES.TXT");
    if (file == nullptr) continue;
    EXPECT_TRUE(file->size() % 13823 == 0 || file->size() == text.size()) << "break at service " << at;
    EXPECT_TRUE(sameBytes(Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(file->size())), *file))
        << "break at service " << at;
  }
}

}  // namespace
}  // namespace zobrix::testing
