// The repeat layer's batch entry against its byte path: the same bytes
// for any stream of symbols, however it is cut into batches, and runs
// without a mark handed on at once.
#include "codec/rle90.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "support/collecting_sink.h"
#include "support/bytes.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using codec::kRepeatMark;
using codec::Rle90;

Bytes byteAtATime(const Bytes& symbols) {
  CollectingSink sink;
  Rle90<CollectingSink> repeats(sink);
  for (std::uint8_t symbol : symbols) repeats.emitByte(symbol);
  return sink.out;
}

// The symbols handed over in batches of the given size (the last shorter).
RunCollectingSink inBatches(const Bytes& symbols, std::size_t batch) {
  RunCollectingSink sink;
  Rle90<RunCollectingSink> repeats(sink);
  for (std::size_t at = 0; at < symbols.size(); at += batch)
    repeats.emitBytes(symbols.data() + at, std::min(batch, symbols.size() - at));
  return sink;
}

// Marks often, with every kind of count: 0 (a literal 0x90), 1, 2, up to
// 255, and 0x90 itself; some streams end on a mark.
Bytes markedSymbols(std::mt19937& random, std::size_t size) {
  Bytes symbols;
  while (symbols.size() < size) {
    const unsigned kind = random() % 8;
    if (kind == 0) {
      symbols.push_back(kRepeatMark);
      const std::uint8_t counts[] = {0, 1, 2, 3, kRepeatMark, 255, static_cast<std::uint8_t>(random())};
      symbols.push_back(counts[random() % std::size(counts)]);
    } else if (kind == 1) {
      symbols.push_back(kRepeatMark);
    } else {
      symbols.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  return symbols;
}

TEST(Rle90Batches, GiveTheBytesOfTheByteAtATimePath) {
  std::mt19937 random(90);
  std::vector<Bytes> streams = {
      {},
      {kRepeatMark},
      {'A', kRepeatMark},
      {kRepeatMark, 3, 'C'},
      {'A', kRepeatMark, 0, kRepeatMark, 3},
      repeatEncode(concat({Bytes(300, ' '), toBytes("text"), Bytes(3, kRepeatMark), Bytes(1000, 0), toBytes("end")})),
  };
  for (int n = 0; n < 20; ++n) streams.push_back(markedSymbols(random, 1 + random() % 3000));
  for (const Bytes& symbols : streams) {
    const Bytes expected = byteAtATime(symbols);
    for (std::size_t batch : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64},
                              std::size_t{4096}}) {
      EXPECT_TRUE(sameBytes(expected, inBatches(symbols, batch).out)) << "batches of " << batch;
    }
  }
}

TEST(Rle90Batches, HandOnRunsWithoutAMarkAtOnce) {
  const Bytes before(1000, 'x');
  const Bytes after = toBytes("after the run");
  const Bytes symbols = concat({before, {kRepeatMark, 200}, after, {kRepeatMark, 0}, toBytes("!")});
  const RunCollectingSink sink = inBatches(symbols, symbols.size());
  EXPECT_TRUE(sameBytes(concat({before, Bytes(199, 'x'), after, {kRepeatMark}, toBytes("!")}), sink.out));
  EXPECT_EQ(sink.runs, (std::vector<std::size_t>{1000, 199, after.size(), 1, 1}));
}

}  // namespace
}  // namespace zobrix::testing
