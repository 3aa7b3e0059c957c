#include "codec/crlzh_tree.h"

#include <algorithm>
#include <bit>

namespace zobrix::codec {

namespace {

constexpr std::uint16_t kAboveEveryCount = 0xFFFF;

}  // namespace

template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::reset() {
  for (int symbol = 0; symbol < kSymbols; ++symbol) {
    count[symbol] = 1;
    child[symbol] = static_cast<std::uint16_t>(kLeaf + symbol);
  }
  for (int first = 0, node = kSymbols; node < kNodes; first += 2, ++node) {
    count[node] = static_cast<std::uint16_t>(count[first] + count[first + 1]);
    child[node] = static_cast<std::uint16_t>(first);
  }
  std::fill(count.begin() + kNodes, count.end(), kAboveEveryCount);
  linkParents();
  buildTop();
}

template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::updateByScan(int symbol) {
  if (count[kRoot] == kCrlzhRebuildCount) rebuildByInsertion();
  climbFrom<true>(leafOf(symbol));
}

template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::updateBySearch(int symbol) {
  if (count[kRoot] == kCrlzhRebuildCount) rebuildByMerge();
  climbFrom<false>(leafOf(symbol));
}

// The root is full: the symbol is found on the tree as it stands, and
// counted once the tree is built afresh.
template <int Symbols>
typename AdaptiveHuffmanTree<Symbols>::Decoded AdaptiveHuffmanTree<Symbols>::walkAndRebuild(std::uint32_t word) {
  int node = child[kRoot];
  int steps = 0;
  while (!isLeaf(node)) {
    node = child[node + static_cast<int>(word >> 31)];
    word <<= 1;
    ++steps;
  }
  const int symbol = node - kLeaf;
  updateBySearch(symbol);
  return {symbol, steps};
}

// The places from the root down to the lowest one that must move were
// counted too soon: the climb from there finds the nodes above where it
// goes, which need not be those.
template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::moveFromLowest(const TopWalk& top, std::uint32_t moving) {
  const int lowest = std::bit_width(moving) - 1;
  --count[kRoot];
  for (int step = 0; step <= lowest; ++step) --count[step < kTopBits ? top.place[step] : deeper_[step]];
  climbFrom<false>(lowest < kTopBits ? top.place[lowest] : deeper_[lowest]);
}

template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::moveAndClimb(int node) { climbFrom<false>(up[raise<false>(node)]); }

template <int Symbols>
template <bool Scan>
void AdaptiveHuffmanTree<Symbols>::climbFrom(int node) {
  for (;;) {
    node = raise<Scan>(node);
    if (node == kRoot) return;
    node = up[node];
  }
}

template <int Symbols>
template <bool Scan>
int AdaptiveHuffmanTree<Symbols>::raise(int node) {
  const std::uint16_t raised = ++count[node];
  if (raised <= count[node + 1]) return node;
  // The nodes after it that it now outnumbers all hold raised - 1, since
  // the counts were in order; it trades places with the last of them.
  int last = node + 1;
  if constexpr (Scan) {
    while (count[last + 1] < raised) ++last;
  } else {
    // Most runs of equal counts are short: the next kNear are counted at
    // once (in order, those below come first), and a longer run is halved.
    int below = 0;
    for (int n = 1; n <= kNear; ++n) below += count[node + n] < raised;
    last = node + below;
    if (below == kNear) {
      std::uint16_t* first = count.data() + last + 1;
      last = static_cast<int>(std::lower_bound(first, count.data() + kNodes + 1, raised) - count.data()) - 1;
    }
  }
  count[node] = count[last];
  count[last] = raised;
  swapPlaces(node, last);
  return last;
}

// The two places trade what they hold (their counts are set by the caller).
template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::swapPlaces(int node, int other) {
  const std::uint16_t held = child[node];
  const std::uint16_t otherHeld = child[other];
  up[held] = static_cast<std::uint16_t>(other);
  up[isLeaf(held) ? kSpareUp : held + 1] = static_cast<std::uint16_t>(other);
  up[otherHeld] = static_cast<std::uint16_t>(node);
  up[isLeaf(otherHeld) ? kSpareUp : otherHeld + 1] = static_cast<std::uint16_t>(node);
  child[node] = otherHeld;
  child[other] = held;
  if (keepsTopWalks && (topDepth_[node] | topDepth_[other]) != 0) refreshTop(node, other);
}

// The leaves, in the order they stand, gathered at the bottom with their
// counts halved, rounding up so that none drops to 0; they stay in order.
template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::halveLeaves() {
  int leaves = 0;
  for (int node = 0; node < kNodes; ++node) {
    if (!isLeaf(child[node])) continue;
    count[leaves] = static_cast<std::uint16_t>((count[node] + 1) / 2);
    child[leaves] = child[node];
    ++leaves;
  }
}

// Nodes paired off in order of place; each pair's parent goes in after
// every node whose count is not above its own, the rest moving up one.
template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::rebuildByInsertion() {
  halveLeaves();
  for (int first = 0, next = kSymbols; next < kNodes; first += 2, ++next) {
    const auto sum = static_cast<std::uint16_t>(count[first] + count[first + 1]);
    int place = next;
    while (count[place - 1] > sum) --place;
    std::copy_backward(count.begin() + place, count.begin() + next, count.begin() + next + 1);
    std::copy_backward(child.begin() + place, child.begin() + next, child.begin() + next + 1);
    count[place] = sum;
    child[place] = static_cast<std::uint16_t>(first);
  }
  linkParents();
  buildTop();
}

// The same tree, built in one pass. The parents come out in order of
// count (each pairs two places no lower than the last pair's), and each
// goes in after every node of its count, so the places are the leaves and
// the parents merged in order, a leaf first where the counts are equal.
// A parent is known before its place comes: it goes in above the pair it
// is made of.
template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::rebuildByMerge() {
  halveLeaves();
  std::array<std::uint16_t, kSymbols> leafCount;
  std::array<std::uint16_t, kSymbols> leafHeld;
  std::copy(count.begin(), count.begin() + kSymbols, leafCount.begin());
  std::copy(child.begin(), child.begin() + kSymbols, leafHeld.begin());
  std::array<std::uint16_t, kSymbols - 1> parentCount;
  int leaf = 0;
  int parent = 0;   // the next parent to place
  int parents = 0;  // parents made so far
  for (int place = 0; place < kNodes; ++place) {
    if (leaf < kSymbols && (parent == parents || leafCount[leaf] <= parentCount[parent])) {
      count[place] = leafCount[leaf];
      child[place] = leafHeld[leaf++];
    } else {
      count[place] = parentCount[parent];
      child[place] = static_cast<std::uint16_t>(2 * parent++);
    }
    if (place % 2 == 1) parentCount[parents++] = static_cast<std::uint16_t>(count[place - 1] + count[place]);
  }
  linkParents();
  buildTop();
}

template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::linkParents() {
  for (int node = 0; node < kNodes; ++node) {
    const std::uint16_t held = child[node];
    up[held] = static_cast<std::uint16_t>(node);
    if (!isLeaf(held)) up[held + 1] = static_cast<std::uint16_t>(node);
  }
}

template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::buildTop() {
  if (!keepsTopWalks) return;
  for (int step = 0; step < kTopBits; ++step) count[idlePlace(step)] = 0;
  const int first = child[kRoot];
  fillTop(first, 1, 0);
  fillTop(first + 1, 1, 1u << (kTopBits - 1));
}

// Only the walks through the places change: past them, they now go where
// the other place led.
template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::refreshTop(int node, int other) {
  if (inTop(node)) fillTop(node, topDepth_[node], topFirst_[node]);
  if (inTop(other)) fillTop(other, topDepth_[other], topFirst_[other]);
}

template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::fillTop(int place, int depth, unsigned first) {
  topDepth_[place] = static_cast<std::uint8_t>(depth);
  topFirst_[place] = static_cast<std::uint16_t>(first);
  const unsigned walks = 1u << (kTopBits - depth);
  for (unsigned bits = first; bits < first + walks; ++bits) top_[bits].place[depth - 1] = static_cast<std::uint16_t>(place);
  const int held = child[place];
  if (!isLeaf(held) && depth < kTopBits) {
    fillTop(held, depth + 1, first);
    fillTop(held + 1, depth + 1, first + walks / 2);
    return;
  }
  for (unsigned bits = first; bits < first + walks; ++bits) {
    TopWalk& walk = top_[bits];
    walk.reached = static_cast<std::uint16_t>(held);
    walk.length = static_cast<std::uint16_t>(depth);
    for (int step = depth; step < kTopBits; ++step) walk.place[step] = static_cast<std::uint16_t>(idlePlace(step));
  }
  if (isLeaf(held)) return;
  clearTopBelow(held);
  clearTopBelow(held + 1);
}

// The places just below the top walks lose the marks they had when the
// walks passed them, so that their moves do not call for a refresh.
template <int Symbols>
void AdaptiveHuffmanTree<Symbols>::clearTopBelow(int place) {
  if (topDepth_[place] == 0) return;
  topDepth_[place] = 0;
  const int held = child[place];
  if (isLeaf(held)) return;
  clearTopBelow(held);
  clearTopBelow(held + 1);
}

// The two codes that count this way: CrLZH with its end code, -lh1- without.
template struct AdaptiveHuffmanTree<kCrlzhSymbols>;
template struct AdaptiveHuffmanTree<kLh1Symbols>;

}  // namespace zobrix::codec
