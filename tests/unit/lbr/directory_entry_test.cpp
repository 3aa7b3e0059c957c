// encodeEntry and decodeEntry: each field at its offset, low byte first,
// and the 32 bytes of any entry survive a trip through DirectoryEntry.
#include "lbr/directory_entry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/bytes.h"

namespace zobrix::testing {
namespace {

// Checks the codec from both ends: an entry with hand-picked values must encode to a hand-written
// image, and arbitrary bytes must survive a decode followed by an encode. From the index on, the
// values run 1 to 0x14 without a repeat, so a swapped byte or field shows.
TEST(DirectoryEntry, EncodesEveryFieldAtItsOffset) {
  DirectoryEntry entry;
  entry.status = 0x00;
  std::copy_n("NAME    ", 8, entry.name.begin());
  // 0xD4 is 'T' with bit 7 set; an encoder that masked name bytes to 7 bits would fail here.
  std::copy_n("EX\xD4", 3, entry.extension.begin());
  entry.index = 0x0102;
  entry.length = 0x0304;
  entry.crc = 0x0506;
  entry.createdDate = 0x0708;
  entry.changedDate = 0x090A;
  entry.createdTime = 0x0B0C;
  entry.changedTime = 0x0D0E;
  entry.padCount = 0x0F;
  entry.filler = {0x10, 0x11, 0x12, 0x13, 0x14};
  const auto bytes = encodeEntry(entry);
  EXPECT_TRUE(sameBytes(concat({{0x00}, toBytes("NAME    EX\xD4"),
                                {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B, 0x0E, 0x0D, 0x0F,
                                 0x10, 0x11, 0x12, 0x13, 0x14}}),
                        Bytes(bytes.begin(), bytes.end())));
}

TEST(DirectoryEntry, AnyThirtyTwoBytesComeBackThroughDecodeAndEncode) {
  // A whole number of entries, so the last decode still has a full entry behind its pointer.
  const Bytes random = randomBytes(kEntrySize * 200, 32);
  for (std::size_t at = 0; at < random.size(); at += kEntrySize) {
    const auto bytes = encodeEntry(decodeEntry(random.data() + at));
    EXPECT_TRUE(sameBytes(Bytes(random.begin() + static_cast<std::ptrdiff_t>(at),
                                random.begin() + static_cast<std::ptrdiff_t>(at + kEntrySize)),
                          Bytes(bytes.begin(), bytes.end())));
  }
}

}  // namespace
}  // namespace zobrix::testing
