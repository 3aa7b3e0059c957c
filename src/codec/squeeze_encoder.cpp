#include "codec/squeeze_encoder.h"

#include <algorithm>
#include <cstddef>

#include "codec/bit_writer.h"
#include "codec/header_writer.h"
#include "codec/magic.h"
#include "codec/rle90_encoder.h"
#include "codec/squeeze_decoder.h"

namespace zobrix::codec {
namespace {

// What follows the byte with the end code's last bit (see squeezeFile):
// one byte of CP/M's end of text, as the padding of a file's last record.
constexpr std::uint8_t kTrailingByte = 0x1A;

// A code of n symbols is at most n - 1 bits long before it is limited.
constexpr int kLongestUnlimited = kSqueezeSymbols - 1;

struct SymbolCode {
  std::uint32_t bits = 0;  // the steps from the root, the first one the low bit
  std::uint8_t length = 0;
};

struct SqueezeCode {
  std::vector<std::array<std::int16_t, 2>> nodes;  // children for bit 0 and bit 1; node 0 is the root
  std::array<SymbolCode, kSqueezeSymbols> symbols{};
};

// How a leaf stands in a node: -1 for the byte 0 ... -256 for 0xFF, -257 for the end.
constexpr std::int16_t leafChild(int symbol) { return static_cast<std::int16_t>(-(symbol + 1)); }
static_assert(leafChild(kSqueezeEndSymbol) == kEndOfDataChild);
static_assert(kSqueezeSymbols - 1 <= kMaxNodes, "a full tree of every symbol fits the decoder");

SqueezeCounts countSymbols(std::span<const std::uint8_t> data) {
  SqueezeCounts counts{};
  forEachRepeatSymbol(data, [&counts](std::uint8_t symbol) { ++counts[symbol]; });
  counts[kSqueezeEndSymbol] = 1;
  return counts;
}

// How many leaves a Huffman tree for the weights (at least two, lightest
// first) has at each depth. Two queues, leaves and the inner nodes in the
// order they are made, whose weights never fall; a tie takes the leaf.
std::array<int, kLongestUnlimited + 1> huffmanDepthCounts(const std::vector<std::uint64_t>& weights) {
  const std::size_t leaves = weights.size();
  const std::size_t nodes = 2 * leaves - 1;
  std::vector<std::uint64_t> weight(weights);
  weight.resize(nodes);
  std::vector<std::size_t> parent(nodes);
  std::size_t nextLeaf = 0;
  std::size_t nextInner = leaves;
  std::size_t made = leaves;
  auto lightest = [&] {
    if (nextLeaf < leaves && (nextInner == made || weight[nextLeaf] <= weight[nextInner])) return nextLeaf++;
    return nextInner++;
  };
  for (; made < nodes; ++made) {
    const std::size_t first = lightest();
    const std::size_t second = lightest();
    weight[made] = weight[first] + weight[second];
    parent[first] = parent[second] = made;
  }
  // Parents are made after their children, so one pass from the root down.
  std::vector<int> depth(nodes);
  std::array<int, kLongestUnlimited + 1> atDepth{};
  for (std::size_t node = nodes - 1; node-- > 0;) {
    depth[node] = depth[parent[node]] + 1;
    if (node < leaves) ++atDepth[static_cast<std::size_t>(depth[node])];
  }
  return atDepth;
}

// Moves leaves up until none is deeper than the limit, keeping the code
// complete: two leaves at the deepest level become one leaf a level up,
// and the other one goes down beside a leaf from the deepest level above
// that has one, which moves down a level with it.
void limitDepths(std::array<int, kLongestUnlimited + 1>& atDepth) {
  for (int deepest = kLongestUnlimited; deepest > kMaxSqueezeCodeLength; --deepest) {
    while (atDepth[static_cast<std::size_t>(deepest)] > 0) {
      // There is one: with every leaf below deepest - 2, the leaves would
      // need more room than 2^16 places give 257 symbols.
      int above = deepest - 2;
      while (atDepth[static_cast<std::size_t>(above)] == 0) --above;
      atDepth[static_cast<std::size_t>(deepest)] -= 2;
      atDepth[static_cast<std::size_t>(deepest - 1)] += 1;
      atDepth[static_cast<std::size_t>(above + 1)] += 2;
      atDepth[static_cast<std::size_t>(above)] -= 1;
    }
  }
}

// The tree for the lengths, built a level at a time: at each depth the
// places under the inner nodes above, in order, go first to the leaves of
// that length (in symbol order), the rest to new inner nodes. The lengths
// make a complete code, so the last level has no inner node left.
SqueezeCode buildCode(const SqueezeCodeLengths& lengths) {
  std::vector<int> byLength;
  for (int symbol = 0; symbol < kSqueezeSymbols; ++symbol)
    if (lengths[static_cast<std::size_t>(symbol)] != 0) byLength.push_back(symbol);
  std::stable_sort(byLength.begin(), byLength.end(), [&lengths](int a, int b) {
    return lengths[static_cast<std::size_t>(a)] < lengths[static_cast<std::size_t>(b)];
  });

  SqueezeCode code;
  if (byLength.size() == 1) {
    // A tree needs a node: both of its children are the only symbol.
    const std::int16_t only = leafChild(byLength.front());
    code.nodes.push_back({only, only});
    code.symbols[static_cast<std::size_t>(byLength.front())] = {0, 1};
    return code;
  }
  struct Inner {
    std::size_t node;
    SymbolCode path;
  };
  std::vector<Inner> level{{0, {}}};
  code.nodes.push_back({});
  std::size_t placed = 0;
  for (int depth = 1; !level.empty() && depth <= kMaxSqueezeCodeLength; ++depth) {
    std::vector<Inner> next;
    for (const Inner& inner : level) {
      for (int bit = 0; bit < 2; ++bit) {
        const SymbolCode path{inner.path.bits | std::uint32_t(bit) << (depth - 1), static_cast<std::uint8_t>(depth)};
        std::int16_t& child = code.nodes[inner.node][static_cast<std::size_t>(bit)];
        if (placed < byLength.size() && lengths[static_cast<std::size_t>(byLength[placed])] == depth) {
          const int symbol = byLength[placed++];
          child = leafChild(symbol);
          code.symbols[static_cast<std::size_t>(symbol)] = path;
        } else {
          child = static_cast<std::int16_t>(code.nodes.size());
          next.push_back({code.nodes.size(), path});
          code.nodes.push_back({});
        }
      }
    }
    level = std::move(next);
  }
  return code;
}

}  // namespace

SqueezeCodeLengths squeezeCodeLengths(const SqueezeCounts& counts) {
  // Heaviest first; equal counts in symbol order.
  std::vector<int> heaviest;
  for (int symbol = 0; symbol < kSqueezeSymbols; ++symbol)
    if (counts[static_cast<std::size_t>(symbol)] != 0) heaviest.push_back(symbol);
  std::stable_sort(heaviest.begin(), heaviest.end(), [&counts](int a, int b) {
    return counts[static_cast<std::size_t>(a)] > counts[static_cast<std::size_t>(b)];
  });

  SqueezeCodeLengths lengths{};
  if (heaviest.empty()) return lengths;
  if (heaviest.size() == 1) {
    lengths[static_cast<std::size_t>(heaviest.front())] = 1;
    return lengths;
  }
  std::vector<std::uint64_t> lightestFirst;
  for (auto symbol = heaviest.rbegin(); symbol != heaviest.rend(); ++symbol)
    lightestFirst.push_back(counts[static_cast<std::size_t>(*symbol)]);
  std::array<int, kLongestUnlimited + 1> atDepth = huffmanDepthCounts(lightestFirst);
  limitDepths(atDepth);
  // The shortest codes to the heaviest symbols.
  std::size_t next = 0;
  for (int depth = 1; depth <= kMaxSqueezeCodeLength; ++depth)
    for (int n = 0; n < atDepth[static_cast<std::size_t>(depth)]; ++n)
      lengths[static_cast<std::size_t>(heaviest[next++])] = static_cast<std::uint8_t>(depth);
  return lengths;
}

std::vector<std::uint8_t> squeezeFile(std::span<const std::uint8_t> data, std::string_view storedName) {
  const SqueezeCounts counts = countSymbols(data);
  const SqueezeCode code = buildCode(squeezeCodeLengths(counts));

  std::uint64_t codeBits = 0;
  for (int symbol = 0; symbol < kSqueezeSymbols; ++symbol)
    codeBits += counts[static_cast<std::size_t>(symbol)] * code.symbols[static_cast<std::size_t>(symbol)].length;
  constexpr std::size_t kFixedHeader = 2 + 2 + 1 + 2;  // marks, checksum, the name's zero byte, node count
  std::vector<std::uint8_t> out;
  out.reserve(kFixedHeader + storedName.size() + 4 * code.nodes.size() + static_cast<std::size_t>((codeBits + 7) / 8) + 1);

  out.push_back(kMarkFirst);
  out.push_back(kSqueezedMark);
  appendWord(out, plainSum(data));
  appendStoredName(out, storedName);
  appendWord(out, static_cast<std::uint16_t>(code.nodes.size()));
  for (const auto& node : code.nodes)
    for (std::int16_t child : node) appendWord(out, static_cast<std::uint16_t>(child));

  BitWriter<BitOrder::lowFirst> bits(out);
  forEachRepeatSymbol(data, [&bits, &code](std::uint8_t symbol) {
    const SymbolCode& symbolCode = code.symbols[symbol];
    bits.put(symbolCode.bits, symbolCode.length);
  });
  const SymbolCode& end = code.symbols[kSqueezeEndSymbol];
  bits.put(end.bits, end.length);
  bits.finish();
  // unar's reader of squeezed files may take a byte beyond the one with
  // the end code, and fails where the file has none (files from CP/M
  // always had the padding of their last record there); no decoder reads
  // this one as code.
  out.push_back(kTrailingByte);
  return out;
}

}  // namespace zobrix::codec
