// Keys that send escape sequences, typed in a real terminal with their
// bytes in separate writes: each is one key that no command uses. It skips
// the member, shows the next page at a pause and drops the command at the
// drive prompt; a flush that cuts one leaves no tail; ESC alone and ESC
// before another byte are what they always were.
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/key_reader.h"
#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/pty_session.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

using namespace std::chrono_literals;

const std::string kEsc = "\x1b";

// Between the writes of one key's bytes: well inside the program's wait
// for the rest of a sequence, as a terminal sends them.
constexpr auto kApart = 10ms;

struct SequenceKey {
  const char* name;
  std::string bytes;
};

void PrintTo(const SequenceKey& key, std::ostream* os) { *os << key.name; }

const SequenceKey kSequenceKeys[] = {
    {"Up", kEsc + "[A"},   {"Down", kEsc + "[B"}, {"Right", kEsc + "[C"},       {"Left", kEsc + "[D"},
    {"F1", kEsc + "OP"},   {"F2", kEsc + "OQ"},   {"F3", kEsc + "OR"},          {"F4", kEsc + "OS"},
    {"PgDn", kEsc + "[6~"}, {"CtrlUp", kEsc + "[1;5A"},
};

// Lines of the long member, as the pager counts them.
std::string lines(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += "Line " + std::to_string(n) + "\r\n";
  return text;
}

class TerminalKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LbrWriter()
                   .member("LONG.TXT", numberedLines(70, "Line "))
                   .member("B.TXT", crlfText({"b"}))
                   .member("C.TXT", crlfText({"c"}))
                   .member("D.TXT", crlfText({"d"}))
                   .build();
    dir_.write("TEST.LBR", library_);
  }

  void start() {
    session_ = std::make_unique<PtySession>(zobrixExe(), std::vector<std::string>{"TEST"}, dir_.path());
    ASSERT_TRUE(session_->waitFor(memberLine(1, "LONG", "TXT", kLongSize))) << escaped(session_->text());
    settle();
  }

  // Waits until the program waits for a key, with all it wrote read, and
  // marks the place from which shown() counts.
  void settle() {
    ASSERT_TRUE(session_->waitInKeyWait()) << escaped(session_->text());
    session_->readSome(1 << 16, 200ms);
    mark_ = session_->output().size();
  }

  // The key's bytes one write at a time.
  void typeApart(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(kApart);
      session_->type(bytes.substr(i, 1));
    }
  }

  // Everything shown since the mark, once the program waits for a key again.
  std::string shownAfter(const std::string& awaited) {
    EXPECT_TRUE(session_->waitFor(awaited, 10s, mark_)) << escaped(session_->text().substr(mark_));
    std::size_t from = mark_;
    settle();
    return session_->text().substr(from);
  }

  // X leaves as ever, and nothing but the library is in the folder.
  void leave() {
    session_->type("x");
    EXPECT_EQ(0, session_->wait());
    EXPECT_EQ(std::vector<std::string>{"TEST.LBR"}, dir_.entries()) << "a file was written";
    EXPECT_EQ(library_, dir_.read("TEST.LBR"));
  }

  static constexpr unsigned kLongSize = 1;
  const std::string b_ = memberLine(2, "B", "TXT", 1);
  const std::string c_ = memberLine(3, "C", "TXT", 1);
  const std::string d_ = memberLine(4, "D", "TXT", 1);

  TempDir dir_;
  Bytes library_;
  std::unique_ptr<PtySession> session_;
  std::size_t mark_ = 0;
};

class TerminalSequenceKey : public TerminalKeys, public ::testing::WithParamInterface<SequenceKey> {};

TEST_P(TerminalSequenceKey, AtTheMemberPromptSkipsOneMemberAndShowsNothing) {
  start();
  typeApart(GetParam().bytes);
  EXPECT_EQ(escaped("  \r\n" + b_), escaped(shownAfter(b_)));
  leave();
}

TEST_P(TerminalSequenceKey, AtAPagePauseShowsTheNextPage) {
  start();
  session_->type("p");
  ASSERT_TRUE(session_->waitFor("Line 21\r", 10s, mark_));
  settle();
  typeApart(GetParam().bytes);
  // The held line feed, twenty lines, the twenty-first up to its line feed.
  EXPECT_EQ(escaped("\n" + lines(22, 41) + "Line 42\r"), escaped(shownAfter("Line 42\r")));
  session_->type("\x18");
  EXPECT_EQ(escaped("\r\n\r\n" + memberLine(1, "LONG", "TXT", kLongSize)),
            escaped(shownAfter(memberLine(1, "LONG", "TXT", kLongSize))));
  leave();
}

TEST_P(TerminalSequenceKey, AtTheDrivePromptDropsTheCommand) {
  start();
  session_->type("e");
  ASSERT_TRUE(session_->waitFor(kDestinationPrompt, 10s, mark_));
  settle();
  typeApart(GetParam().bytes);
  EXPECT_EQ(escaped("\r\n" + b_), escaped(shownAfter(b_)));
  leave();
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalSequenceKey, ::testing::ValuesIn(kSequenceKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// The keys typed ahead are discarded when a command ends. Here the end
// comes while a sequence has arrived only in part: its tail, arriving
// after, is discarded with it and does not act as a key of its own.
TEST_F(TerminalKeys, AFlushThatCutsASequenceAtAPauseLeavesNoTail) {
  start();
  session_->type("p");
  ASSERT_TRUE(session_->waitFor("Line 21\r", 10s, mark_));
  settle();
  // Ctrl-X ends the page, then the flush finds F2 cut after ESC O: a Q left
  // over would quick-extract the member presented again.
  session_->type("\x18" + kEsc + "O");
  std::this_thread::sleep_for(kApart);
  session_->type("Q");
  const std::string again = memberLine(1, "LONG", "TXT", kLongSize);
  EXPECT_EQ(escaped("\r\n\r\n" + again), escaped(shownAfter(again)));
  leave();
}

TEST_F(TerminalKeys, AFlushThatCutsASequenceAfterAnExtractionLeavesNoTail) {
  start();
  session_->type("e");
  ASSERT_TRUE(session_->waitFor(kDestinationPrompt, 10s, mark_));
  settle();
  // RETURN extracts, and the flush after "DONE." finds Up cut after ESC [:
  // an A left over would skip B.TXT.
  session_->type("\r" + kEsc + "[");
  std::this_thread::sleep_for(kApart);
  session_->type("A");
  EXPECT_EQ(escaped("\r\n\r\n" + kDone + "\r\n" + b_), escaped(shownAfter(b_)));
  EXPECT_TRUE(sameBytes(paddedToRecords(numberedLines(70, "Line ")), dir_.read("LONG.TXT")));
  session_->type("x");
  EXPECT_EQ(0, session_->wait());
}

// A signal in the wait for the rest of a sequence acts as in any key wait:
// Ctrl-Z gives the terminal back and stops the program; resumed, it takes
// what arrived of the key as the key, whatever time has passed meanwhile.
TEST_F(TerminalKeys, CtrlZInsideASequenceStopsTheProgramAndTheKeyEndsOnResume) {
  const termios fresh = freshTerminalSettings();
  start();
  typeApart(kEsc + "[" + "\x1a");
  ASSERT_TRUE(session_->waitStopped());
  EXPECT_TRUE(sameSettings(fresh, session_->settings()));
  std::this_thread::sleep_for(2 * KeyReader::kSequenceWait);
  session_->signal(SIGCONT);
  EXPECT_EQ(escaped("  \r\n" + b_), escaped(shownAfter(b_)));
  EXPECT_TRUE(inKeyMode(session_->settings()));
  leave();
}

struct EscapeCase {
  const char* name;
  std::vector<std::string> writes;  // kApart between them
  int skipped;                      // members skipped before the next is shown
  bool leaves;                      // and then the program ends
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class TerminalEscape : public TerminalKeys, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(TerminalEscape, StaysAsItWas) {
  const EscapeCase& c = GetParam();
  start();
  for (std::size_t i = 0; i < c.writes.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(kApart);
    session_->type(c.writes[i]);
  }
  const std::string next[] = {b_, c_, d_};
  std::string expected;
  for (int i = 0; i < c.skipped; ++i) expected += "  \r\n" + next[i];
  if (c.leaves) {
    expected += "X  ";
    EXPECT_EQ(0, session_->wait());
    session_->readToEnd(2s);
    EXPECT_TRUE(session_->text().substr(mark_).starts_with(expected)) << escaped(session_->text().substr(mark_));
    EXPECT_EQ(std::vector<std::string>{"TEST.LBR"}, dir_.entries());
    return;
  }
  EXPECT_EQ(escaped(expected), escaped(shownAfter(next[c.skipped - 1])));
  leave();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalEscape,
    ::testing::Values(EscapeCase{"LoneEscSkipsOnce", {kEsc}, 1, false},
                      EscapeCase{"EscThenXLeaves", {kEsc, "x"}, 1, true},
                      EscapeCase{"EscXInOneWriteLeaves", {kEsc + "x"}, 1, true},
                      EscapeCase{"EscThenEscSkipsTwice", {kEsc, kEsc}, 2, false},
                      EscapeCase{"EscBracketCutByReturnSkipsTwice", {kEsc, "[", "\r"}, 2, false},
                      EscapeCase{"EscOCutByEscSkipsTwice", {kEsc, "O", kEsc}, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zobrix::testing
