// The adaptive Huffman code of LZHUF, under CrLZH and -lh1-: CrLZH's 315
// symbols (the 256 bytes, the end code and 58 match lengths) on a tree of
// 629 nodes, -lh1-'s 314 (no end code) on 627, which both ends of the
// stream change in step after every symbol. The rules are the same for
// both; only the number of symbols differs, a parameter of the template,
// so that each code's tree has its sizes fixed when it is compiled.
//
// The nodes are kept in an array in order of frequency, lowest first, the
// root last. An inner node's two children sit side by side, the child for
// bit 0 at an even place and the child for bit 1 after it. Counting a
// symbol adds one to its leaf and to every node above it; a node whose
// count passes the next one's changes places with the last node of the
// count it had, so the order holds and the tree reshapes itself. When the
// root's count reaches kCrlzhRebuildCount, the counts are halved and the
// tree is built afresh before the next symbol is counted.
//
// The exact places matter: an encoder and a decoder agree on a code only if
// they move the same nodes to the same places. Four ways of counting give
// the same tree (the tests hold them to it):
//  * updateByScan() climbs from the leaf parent by parent and finds where a
//    node goes by a scan, one node at a time, which can take hundreds of
//    steps where many counts are equal (as they all are at the start);
//  * updateBySearch() climbs the same way, but looks at the next few counts
//    at once and then halves the rest;
//  * updateAlongPath(), given the places from the root to the leaf, climbs
//    along them until a node moves, and from there as updateBySearch does;
//  * walkAndCount() decodes the symbol and counts it on the way down, going
//    back to the climb only from the lowest node that moves.
#pragma once

#include <array>
#include <cstdint>

namespace zobrix::codec {

constexpr int kCrlzhSymbols = 315;
constexpr int kCrlzhEndSymbol = 256;
constexpr int kCrlzhFirstLengthSymbol = 257;
constexpr int kCrlzhNodes = 2 * kCrlzhSymbols - 1;
constexpr int kCrlzhRoot = kCrlzhNodes - 1;
constexpr std::uint16_t kCrlzhRebuildCount = 0x8000;

// -lh1-: the same bytes, then the match lengths from 256, and no end code.
constexpr int kLh1Symbols = 314;
constexpr int kLh1FirstLengthSymbol = 256;

// The places a walk from the root passed on its way to a symbol's leaf,
// from the root's child down to the leaf, with the symbol found there.
template <int Symbols>
struct AdaptiveHuffmanPath {
  std::array<std::uint16_t, Symbols> place{};  // a path holds at most every inner node and a leaf
  int length = 0;
  int symbol = 0;
};
using CrlzhPath = AdaptiveHuffmanPath<kCrlzhSymbols>;

// The longest code the tree can give, whatever its number of symbols. The
// tree is always a Huffman tree of its counts (they stay in order, siblings side by side), and every leaf
// counts at least 1, so a leaf at depth d needs a root of at least
// Fibonacci(d + 2): counts 1, 1, 1, 2, 3, 5... up its branch. A walk meets
// a root of at most kCrlzhRebuildCount, so d + 2 is at most the index of
// the last Fibonacci number within it (23, for 28,657): 21 bits.
constexpr int longestCrlzhCode() {
  int index = 2;  // of `current` among the Fibonacci numbers 1, 1, 2, 3, 5...
  long previous = 1;
  long current = 1;
  while (previous + current <= kCrlzhRebuildCount) {
    const long next = previous + current;
    previous = current;
    current = next;
    ++index;
  }
  return index - 2;
}
constexpr int kCrlzhLongestCode = longestCrlzhCode();
static_assert(kCrlzhLongestCode == 21);

template <int Symbols>
struct AdaptiveHuffmanTree {
  static constexpr int kSymbols = Symbols;
  static constexpr int kNodes = 2 * kSymbols - 1;
  static constexpr int kRoot = kNodes - 1;
  // child[] holds kLeaf + symbol for a leaf.
  static constexpr int kLeaf = kNodes;
  // How far ahead updateBySearch looks at once for a node's new place.
  static constexpr int kNear = 8;
  // The first steps of every walk from the root, kept in a table.
  static constexpr int kTopBits = 6;

  // Places past the nodes, in count: one above every count, which stops
  // the search for a node's new place at the root; room for that search to
  // look kNear places on from any node; and for each step of the top walks
  // an idle place, which a walk that reached its leaf sooner counts in that
  // step. Each idle place has one above every count after it, so it never
  // moves. Its count is cleared whenever the tree is built, which happens
  // at least every kCrlzhRebuildCount symbols, and it is counted at most
  // once a symbol, so it never reaches its neighbour's.
  static constexpr int kFirstIdle = kNodes + 1 + kNear;
  static constexpr int kCountPlaces = kFirstIdle + 2 * kTopBits;
  static constexpr int idlePlace(int step) { return kFirstIdle + 2 * step; }

  // The count of each node, in ascending order, then the places above.
  std::array<std::uint16_t, kCountPlaces> count{};
  // For an inner node, the place of its bit-0 child (the bit-1 child is the
  // next); for a leaf, kLeaf + its symbol.
  std::array<std::uint16_t, kNodes> child{};
  // Indexed like child's values: for a node below the root, its parent's
  // place; at kLeaf + symbol, the place of that symbol's leaf. The last
  // entry is spare: a leaf's missing second child is told of its parent
  // there, so that moving a node need not ask whether it is a leaf.
  std::array<std::uint16_t, kNodes + kSymbols + 1> up{};

  // Whether the top walks are kept as nodes move: walkAndCount needs them,
  // a tree that is only counted (an encoder's) can do without their cost.
  bool keepsTopWalks = true;

  // Every symbol counted once, the leaves paired off in order.
  void reset();
  // Counts one more of the symbol (rebuilding first when the root is full).
  void updateByScan(int symbol);
  void updateBySearch(int symbol);
  void updateAlongPath(const AdaptiveHuffmanPath<Symbols>& path) {
    if (count[kRoot] == kCrlzhRebuildCount) {
      updateBySearch(path.symbol);
      return;
    }
    // Until a node moves, the next node up is the next place of the path.
    for (int level = path.length; level-- > 0;) {
      const int node = path.place[level];
      const auto raised = static_cast<std::uint16_t>(count[node] + 1);
      if (raised > count[node + 1]) {
        moveAndClimb(node);
        return;
      }
      count[node] = raised;
    }
    ++count[kRoot];
  }

  // A symbol and the length of its code.
  struct Decoded {
    int symbol;
    int length;  // at most kCrlzhLongestCode
  };

  // The symbol whose code `word` begins with (its first bit the word's
  // highest), counted as the updates above count it; for a tree that keeps
  // its top walks.
  //
  // The first kTopBits steps come from the top walks (in one look-up, and
  // a walk that ends sooner passes idle places), the rest one bit at a
  // time, and every place passed is counted on the way down, with no
  // branch but the walk's own. A place whose count already equals the next
  // one's must move once it is counted. (That next place may be one just
  // counted above it; it then counted more, and still does.) Only the
  // lowest such place matters, since nothing above it moves before it
  // does; when there is one, the counts from it up are taken back and the
  // climb goes on from it as updateBySearch's does.
  Decoded walkAndCount(std::uint32_t word) {
    if (count[kRoot] == kCrlzhRebuildCount) [[unlikely]] return walkAndRebuild(word);
    const TopWalk& top = top_[word >> (32 - kTopBits)];
    std::uint32_t moving = 0;  // bit n: the place passed in step n must move
    for (int step = 0; step < kTopBits; ++step) countPassing(top.place[step], step, moving);
    int node = top.reached;
    int steps = top.length;
    if (!isLeaf(node)) [[unlikely]] {
      word <<= steps;
      do {
        const int place = node + static_cast<int>(word >> 31);
        word <<= 1;
        countPassing(place, steps, moving);
        deeper_[steps++] = static_cast<std::uint16_t>(place);
        node = child[place];
      } while (!isLeaf(node));
    }
    ++count[kRoot];
    if (moving != 0) [[unlikely]] moveFromLowest(top, moving);
    return {node - kLeaf, steps};
  }

  static bool isLeaf(int reference) { return reference >= kLeaf; }
  int leafOf(int symbol) const { return up[kLeaf + symbol]; }

  // The first kTopBits steps of the walk from the root for every value of
  // the next kTopBits bits: the places passed, `length` of them (fewer
  // where a leaf comes first, the rest of the steps then passing the idle
  // places), and what the last of them holds. Kept as nodes move.
  struct TopWalk {
    std::array<std::uint16_t, kTopBits> place;
    std::uint16_t reached;  // what the last place holds
    std::uint16_t length;
  };
  const TopWalk& topWalk(unsigned bits) const { return top_[bits]; }

 private:
  static constexpr int kSpareUp = kNodes + kSymbols;

  // One step of walkAndCount's way down.
  void countPassing(int place, int step, std::uint32_t& moving) {
    const std::uint16_t held = count[place];
    moving |= std::uint32_t{held >= count[place + 1]} << step;
    count[place] = static_cast<std::uint16_t>(held + 1);
  }
  [[gnu::noinline]] Decoded walkAndRebuild(std::uint32_t word);
  [[gnu::noinline]] void moveFromLowest(const TopWalk& top, std::uint32_t moving);

  template <bool Scan>
  void climbFrom(int node);
  // Counts the node that must now move, and those above where it goes.
  [[gnu::noinline]] void moveAndClimb(int node);
  // Adds one to the node's count and moves it past the nodes it now
  // outnumbers; returns its place.
  template <bool Scan>
  int raise(int node);
  void swapPlaces(int node, int other);
  // The counts halved and the tree built afresh: the scan's way, which
  // inserts each parent where it goes, and the others', which merges.
  void halveLeaves();
  void rebuildByInsertion();
  void rebuildByMerge();
  void linkParents();

  // The top walks: all of them afresh; those through two places that have
  // just traded what they hold; and those from a place at `depth` (1 for
  // the root's children) whose first one is `first`.
  void buildTop();
  [[gnu::noinline]] void refreshTop(int node, int other);
  void fillTop(int place, int depth, unsigned first);
  void clearTopBelow(int place);
  // Whether the top walks pass the place. A place whose mark was not
  // cleared when it dropped out of them (it can drop below the top walks
  // with a node that was not in them) keeps a mark, but the walk the mark
  // names then passes another place there.
  bool inTop(int place) const {
    const int depth = topDepth_[place];
    return depth != 0 && top_[topFirst_[place]].place[depth - 1] == place;
  }

  std::array<TopWalk, 1 << kTopBits> top_{};
  // For a place the top walks have passed: its depth then (0 for one they
  // never passed) and the first top walk that passed it there.
  std::array<std::uint8_t, kNodes> topDepth_{};
  std::array<std::uint16_t, kNodes> topFirst_{};
  // The places walkAndCount passed after the top walk's, by step.
  std::array<std::uint16_t, kCrlzhLongestCode> deeper_{};
};

// The members defined out of line are compiled once for each of these, in
// crlzh_tree.cpp; those above stay inline wherever they are used.
using CrlzhTree = AdaptiveHuffmanTree<kCrlzhSymbols>;
using Lh1Tree = AdaptiveHuffmanTree<kLh1Symbols>;

}  // namespace zobrix::codec
