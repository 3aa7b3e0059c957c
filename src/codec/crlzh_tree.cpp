#include "codec/crlzh_tree.h"

#include <algorithm>

namespace zobrix::codec {

namespace {

constexpr std::uint16_t kAboveEveryCount = 0xFFFF;

}  // namespace

void CrlzhTree::reset() {
  for (int symbol = 0; symbol < kCrlzhSymbols; ++symbol) {
    count[symbol] = 1;
    child[symbol] = static_cast<std::uint16_t>(kLeaf + symbol);
  }
  for (int first = 0, node = kCrlzhSymbols; node < kCrlzhNodes; first += 2, ++node) {
    count[node] = static_cast<std::uint16_t>(count[first] + count[first + 1]);
    child[node] = static_cast<std::uint16_t>(first);
  }
  count[kCrlzhNodes] = kAboveEveryCount;
  linkParents();
  topStale_ = true;
}

void CrlzhTree::update(int symbol) {
  if (count[kCrlzhRoot] == kCrlzhRebuildCount) rebuild();
  climbFrom<false>(leafOf(symbol));
}

void CrlzhTree::updateReference(int symbol) {
  if (count[kCrlzhRoot] == kCrlzhRebuildCount) rebuild();
  climbFrom<true>(leafOf(symbol));
}

void CrlzhTree::moveAndClimb(int node) { climbFrom<false>(up[raise<false>(node)]); }

template <bool Reference>
void CrlzhTree::climbFrom(int node) {
  for (;;) {
    node = raise<Reference>(node);
    if (node == kCrlzhRoot) return;
    node = up[node];
  }
}

template <bool Reference>
int CrlzhTree::raise(int node) {
  const std::uint16_t raised = ++count[node];
  if (raised <= count[node + 1]) return node;
  // The nodes after it that it now outnumbers all hold raised - 1, since
  // the counts were in order; it trades places with the last of them.
  int last = node + 1;
  if constexpr (Reference) {
    while (count[last + 1] < raised) ++last;
  } else {
    // Most runs of equal counts are short: look at the next few, then halve.
    const int near = std::min(last + 16, kCrlzhNodes);
    while (last < near && count[last + 1] < raised) ++last;
    if (last == near) {
      std::uint16_t* first = count.data() + last + 1;
      last = static_cast<int>(std::lower_bound(first, count.data() + kCrlzhNodes + 1, raised) - count.data()) - 1;
    }
  }
  count[node] = count[last];
  count[last] = raised;
  swapPlaces(node, last);
  return last;
}

// The two places trade what they hold (their counts are set by the caller).
void CrlzhTree::swapPlaces(int node, int other) {
  if (inTop_[node] || inTop_[other]) topStale_ = true;
  const std::uint16_t held = child[node];
  const std::uint16_t otherHeld = child[other];
  up[held] = static_cast<std::uint16_t>(other);
  if (!isLeaf(held)) up[held + 1] = static_cast<std::uint16_t>(other);
  up[otherHeld] = static_cast<std::uint16_t>(node);
  if (!isLeaf(otherHeld)) up[otherHeld + 1] = static_cast<std::uint16_t>(node);
  child[node] = otherHeld;
  child[other] = held;
}

void CrlzhTree::rebuild() {
  // The leaves, in the order they stand, gathered at the bottom with their
  // counts halved, rounding up so that none drops to 0.
  int leaves = 0;
  for (int node = 0; node < kCrlzhNodes; ++node) {
    if (!isLeaf(child[node])) continue;
    count[leaves] = static_cast<std::uint16_t>((count[node] + 1) / 2);
    child[leaves] = child[node];
    ++leaves;
  }
  // Nodes paired off in order of place; each pair's parent goes in after
  // every node whose count is not above its own, the rest moving up one.
  for (int first = 0, next = kCrlzhSymbols; next < kCrlzhNodes; first += 2, ++next) {
    const auto sum = static_cast<std::uint16_t>(count[first] + count[first + 1]);
    int place = next;
    while (count[place - 1] > sum) --place;
    std::copy_backward(count.begin() + place, count.begin() + next, count.begin() + next + 1);
    std::copy_backward(child.begin() + place, child.begin() + next, child.begin() + next + 1);
    count[place] = sum;
    child[place] = static_cast<std::uint16_t>(first);
  }
  linkParents();
  topStale_ = true;
}

void CrlzhTree::buildTop() {
  inTop_.fill(false);
  for (unsigned bits = 0; bits < top_.size(); ++bits) {
    TopWalk& walk = top_[bits];
    int node = child[kCrlzhRoot];
    int length = 0;
    while (length < kTopBits) {
      const int place = node + static_cast<int>(bits >> (kTopBits - 1 - length) & 1);
      walk.place[length++] = static_cast<std::uint16_t>(place);
      inTop_[place] = true;
      node = child[place];
      if (isLeaf(node)) break;
    }
    walk.length = static_cast<std::uint16_t>(length);
    walk.reached = static_cast<std::uint16_t>(node);
  }
  topStale_ = false;
}

void CrlzhTree::linkParents() {
  for (int node = 0; node < kCrlzhNodes; ++node) {
    const std::uint16_t held = child[node];
    up[held] = static_cast<std::uint16_t>(node);
    if (!isLeaf(held)) up[held + 1] = static_cast<std::uint16_t>(node);
  }
}

}  // namespace zobrix::codec
