// The table walk of the SqueezeDecoder against the bit-by-bit reference:
// the same bytes, the same ending and the same reads, on varied trees and
// data, with the coded data arriving in fills of varied sizes.
#include <gtest/gtest.h>

#include <random>

#include "member/squeeze_decoder.h"
#include "support/bytes.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

struct FillsRanOut {};
struct WalkEnded {
  int how;  // kEndOfData or kBadTree
};

// Coded data handed out in fills, as the member reader does: takeBuffered
// never reads, getByte reads the next fill when the current one is spent.
struct FilledSource {
  const Bytes& data;
  std::size_t fillSize;
  std::size_t position = 0;
  std::size_t fillEnd = 0;
  int reads = 0;

  std::uint8_t getByte() {
    if (position == fillEnd) {
      if (position == data.size()) throw FillsRanOut{};
      fillEnd = std::min(data.size(), position + fillSize);
      ++reads;
    }
    return data[position++];
  }
  bool takeBuffered(std::uint8_t& byte) {
    if (position == fillEnd) return false;
    byte = data[position++];
    return true;
  }
};

struct CollectingSink {
  Bytes out;
  void emitByte(std::uint8_t byte) { out.push_back(byte); }
  [[noreturn]] void endOfData() { throw WalkEnded{kEndOfData}; }
  [[noreturn]] void badTree() { throw WalkEnded{kBadTree}; }
};

struct Outcome {
  Bytes out;
  int how = -1;  // -1: the data ran out
  int reads = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome decode(const SqNodes& nodes, const Bytes& coded, std::size_t fillSize, bool fast) {
  SqueezeDecoder decoder;
  decoder.nodeCount = static_cast<std::uint16_t>(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) decoder.tree[i] = {{nodes[i].first, nodes[i].second}};
  decoder.start();
  FilledSource source{coded, fillSize};
  CollectingSink sink;
  Outcome outcome;
  try {
    if (fast) {
      decoder.run(source, sink);
    } else {
      decoder.runReference(source, sink);
    }
  } catch (const WalkEnded& ended) {
    outcome.how = ended.how;
  } catch (const FillsRanOut&) {
  }
  outcome.out = std::move(sink.out);
  outcome.reads = source.reads;
  return outcome;
}

void expectSameWalks(const SqNodes& nodes, const Bytes& coded) {
  for (std::size_t fillSize : {1u, 2u, 7u, 128u, 13824u}) {
    Outcome reference = decode(nodes, coded, fillSize, false);
    Outcome fast = decode(nodes, coded, fillSize, true);
    EXPECT_EQ(reference.how, fast.how) << "fills of " << fillSize;
    EXPECT_EQ(reference.reads, fast.reads) << "fills of " << fillSize;
    EXPECT_TRUE(sameBytes(reference.out, fast.out)) << "fills of " << fillSize;
  }
}

// The node table and coded data of a squeezed file.
std::pair<SqNodes, Bytes> parseSqueezed(const Bytes& file) {
  std::size_t at = 4;
  while (file[at] != 0) ++at;
  ++at;
  std::size_t count = file[at] | file[at + 1] << 8;
  at += 2;
  SqNodes nodes;
  for (std::size_t i = 0; i < count; ++i, at += 4) {
    nodes.emplace_back(static_cast<std::int16_t>(file[at] | file[at + 1] << 8),
                       static_cast<std::int16_t>(file[at + 2] | file[at + 3] << 8));
  }
  return {nodes, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end())};
}

Bytes randomBytes(std::mt19937& random, std::size_t size, int spread) {
  std::geometric_distribution<int> skewed(1.0 / spread);
  Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(skewed(random) & 0xFF);
  return bytes;
}

TEST(SqueezeFastWalk, MatchesTheReferenceOnSqueezedData) {
  std::mt19937 random(7);
  std::vector<Bytes> inputs = {
      {},
      toBytes("A"),
      numberedLines(3000, "text with repeats      and runs "),
      randomBytes(random, 50000, 2),
      randomBytes(random, 50000, 40),
      Bytes(70000, 0x90),
  };
  Bytes all;
  for (int round = 0; round < 40; ++round)
    for (int value = 0; value < 256; ++value) all.push_back(static_cast<std::uint8_t>(value));
  inputs.push_back(all);  // a full tree of 257 symbols
  for (const Bytes& input : inputs) {
    auto [nodes, coded] = parseSqueezed(squeeze(input, "X"));
    expectSameWalks(nodes, coded);
    // Cut short, so that the data runs out in the middle of a code.
    for (std::size_t cut : {std::size_t{1}, coded.size() / 3, coded.size() / 2}) {
      if (cut < coded.size()) expectSameWalks(nodes, Bytes(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
  }
}

TEST(SqueezeFastWalk, MatchesTheReferenceOnDeepUnbalancedTrees) {
  // A chain: node i gives a leaf for bit 0 and node i + 1 for bit 1, so the
  // codes run from 1 to 256 bits, far beyond the table.
  SqNodes chain;
  for (int i = 0; i < 256; ++i) chain.emplace_back(sqLeaf(static_cast<std::uint8_t>(i)), static_cast<std::int16_t>(i + 1));
  chain.emplace_back(kSqEndOfDataChild, sqLeaf(0xFF));
  std::mt19937 random(11);
  std::string bits;
  for (int symbol = 0; symbol < 3000; ++symbol) {
    int depth = std::uniform_int_distribution<int>(0, 256)(random);
    bits += std::string(static_cast<std::size_t>(depth), '1') + (depth < 256 ? "0" : "");
  }
  bits += std::string(256, '1') + "0";  // ends: node 256's bit 0
  expectSameWalks(chain, packBits(bits));
}

TEST(SqueezeFastWalk, MatchesTheReferenceOnBrokenTrees) {
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    std::size_t count = std::uniform_int_distribution<std::size_t>(1, 257)(random);
    std::uniform_int_distribution<int> child(-300, static_cast<int>(count) + 3);
    SqNodes nodes;
    for (std::size_t i = 0; i < count; ++i) {
      // Mostly forward links, some loops back, some leaves and strays.
      nodes.emplace_back(static_cast<std::int16_t>(child(random)), static_cast<std::int16_t>(child(random)));
    }
    if (round % 7 == 0) nodes[0] = {0, 0};  // a root that loops to itself
    Bytes coded = randomBytes(random, 300, 200);
    expectSameWalks(nodes, coded);
  }
}

TEST(SqueezeFastWalk, LeavesOfTheWholeSixteenBitRangeDecodeAlike) {
  SqNodes nodes = {{1, 2}, {-32768, -258}, {kSqEndOfDataChild, -1}};
  expectSameWalks(nodes, packBits("00 01 11 00 10"));
}

}  // namespace
}  // namespace zobrix::testing
