// The program driver on the fake system: the banner's system name, the exit
// statuses, a library that cannot be opened, and the break key at every
// service of a short session, which must act only while ? shows its menu
// (and at a key wait, where it is the key 0x03).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/fake_dos.h"
#include "support/lbr_writer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

// A menu of our own; its 0xDA byte shows that the block goes out unchanged.
constexpr std::uint8_t kDriverMenuBytes[] = {'\r', '\n', 0xDA, 'm', 'e', 'n', 'u', '\r', '\n'};
const MenuBlock kDriverMenu(kDriverMenuBytes, sizeof kDriverMenuBytes);
const std::string kDriverMenuText(reinterpret_cast<const char*>(kDriverMenuBytes), sizeof kDriverMenuBytes);

// Banner, menu and summary of the two-member library below.
const std::string kDriverHeader = banner() + "\r\n" + kDriverMenuText + summaryLine(4, 1);
const std::string kDriverLineA = memberLine(1, "A", "TXT", 1);
const std::string kDriverLineB = memberLine(2, "B", "TXT", 1);

Bytes driverLibrary() {
  return LbrWriter().member("A.TXT", toBytes("alpha\r\n")).member("B.TXT", toBytes("beta\r\n")).build();
}

struct DriverRun {
  std::string console;
  int status = -1;
  int flushes = 0;
  long services = 0;
};

// A session on TEST.LBR with the keys ? (at A) and X (at A again).
DriverRun driverSession(std::optional<long> breakAt, const std::string& keys = "?X") {
  FakeDos fake;
  fake.breakAtService = breakAt;
  DriverRun run;
  run.status = fake.runLibrary(driverLibrary(), keys, kDriverMenu);
  run.console = fake.consoleText();
  run.flushes = fake.flushes;
  run.services = fake.services;
  int logged = 0;
  for (const std::string& entry : fake.log) logged += entry == "flush" ? 1 : 0;
  EXPECT_EQ(fake.flushes, logged) << "every flush is logged";
  return run;
}

// What the session shows when no break acts.
const std::string kDriverUnbroken =
    kDriverHeader + kDriverLineA + "?  \r\n" + kDriverMenuText + "\r\n" + kDriverLineA + "X  ";

// ---------------------------------------------------------------------------
// Banner

TEST(DriverBanner, NamesConcurrentPcDosWhenVectorE0OffsetIsNonZeroElseMsDos) {
  struct Vector {
    std::uint16_t offset;
    const char* systemName;
  };
  const Vector cases[] = {{0x0000, "MS-"}, {0x0001, "Concurrent PC "}, {0x0100, "Concurrent PC "},
                          {0xFFFF, "Concurrent PC "}};
  for (const Vector& c : cases) {
    SCOPED_TRACE(c.offset);
    FakeDos fake(std::vector<std::string>{});
    fake.vectorE0 = c.offset;
    EXPECT_EQ(kExitUsage, fake.run(kDriverMenu));
    EXPECT_TRUE(sameBytes(toBytes(banner(c.systemName) + "\r\n" + kUsage + "\r\n"), fake.console));
  }
}

TEST(DriverBanner, ConcurrentPcBannerStandsBeforeTheMenuToo) {
  FakeDos fake;
  fake.vectorE0 = 0x1234;
  EXPECT_EQ(kExitNormal, fake.runLibrary(driverLibrary(), "X", kDriverMenu));
  const std::string expected =
      banner("Concurrent PC ") + "\r\n" + kDriverMenuText + summaryLine(4, 1) + kDriverLineA + "X  ";
  EXPECT_TRUE(sameBytes(toBytes(expected), fake.console));
}

// ---------------------------------------------------------------------------
// Exit statuses

TEST(DriverExit, StatusTellsHowTheProgramEnded) {
  struct Ending {
    const char* name;
    std::vector<std::string> args;
    Bytes library;  // TEST.LBR on drive A
    std::string keys;
    int status;
    std::string tail;  // how the console ends
  };
  const Ending cases[] = {
      {"X", {"TEST"}, driverLibrary(), "X", 0, kDriverLineA + "X  "},
      {"end of keys", {"TEST"}, driverLibrary(), "", 0, kDriverLineA},
      {"end of keys after a skip", {"TEST"}, driverLibrary(), "N", 0, kDriverLineA + "N  \r\n" + kDriverLineB},
      {"walk without members", {"TEST"}, LbrWriter().deleted("A.TXT", toBytes("a")).build(), "X", 0,
       "free slots:    3\r\n\r\n\r\n"},
      {"missing library", {"NOPE"}, driverLibrary(), "X", 1, kDriverMenuText + kNotFound},
      {"empty library", {"TEST"}, Bytes{}, "X", 1, kDriverMenuText + kPrematureEnd},
      {"no argument", {}, driverLibrary(), "X", 2, kUsage + "\r\n"},
  };
  for (const Ending& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos fake(c.args);
    EXPECT_EQ(c.status, fake.runLibrary(c.library, c.keys, kDriverMenu));
    const std::string shown = fake.consoleText();
    ASSERT_GE(shown.size(), c.tail.size());
    EXPECT_TRUE(sameBytes(toBytes(c.tail), toBytes(shown.substr(shown.size() - c.tail.size()))));
  }
}

TEST(DriverExit, LibraryThatCannotBeOpenedGivesOneLineWithNameAndReasonAndStatus1) {
  FakeDos fake;
  fake.openError = EACCES;
  EXPECT_EQ(kExitNoLibrary, fake.runLibrary(driverLibrary(), "X", kDriverMenu));

  const std::string shown = fake.consoleText();
  const std::string header = banner() + "\r\n" + kDriverMenuText;
  ASSERT_EQ(0u, shown.rfind(header, 0)) << escaped(shown);
  const std::string line = shown.substr(header.size());
  ASSERT_GE(line.size(), 2u) << escaped(shown);
  EXPECT_EQ("\r\n", line.substr(line.size() - 2)) << escaped(line);
  const std::string text = line.substr(0, line.size() - 2);
  EXPECT_EQ(std::string::npos, text.find_first_of("\r\n")) << "one line: " << escaped(line);
  EXPECT_NE(std::string::npos, text.find("TEST.LBR")) << escaped(line);
  EXPECT_NE(std::string::npos, text.find(std::strerror(EACCES))) << escaped(line);
  for (const std::string& entry : fake.log) EXPECT_EQ(std::string::npos, entry.find("read")) << entry;
}

// A read of the directory that fails once the walk is under way, after a
// member's data has overwritten it or where a long directory's next buffer
// full is read, leaves no directory to walk: the message of a failed read
// of the library, and status 1.
TEST(DriverExit, ADirectoryThatCannotBeReadAgainEndsWithTheReadMessageAndStatus1) {
  LbrWriter longDirectory;
  longDirectory.directoryRecords(120);
  for (int i = 0; i < 440; ++i) longDirectory.deleted("GONE.TXT", {});
  longDirectory.member("LATE.TXT", toBytes("late\r\n"));
  struct Case {
    const char* name;
    Bytes library;
    std::string keys;
    std::string shown;  // after the summary
  };
  const Case cases[] = {
      {"after V", driverLibrary(), "VX", kDriverLineA + "V  \r\n\r\nalpha\r\n\r\n"},
      {"after P", driverLibrary(), "PX", kDriverLineA + "P  \r\n\r\n" + kPagingNotice + "alpha\r\n\r\n"},
      {"after Q", driverLibrary(), "Q\rX", kDriverLineA + "Q  " + kDestinationPrompt + "\r\n" + kDone + "\r\n"},
      {"after E", driverLibrary(), "E\rX", kDriverLineA + "E  " + kDestinationPrompt + "\r\n\r\n" + kDone + "\r\n"},
      {"the next window of a long directory", longDirectory.build(), "X", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The read that fails is the run's last: the one that brings the
    // directory back before the member line that would follow.
    FakeDos clean;
    clean.runLibrary(c.library, c.keys, kDriverMenu);
    FakeDos fake;
    fake.failReadNumber = static_cast<int>(std::count_if(clean.log.begin(), clean.log.end(), [](const std::string& e) {
      return e.starts_with("read ");
    }));
    EXPECT_EQ(1, fake.runLibrary(c.library, c.keys, kDriverMenu));
    EXPECT_EQ(escaped(c.shown + kReadFailed), escaped(bytesToString(afterSummary(fake.console))));
  }
}

// ---------------------------------------------------------------------------
// The break key at each service of the session

class DriverBreak : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without keys the session ends at its first key wait, which is
    // therefore its last service.
    firstKeyWait_ = driverSession(std::nullopt, "").services;
    const DriverRun unbroken = driverSession(std::nullopt);
    ASSERT_TRUE(sameBytes(toBytes(kDriverUnbroken), toBytes(unbroken.console)));
    lastService_ = unbroken.services;
    ASSERT_GT(lastService_, firstKeyWait_);
  }

  long firstKeyWait_ = 0;
  long lastService_ = 0;
};

TEST_F(DriverBreak, AtStartUpTheSummaryOrTheMemberLineIsIgnored) {
  for (long n = 1; n < firstKeyWait_; ++n) {
    SCOPED_TRACE(::testing::Message() << "break at service " << n);
    const DriverRun run = driverSession(n);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(0, run.flushes);
    EXPECT_TRUE(sameBytes(toBytes(kDriverUnbroken), toBytes(run.console)));
  }
}

// The ? typed stays for the next member.
TEST_F(DriverBreak, AtTheKeyWaitIsTheKeyCtrlCAndSkips) {
  const DriverRun run = driverSession(firstKeyWait_);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(0, run.flushes);
  EXPECT_TRUE(sameBytes(toBytes(kDriverHeader + kDriverLineA + "  \r\n" + kDriverLineB + "?  \r\n" +
                                kDriverMenuText + "\r\n" + kDriverLineB + "X  "),
                        toBytes(run.console)));
}

// From the key ? on, a break acts only while the menu is shown: it cuts the
// menu short, discards typed-ahead keys and presents the same member again,
// numbered as before. Elsewhere it is ignored, or it is the key at the wait.
TEST_F(DriverBreak, DuringTheMenuOfQuestionMarkCutsItShortAndPresentsTheSameMemberAgain) {
  const std::string shownMenu = "\r\n" + kDriverMenuText;  // showMenu's line end, then the block
  const std::string atSecondWait =
      kDriverHeader + kDriverLineA + "?  \r\n" + kDriverMenuText + "\r\n" + kDriverLineA + "  \r\n" + kDriverLineB +
      "X  ";
  int cut = 0;
  int keyWaits = 0;
  for (long n = firstKeyWait_ + 1; n <= lastService_ + 1; ++n) {
    SCOPED_TRACE(::testing::Message() << "break at service " << n);
    const DriverRun run = driverSession(n);
    EXPECT_EQ(0, run.status);
    if (run.console == kDriverUnbroken) {
      EXPECT_EQ(0, run.flushes) << "an ignored break flushes nothing";
      continue;
    }
    if (run.console == atSecondWait) {
      ++keyWaits;
      EXPECT_EQ(0, run.flushes);
      continue;
    }
    // The only other outcome: the menu cut short.
    ++cut;
    const std::string before = kDriverHeader + kDriverLineA + "?  ";
    const std::string after = "\r\n" + kDriverLineA + "X  ";
    ASSERT_GE(run.console.size(), before.size() + after.size()) << escaped(run.console);
    EXPECT_EQ(before, run.console.substr(0, before.size())) << escaped(run.console);
    EXPECT_EQ(after, run.console.substr(run.console.size() - after.size())) << escaped(run.console);
    const std::string partial =
        run.console.substr(before.size(), run.console.size() - before.size() - after.size());
    EXPECT_LT(partial.size(), shownMenu.size()) << "the menu was not cut: " << escaped(partial);
    EXPECT_EQ(shownMenu.substr(0, partial.size()), partial) << escaped(partial);
    EXPECT_EQ(1, run.flushes) << "typed-ahead keys are discarded once";
  }
  EXPECT_GE(cut, 1) << "no break fell into the menu";
  EXPECT_EQ(1, keyWaits) << "the wait for the key after the menu";
}

}  // namespace
}  // namespace zobrix::testing

namespace zobrix::testing {
namespace {

// E with RETURN at A, E with RETURN at B, then X. A break at any service
// from the second prompt's first byte to its answer drops B's command, as an
// answer that is not valid would, though the answer before it was valid.
TEST(DriverDestinationBreak, ABreakWhileThePromptIsWrittenDropsTheCommand) {
  auto session = [](std::optional<long> breakAt) {
    FakeDos fake;
    fake.breakAtService = breakAt;
    fake.runLibrary(driverLibrary(), "E\rE\rX", kDriverMenu);
    return fake;
  };
  FakeDos plain = session(std::nullopt);
  ASSERT_NE(plain.file('A', "B.TXT"), nullptr);
  std::size_t promptAt = plain.consoleText().rfind(kDestinationPrompt);
  ASSERT_NE(std::string::npos, promptAt);

  int dropped = 0;
  for (long at = 1; at <= plain.services; ++at) {
    FakeDos fake = session(at);
    std::string console = fake.consoleText();
    bool promptCut = console.size() > promptAt && console.compare(0, promptAt, plain.consoleText(), 0, promptAt) == 0 &&
                     console.compare(promptAt, kDestinationPrompt.size(), kDestinationPrompt) != 0;
    if (!promptCut) continue;
    ++dropped;
    EXPECT_NE(nullptr, fake.file('A', "A.TXT")) << "break at service " << at;
    EXPECT_EQ(nullptr, fake.file('A', "B.TXT")) << "break at service " << at;
  }
  EXPECT_GE(dropped, static_cast<int>(kDestinationPrompt.size()));
}

}  // namespace
}  // namespace zobrix::testing
