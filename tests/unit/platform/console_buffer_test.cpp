// The console buffer: bytes out in order and in large blocks, nothing lost
// at its edge, a discard that drops only what is not yet written, and the
// line start that the program's end looks at.
#include <gtest/gtest.h>

#include <vector>

#include "platform/console_buffer.h"
#include "support/bytes.h"

namespace zobrix::testing {
namespace {

struct RecordingDevice final : ConsoleDevice {
  void writeOut(const std::uint8_t* data, std::size_t count) override {
    writes.push_back(count);
    shown.insert(shown.end(), data, data + count);
  }
  std::vector<std::size_t> writes;
  Bytes shown;
};

TEST(ConsoleBuffer, GathersUntilFlushedAndWritesFullBuffersAtItsEdge) {
  RecordingDevice device;
  ConsoleBuffer buffer(device);
  const Bytes text = numberedLines(5000, "A line for the console, number ");  // > 2 buffers
  buffer.put(text[0]);
  buffer.append(text.data() + 1, text.size() - 1);
  EXPECT_EQ(std::vector<std::size_t>(text.size() / ConsoleBuffer::kSize, ConsoleBuffer::kSize), device.writes);
  buffer.flush();
  buffer.flush();  // nothing held: no write
  EXPECT_EQ(text.size() / ConsoleBuffer::kSize + 1, device.writes.size());
  EXPECT_TRUE(sameBytes(text, device.shown));
}

TEST(ConsoleBuffer, DiscardDropsOnlyWhatIsNotYetWritten) {
  RecordingDevice device;
  ConsoleBuffer buffer(device);
  buffer.append(toBytes("shown").data(), 5);
  buffer.flush();
  buffer.append(toBytes("dropped").data(), 7);
  buffer.discard();
  buffer.put('!');
  buffer.flush();
  EXPECT_EQ("shown!", bytesToString(device.shown));
}

TEST(ConsoleBuffer, KnowsWhetherTheLastByteWrittenEndedALine) {
  struct Case {
    const char* text;
    bool atLineStart;
  };
  const Case cases[] = {{"", true}, {"X  ", false}, {"line\r\n", true}, {"line\r", true}, {"line\n", true}};
  for (const Case& c : cases) {
    RecordingDevice device;
    ConsoleBuffer buffer(device);
    const Bytes text = toBytes(c.text);
    buffer.append(text.data(), text.size());
    EXPECT_TRUE(buffer.atLineStart()) << "before anything is written: \"" << escaped(c.text) << "\"";
    buffer.flush();
    EXPECT_EQ(c.atLineStart, buffer.atLineStart()) << escaped(c.text);
  }
  RecordingDevice device;
  ConsoleBuffer buffer(device);
  buffer.put('\n');
  buffer.flush();
  buffer.discard();  // what the screen shows is unknown now
  EXPECT_FALSE(buffer.atLineStart());
}

}  // namespace
}  // namespace zobrix::testing
