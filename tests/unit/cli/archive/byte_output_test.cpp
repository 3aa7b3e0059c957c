// Where a member's bytes go: the output sink hands them on in large
// pieces and counts them; -a's text filter ends at the first 0x1A, clears
// bit 7 and turns CR LF into LF however the pieces cut them; the text
// judge reads the same rule; a file writer keeps its first failure and
// writes nothing after it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/archive/byte_output.h"
#include "support/bytes.h"
#include "support/collecting_sink.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

// What the filter gives for text written in these pieces.
std::string filtered(const std::vector<std::string>& pieces) {
  CollectingWriter out;
  cli::TextFilter filter(out);
  for (const std::string& piece : pieces) {
    const Bytes bytes = toBytes(piece);
    filter.write(bytes.data(), bytes.size());
  }
  filter.finish();
  return bytesToString(out.out);
}

TEST(ByteOutput, TheTextFilterHoldsACarriageReturnAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::string text;
  };
  const Case cases[] = {
      {{"AB\r\nC"}, "AB\nC"},
      {{"AB\r", "\nC"}, "AB\nC"},               // CR LF cut between two pieces
      {{"A\r", "B"}, "A\rB"},                   // a CR alone stays
      {{"A\r"}, "A\r"},                         // and one at the very end comes out at finish
      {{"\xC1\xE2\r\x8A"}, "Ab\n"},             // bit 7 cleared first: CR LF with attributes
      {{"text\x1A", "after"}, "text"},          // 0x1A ends it, in any later piece too
      {{"A\r", "\x1A\n"}, "A\r"},               // a CR held at the end of text
  };
  for (const Case& c : cases) EXPECT_EQ(filtered(c.pieces), c.text) << escaped(c.text);
}

TEST(ByteOutput, TheTextJudgeTakesPrintableBytesTabsAndLineEndsBeforeTheEnd) {
  struct Case {
    std::string bytes;
    bool text;
  };
  const Case cases[] = {
      {"plain\r\n\ttext\f", true},
      {"bit 7 \xC1\xC2\r\n", true},
      {std::string("a\0b", 3), false},
      {std::string("a\x1A\0\x01", 4), true},  // after 0x1A nothing counts
      {"\x1B[2J", false},
  };
  for (const Case& c : cases) {
    cli::TextJudge judge;
    const Bytes bytes = toBytes(c.bytes);
    judge.write(bytes.data(), bytes.size());
    EXPECT_EQ(judge.isText(), c.text) << escaped(c.bytes);
  }
}

// Counts the pieces it is handed.
struct PieceCounter final : cli::PieceWriter {
  std::vector<std::size_t> pieces;
  bool finished = false;
  void write(const std::uint8_t*, std::size_t count) override { pieces.push_back(count); }
  void finish() override { finished = true; }
};

TEST(ByteOutput, TheSinkHandsOnWholePiecesAndTheRestAtTheEnd) {
  PieceCounter counter;
  cli::OutputSink sink(counter);
  const Bytes run(cli::OutputSink::kPieceSize + 100, 'x');
  sink.emitByte('a');
  sink.emitBytes(run.data(), run.size());
  EXPECT_EQ(sink.total(), run.size() + 1);
  EXPECT_EQ(counter.pieces, std::vector<std::size_t>{cli::OutputSink::kPieceSize});
  sink.finish();
  EXPECT_EQ(counter.pieces, (std::vector<std::size_t>{cli::OutputSink::kPieceSize, 101}));
  EXPECT_TRUE(counter.finished);
}

TEST(ByteOutput, AFileWriterKeepsItsFirstFailure) {
  TempDir dir;
  const Bytes data = numberedLines(50);
  const int fd = open(dir.file("OUT").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  cli::FileWriter file(fd);
  file.write(data.data(), data.size());
  close(fd);
  EXPECT_EQ(file.error(), 0);
  EXPECT_EQ(file.written(), data.size());
  EXPECT_TRUE(sameBytes(data, dir.read("OUT")));

  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  cli::FileWriter refused(full);
  refused.write(data.data(), data.size());
  refused.write(data.data(), data.size());
  close(full);
  EXPECT_EQ(refused.error(), ENOSPC);
  EXPECT_EQ(refused.written(), 0u);
}

}  // namespace
}  // namespace zobrix::testing
