// The adaptive Huffman code under CrLZH: 315 symbols (the 256 bytes, the
// end code and 58 match lengths) on a tree of 629 nodes that both ends of
// the stream change in step after every symbol.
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
// they move the same nodes to the same places. updateReference() finds
// where a node goes by a scan, one node at a time, which can take hundreds
// of steps where many counts are equal (as they all are at the start);
// update() looks at the next few and then halves the sorted counts; given
// the path a walk of the tree took to the symbol, it climbs along that path
// until a node moves. All give the same tree (the tests hold them to it).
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

// The places a walk from the root passed on its way to a symbol's leaf,
// from the root's child down to the leaf, with the symbol found there.
struct CrlzhPath {
  std::array<std::uint16_t, kCrlzhSymbols> place{};  // a path holds at most every inner node and a leaf
  int length = 0;
  int symbol = 0;
};

struct CrlzhTree {
  // child[] holds kLeaf + symbol for a leaf.
  static constexpr int kLeaf = kCrlzhNodes;

  // The count of each node, in ascending order; one more entry above every
  // count stops the search for a node's new place at the root.
  std::array<std::uint16_t, kCrlzhNodes + 1> count{};
  // For an inner node, the place of its bit-0 child (the bit-1 child is the
  // next); for a leaf, kLeaf + its symbol.
  std::array<std::uint16_t, kCrlzhNodes> child{};
  // Indexed like child's values: for a node below the root, its parent's
  // place; at kLeaf + symbol, the place of that symbol's leaf.
  std::array<std::uint16_t, kCrlzhNodes + kCrlzhSymbols> up{};

  // Every symbol counted once, the leaves paired off in order.
  void reset();
  // Counts one more of the symbol (rebuilding first when the root is full).
  void update(int symbol);
  // The same for the symbol that a walk of this tree has just reached:
  // the places above the leaf are known, so counting need not climb from
  // parent to parent until a node moves.
  void update(const CrlzhPath& path) {
    if (count[kCrlzhRoot] == kCrlzhRebuildCount) {
      update(path.symbol);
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
    ++count[kCrlzhRoot];
  }
  void updateReference(int symbol);

  static bool isLeaf(int reference) { return reference >= kLeaf; }
  int leafOf(int symbol) const { return up[kLeaf + symbol]; }

  // The first kTopBits steps of the walk from the root for every value of
  // the next kTopBits bits, kept until a node among them moves (or the
  // tree is rebuilt): the places passed, `length` of them (fewer where a
  // leaf comes first), and what the last of them holds.
  static constexpr int kTopBits = 4;
  struct TopWalk {
    std::array<std::uint16_t, kTopBits> place;
    std::uint16_t length;
    std::uint16_t reached;  // what the last place holds
  };
  const TopWalk& topWalk(unsigned bits) {
    if (topStale_) buildTop();
    return top_[bits];
  }

 private:
  template <bool Reference>
  void climbFrom(int node);
  // Counts the node that must now move, and those above where it goes,
  // their parents looked up as the climb goes.
  void moveAndClimb(int node);
  // Adds one to the node's count and moves it past the nodes it now
  // outnumbers; returns its place.
  template <bool Reference>
  int raise(int node);
  void swapPlaces(int node, int other);
  void rebuild();
  void linkParents();
  void buildTop();

  std::array<TopWalk, 1 << kTopBits> top_{};
  std::array<bool, kCrlzhNodes> inTop_{};  // the places top_ passes
  bool topStale_ = true;
};

}  // namespace zobrix::codec
