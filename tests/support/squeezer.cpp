/*
 * Turns data into a squeezed member in stages: repeatEncode shortens runs, sqFrequencies counts
 * the result, buildSqTree makes the codes, packBits packs them, and squeezedMember puts header,
 * node table and code bits together. squeeze runs them all, while squeezedLongRepeats supplies its
 * own tree and bits and uses only the last two. Codes are kept as strings of '0' and '1' until
 * they are packed. The node table and the codes must come from the same tree, or the member cannot
 * be decoded.
 */
#include "support/squeezer.h"

#include <algorithm>
#include <deque>
#include <numeric>
#include <stdexcept>

namespace zobrix::testing {

namespace {

constexpr std::size_t kMaxRun = 255;  // a count is one byte
constexpr std::size_t kMinRun = 3;    // shorter runs cost less as literals

void putWord(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The added 1 keeps symbol 0 apart from node 0: symbols 0 to 256 become -1 to -257. Applying -c -
// 1 gets the symbol back.
int16_t childOfSymbol(int symbol) { return static_cast<int16_t>(-(symbol + 1)); }

// One Huffman build with exact weights. Children in the working tree are
// working-node indexes (>= 0) or childOfSymbol(symbol).
SqTree huffman(const std::array<uint64_t, kSqSymbols>& weight) {
  struct Item {
    uint64_t weight;
    // No two items share an order, so ties are settled fully and the tree does not depend on how
    // std::sort treats equal items.
    int order;  // leaves: symbol; subtrees: kSqSymbols + creation number
    int16_t child;
  };
  std::vector<Item> pool;
  for (int s = 0; s < kSqSymbols; ++s) {
    if (weight[s] != 0) pool.push_back({weight[s], s, childOfSymbol(s)});
  }
  if (pool.empty()) throw std::invalid_argument("a code tree needs at least one symbol");

  SqTree tree;
  if (pool.size() == 1) {
    // One node is still needed: the root's first child is the only code.
    const int16_t only = pool.front().child;
    // Both children are the same leaf, so a bit 1 also leads to the symbol, though only "0" is
    // written.
    tree.nodes.push_back({only, only});
    tree.codes[static_cast<std::size_t>(pool.front().order)] = "0";
    return tree;
  }

  SqNodes work;
  const auto lighter = [](const Item& a, const Item& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.order < b.order;
  };
  // Each turn joins the two lightest items, the lighter under bit 0, so n symbols make n - 1
  // nodes. Symbols a, b and c with weights 1, 1 and 2 give node (a, b) and then root (c, that
  // node), hence the codes c = 0, a = 10, b = 11.
  while (pool.size() > 1) {
    std::sort(pool.begin(), pool.end(), lighter);
    const Item zero = pool[0];
    const Item one = pool[1];
    pool.erase(pool.begin(), pool.begin() + 2);
    const auto index = static_cast<int16_t>(work.size());
    work.push_back({zero.child, one.child});
    pool.push_back({zero.weight + one.weight, kSqSymbols + index, index});
  }

  // Renumber breadth first so that the root, built last, becomes node 0.
  const int16_t root = pool.front().child;
  std::vector<int16_t> number(work.size(), -1);
  std::vector<std::string> path(work.size());
  std::deque<int16_t> queue{root};
  number[static_cast<std::size_t>(root)] = 0;
  tree.nodes.resize(work.size());
  int16_t next = 1;
  while (!queue.empty()) {
    const int16_t w = queue.front();
    queue.pop_front();
    const auto at = static_cast<std::size_t>(w);
    int16_t children[2] = {work[at].first, work[at].second};
    for (int bit = 0; bit < 2; ++bit) {
      const int16_t c = children[bit];
      const std::string code = path[at] + static_cast<char>('0' + bit);
      if (c >= 0) {
        // Numbers are given out as nodes join the queue, so a child's number is known when its
        // parent's entry is written below.
        number[static_cast<std::size_t>(c)] = next++;
        path[static_cast<std::size_t>(c)] = code;
        queue.push_back(c);
        children[bit] = number[static_cast<std::size_t>(c)];
      } else {
        tree.codes[static_cast<std::size_t>(-c - 1)] = code;
      }
    }
    tree.nodes[static_cast<std::size_t>(number[at])] = {children[0], children[1]};
  }
  return tree;
}

}  // namespace

uint16_t sqChecksum(const Bytes& data) {
  // Should the sum wrap at 32 bits, its low 16 bits are still right.
  unsigned sum = 0;
  for (uint8_t b : data) sum += b;
  return static_cast<uint16_t>(sum & 0xFFFF);
}

Bytes repeatEncode(const Bytes& data) {
  Bytes out;
  std::size_t i = 0;
  while (i < data.size()) {
    const uint8_t c = data[i];
    // Tested before runs are counted, so 0x90 never takes a count. Count 0 marks the literal,
    // which no real run can be confused with, as those start at 3.
    if (c == kSqRepeat) {
      out.push_back(kSqRepeat);
      out.push_back(0);
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < data.size() && data[i + run] == c && run < kMaxRun) ++run;
    if (run >= kMinRun) {
      out.push_back(c);
      out.push_back(kSqRepeat);
      out.push_back(static_cast<uint8_t>(run));
    } else {
      out.insert(out.end(), run, c);
    }
    i += run;
  }
  return out;
}

std::array<uint32_t, kSqSymbols> sqFrequencies(const Bytes& repeatEncoded) {
  std::array<uint32_t, kSqSymbols> count{};
  for (uint8_t b : repeatEncoded) ++count[b];
  // Set even for empty data, so the tree built from these counts has at least one symbol.
  count[kSqEndOfData] = 1;
  return count;
}

int SqTree::depth() const {
  std::size_t longest = 0;
  for (const std::string& code : codes) longest = std::max(longest, code.size());
  return static_cast<int>(longest);
}

SqTree buildSqTree(const std::array<uint32_t, kSqSymbols>& frequencies, int maxLength) {
  // 64 bits leave room for the sum of 257 counts of 32 bits each.
  std::array<uint64_t, kSqSymbols> weight{};
  std::copy(frequencies.begin(), frequencies.end(), weight.begin());
  for (;;) {
    SqTree tree = huffman(weight);
    if (tree.depth() <= maxLength) return tree;
    // Flattening the counts shortens the longest codes; all counts at 1
    // give a balanced tree of at most 9 levels.
    bool changed = false;
    for (uint64_t& w : weight) {
      // Weights of 1 are left alone, as halving would make them 0 and drop a used symbol from the
      // tree: 5 goes to 2 and then 1.
      if (w > 1) {
        w /= 2;
        changed = true;
      }
    }
    // With every weight at 1 another turn would build the same tree, so the limit cannot be met.
    if (!changed) throw std::invalid_argument("no code tree fits in " + std::to_string(maxLength) + " bits");
  }
}

Bytes packBits(std::string_view bits) {
  Bytes out;
  // Starting at 8 makes the first bit open a byte, and no bits give no bytes. Nine bits
  // "000000001" become 0x00 0x01.
  int used = 8;
  for (char bit : bits) {
    if (bit == ' ') continue;
    if (bit != '0' && bit != '1') throw std::invalid_argument("packBits takes only '0', '1' and spaces");
    if (used == 8) {
      out.push_back(0);
      used = 0;
    }
    if (bit == '1') out.back() = static_cast<uint8_t>(out.back() | (1u << used));
    ++used;
  }
  return out;
}

Bytes encodeNodes(const SqNodes& nodes) {
  Bytes out;
  out.reserve(nodes.size() * 4);
  for (const SqNode& node : nodes) {
    // The cast keeps the two's complement bits: -257 becomes 0xFEFF and is written as FF FE.
    putWord(out, static_cast<uint16_t>(node.first));
    putWord(out, static_cast<uint16_t>(node.second));
  }
  return out;
}

Bytes squeezedHeader(std::string_view storedName, uint16_t nodeCount, uint16_t checksum) {
  Bytes out;
  // The 7 bytes are the mark, the checksum and the node count at two each, and the zero after the
  // name.
  out.reserve(storedName.size() + 7);
  out.push_back(kSqMarkLow);
  out.push_back(kSqMarkHigh);
  putWord(out, checksum);
  out.insert(out.end(), storedName.begin(), storedName.end());
  out.push_back(0);
  putWord(out, nodeCount);
  return out;
}

Bytes squeezedMember(std::string_view storedName, const SqNodes& nodes, const Bytes& codedData,
                     uint16_t checksum) {
  // Without this the cast below would wrap, and 65536 nodes would be written as 0.
  if (nodes.size() > 0xFFFF) throw std::length_error("node count does not fit in 16 bits");
  return concat({squeezedHeader(storedName, static_cast<uint16_t>(nodes.size()), checksum),
                 encodeNodes(nodes), codedData});
}

Bytes squeezedLongRepeats(std::string_view storedName, std::size_t pairs) {
  // This tree gives 'A' the code 0, the repeat mark 10, 0xFF 110 and end of data 111, so "10110"
  // is the mark followed by a count of 255.
  const SqNodes nodes = {{sqLeaf('A'), 1}, {sqLeaf(kSqRepeat), 2}, {sqLeaf(0xFF), kSqEndOfDataChild}};
  std::string bits = "0";
  bits.reserve(1 + 5 * pairs);
  for (std::size_t pair = 0; pair < pairs; ++pair) bits += "10110";
  return squeezedMember(storedName, nodes, packBits(bits));
}

Bytes squeeze(const Bytes& data, std::string_view storedName) {
  const Bytes symbols = repeatEncode(data);
  const SqTree tree = buildSqTree(sqFrequencies(symbols));

  std::string bits;
  for (uint8_t s : symbols) bits += tree.codes[s];
  // For empty data this is the only code: the bits are "0", packed as one zero byte after a table
  // of one node.
  bits += tree.codes[kSqEndOfData];
  // The checksum is taken over data and not symbols, so it covers the bytes as they are before the
  // repeat layer.
  return squeezedMember(storedName, tree.nodes, packBits(bits), sqChecksum(data));
}

}  // namespace zobrix::testing
