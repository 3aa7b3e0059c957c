// The bytes an archive is read from, as a member's decoded bytes give
// them: every byte at its offset whether it stayed in memory or went to
// the spill file, a read across the seam between the two included, fewer
// bytes only at the end, and never a failure there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cli/archive/byte_source.h"
#include "cli/archive/spill_buffer.h"
#include "support/bytes.h"

namespace zobrix::testing {
namespace {

cli::ByteSource spilled(const Bytes& data, std::size_t memoryLimit) {
  cli::SpillBuffer buffer(memoryLimit);
  buffer.write(data.data(), data.size());
  EXPECT_TRUE(buffer.whole());
  return buffer.intoSource("MEMBER");
}

TEST(ByteSource, EveryByteAtItsOffsetWhereverItIsHeld) {
  const Bytes data = numberedLines(400);
  for (std::size_t memoryLimit : {std::size_t{0}, std::size_t{1000}, data.size()}) {
    SCOPED_TRACE(memoryLimit);
    const cli::ByteSource source = spilled(data, memoryLimit);
    EXPECT_EQ(source.size, data.size());
    EXPECT_EQ(source.path, "MEMBER");
    EXPECT_EQ(source.memory.empty() && source.handle.get() >= 0, memoryLimit == 0);  // a file alone holds all of them
    struct Read {
      std::uint64_t offset;
      std::size_t count;
    };
    for (Read read : {Read{0, data.size()}, Read{990, 20}, Read{1000, 1}, Read{5, 3}, Read{data.size() - 7, 7}}) {
      Bytes got(read.count);
      ASSERT_TRUE(source.readExactly(got.data(), read.count, read.offset)) << read.offset;
      EXPECT_TRUE(sameBytes(Bytes(data.begin() + static_cast<std::ptrdiff_t>(read.offset),
                                  data.begin() + static_cast<std::ptrdiff_t>(read.offset + read.count)),
                            got))
          << read.offset;
    }
    Bytes tail(50);
    const io::Transfer past = source.read(tail.data(), tail.size(), data.size() - 10);
    EXPECT_EQ(past.bytes, 10u);
    EXPECT_EQ(past.error, 0);
    EXPECT_EQ(source.read(tail.data(), tail.size(), data.size() + 10).bytes, 0u);
    EXPECT_FALSE(source.readExactly(tail.data(), tail.size(), data.size() - 10));
  }
}

}  // namespace
}  // namespace zobrix::testing
