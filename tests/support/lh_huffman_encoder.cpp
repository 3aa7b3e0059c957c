/*
 * Packs bytes as literals and back-references, then writes them in blocks that each carry their
 * own Huffman tables. lhHuffmanEncode first turns the whole input into tokens, so a match may
 * reach back into an earlier block, and then hands putBlock one slice of tokens at a time.
 * putBlock goes over its slice twice: once to count symbols, from which the tables are built and
 * written, and once to write the commands with those tables. Both passes map lengths and distances
 * through lengthSymbol and positionCode, and must keep agreeing on them, or a symbol could be
 * written that has no code.
 */
#include "support/lh_huffman_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <queue>
#include <stdexcept>
#include <vector>

#include "codec/bit_writer.h"

namespace zobrix::testing {

namespace {

using Bits = codec::BitWriter<codec::BitOrder::highFirst>;

constexpr int kHashBits = 15;
constexpr int kChainLimit = 64;
// Tied to the hash, which covers three bytes, and to lengthSymbol, where length 3 gives symbol
// 256, the first after the 256 byte values.
constexpr int kMinMatch = 3;

struct Token {
  int length = 0;  // 0: a literal
  std::uint8_t byte = 0;
  std::size_t back = 0;  // 1 to the window
};

// A symbol and the extra bits after its code.
struct Coded {
  int symbol;
  std::uint32_t extra;
  int extraBits;
};

// Maps a match length to its symbol in the literal table. Without lhark each length has its own
// symbol, 3 giving 256. With it, lengths from 11 share symbols in groups of four whose ranges
// double: length 100 falls to symbol 278, with 4 extra bits and base (6 << 4) + 3 = 99, so the
// extra value is 1.
Coded lengthSymbol(int length, bool lhark) {
  if (!lhark) return {length + 253, 0, 0};
  if (length <= 10) return {length + 253, 0, 0};
  // Has to come before the loop, which would return the first range that holds the length; this
  // one has a symbol to itself and no extra bits.
  if (length == codec::kLhLongestMatch) return {288, 0, 0};
  for (int symbol = 264; symbol <= 287; ++symbol) {
    const int bits = (symbol - 260) / 4;
    const int base = ((4 + symbol % 4) << bits) + 3;
    if (length >= base && length < base + (1 << bits))
      return {symbol, static_cast<std::uint32_t>(length - base), bits};
  }
  throw std::logic_error("no LHARK length symbol");
}

// Here p is the distance less one, so the byte just before is 0. Without lhark the symbol is the
// bit width of p and the bits below its top bit follow: p = 5 gives symbol 3 and extra 1 in 2
// bits. With it, each power of two is split in half between two codes: p = 100 gives code 13, base
// 3 << 5 = 96, extra 4 in 5 bits.
Coded positionCode(std::size_t p, bool lhark) {
  if (!lhark) {
    if (p < 2) return {static_cast<int>(p), 0, 0};
    const int bits = static_cast<int>(std::bit_width(p)) - 1;
    return {bits + 1, static_cast<std::uint32_t>(p - (std::size_t{1} << bits)), bits};
  }
  if (p < 4) return {static_cast<int>(p), 0, 0};
  for (int code = 4; code < codec::kLhMostPositionCodes; ++code) {
    const int bits = (code - 2) / 2;
    const std::size_t base = static_cast<std::size_t>(2 + code % 2) << bits;
    if (p >= base && p < base + (std::size_t{1} << bits))
      return {code, static_cast<std::uint32_t>(p - base), bits};
  }
  throw std::logic_error("no LHARK position code");
}

// Greedy match search over hash chains. The text is the data behind a full window of blanks, so a
// match at the very start can point into the blanks and no distance needs a special case.
std::vector<Token> tokensOf(const Bytes& data, std::size_t window, int longest) {
  Bytes text(window, codec::kLhBlank);
  text.insert(text.end(), data.begin(), data.end());
  // The newest position for each hash, and for each position the one before it with the same hash;
  // -1 ends a chain.
  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int64_t> previous(text.size(), -1);
  const auto hashAt = [&](std::size_t at) {
    const unsigned key = unsigned{text[at]} << 16 | unsigned{text[at + 1]} << 8 | text[at + 2];
    return (key * 2654435761u) >> (32 - kHashBits);
  };
  const auto insert = [&](std::size_t at) {
    // The hash reads three bytes, so the last two positions of the text are never entered.
    if (at + 3 > text.size()) return;
    const unsigned hash = hashAt(at);
    previous[at] = head[hash];
    head[hash] = static_cast<std::int64_t>(at);
  };
  // Only the last few hundred blanks: enough for matches into them.
  for (std::size_t at = window - std::min<std::size_t>(window, 600); at < window; ++at) insert(at);
  std::vector<Token> tokens;
  for (std::size_t at = window; at < text.size();) {
    const std::size_t most = std::min<std::size_t>(static_cast<std::size_t>(longest), text.size() - at);
    std::size_t bestLength = 0;
    std::size_t bestBack = 0;
    if (most >= kMinMatch) {
      int tries = 0;
      // Chains run from the newest position back, so the first one beyond the window ends the
      // search. Different bytes can share a hash, which is why the length is counted from the
      // first byte.
      for (std::int64_t from = head[hashAt(at)]; from >= 0 && tries < kChainLimit;
           from = previous[static_cast<std::size_t>(from)], ++tries) {
        const std::size_t back = at - static_cast<std::size_t>(from);
        if (back > window) break;
        std::size_t length = 0;
        while (length < most && text[static_cast<std::size_t>(from) + length] == text[at + length]) ++length;
        // Strictly longer, so among equal lengths the nearest match stays. A match may run on into
        // the bytes it produces: \"aaaa\" becomes a literal and a match of length 3 at distance 1.
        if (length > bestLength) {
          bestLength = length;
          bestBack = back;
          if (length == most) break;
        }
      }
    }
    std::size_t step = 1;
    if (bestLength >= kMinMatch) {
      tokens.push_back({static_cast<int>(bestLength), 0, bestBack});
      step = bestLength;
    } else {
      tokens.push_back({0, text[at], 0});
    }
    // Every position a token covers is entered, so later matches can start inside it. This must
    // follow the search, or a position would find itself at distance 0.
    for (std::size_t n = 0; n < step; ++n) insert(at + n);
    at += step;
  }
  return tokens;
}

// Huffman code lengths of at most 16 bits for the counts (0: unused);
// counts are halved (keeping them above 0) until the code fits.
std::vector<int> codeLengths(std::vector<std::uint64_t> counts) {
  // Builds the tree by joining the two lightest nodes until one is left. Equal counts are taken by
  // node number, so the same counts give the same lengths. At least two counts must be non-zero;
  // tableOf sees to that.
  const int symbols = static_cast<int>(counts.size());
  for (;;) {
    std::vector<int> lengths(counts.size(), 0);
    using Node = std::pair<std::uint64_t, int>;  // count, node
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    std::vector<int> parent;
    for (int s = 0; s < symbols; ++s) {
      if (counts[static_cast<std::size_t>(s)] == 0) continue;
      queue.push({counts[static_cast<std::size_t>(s)], static_cast<int>(parent.size())});
      parent.push_back(-1);
      // Until the depths are known, this holds the symbol's leaf number, where the walk up to the
      // root starts.
      lengths[static_cast<std::size_t>(s)] = static_cast<int>(parent.size()) - 1;  // its leaf, for now
    }
    if (parent.size() < 2) throw std::logic_error("a code of fewer than two symbols is written as a single one");
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      const int joined = static_cast<int>(parent.size());
      parent.push_back(-1);
      parent[static_cast<std::size_t>(a.second)] = joined;
      parent[static_cast<std::size_t>(b.second)] = joined;
      queue.push({a.first + b.first, joined});
    }
    int longest = 0;
    for (int s = 0; s < symbols; ++s) {
      if (counts[static_cast<std::size_t>(s)] == 0) continue;
      int depth = 0;
      for (int node = lengths[static_cast<std::size_t>(s)]; parent[static_cast<std::size_t>(node)] >= 0;
           node = parent[static_cast<std::size_t>(node)])
        ++depth;
      lengths[static_cast<std::size_t>(s)] = depth;
      longest = std::max(longest, depth);
    }
    if (longest <= codec::kLhLongestCode) return lengths;
    for (std::uint64_t& count : counts) {
      // Rounding up keeps a used symbol used (1 stays 1, 5 becomes 3) while the counts draw
      // together, which flattens the tree on the next round.
      if (count != 0) count = (count + 1) / 2;
    }
  }
}

// The canonical codes of the lengths: by length, then by symbol.
std::vector<std::uint32_t> canonicalCodes(const std::vector<int>& lengths) {
  // Lengths 1, 2, 2 give the codes 0, 10 and 11: after the one code of length 1 the next value, 1,
  // is shifted to 10 and counted on from there.
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  std::uint32_t code = 0;
  for (int length = 1; length <= codec::kLhLongestCode; ++length) {
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == length) codes[s] = code++;
    }
    code <<= 1;
  }
  return codes;
}

// A table as the block layout writes it: its count, and either the single
// symbol every code decodes to or the lengths.
struct Table {
  std::vector<int> lengths;  // empty for a single symbol
  int single = 0;
  std::vector<std::uint32_t> codes;

  // A single symbol takes no bits at all, since the table itself has already named it.
  void put(Bits& bits, int symbol) const {
    if (!lengths.empty()) bits.put(codes[static_cast<std::size_t>(symbol)], lengths[static_cast<std::size_t>(symbol)]);
  }
};

Table tableOf(const std::vector<std::uint64_t>& counts) {
  Table table;
  const auto used = std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c != 0; });
  // No used symbol is a normal case too: a block of literals alone has no positions, and its table
  // names symbol 0.
  if (used <= 1) {
    const auto found = std::find_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c != 0; });
    table.single = found == counts.end() ? 0 : static_cast<int>(found - counts.begin());
    return table;
  }
  table.lengths = codeLengths(counts);
  table.codes = canonicalCodes(table.lengths);
  return table;
}

// How many lengths a table sends: up to its last used symbol.
int sentCount(const std::vector<int>& lengths) {
  int count = static_cast<int>(lengths.size());
  while (count > 0 && lengths[static_cast<std::size_t>(count) - 1] == 0) --count;
  return count;
}

// Values below 7 take 3 bits. From 7 on, three ones are followed by a further one for each step
// above 7 and a closing zero: 7 is 1110, 9 is 111110.
void putLengthValue(Bits& bits, int value) {
  if (value < 7) {
    bits.put(static_cast<std::uint32_t>(value), 3);
    return;
  }
  bits.put(7, 3);
  for (int n = 7; n < value; ++n) bits.put(1, 1);
  bits.put(0, 1);
}

// The literal lengths as code-length symbols: 0 one zero, 1 (4 bits) 3 to
// 18 zeros, 2 (9 bits) 20 to 531 zeros, c a length of c - 2.
std::vector<Coded> literalLengthSymbols(const std::vector<int>& lengths, int count) {
  std::vector<Coded> out;
  for (int i = 0; i < count;) {
    if (lengths[static_cast<std::size_t>(i)] != 0) {
      out.push_back({lengths[static_cast<std::size_t>(i)] + 2, 0, 0});
      ++i;
      continue;
    }
    int run = 0;
    while (i + run < count && lengths[static_cast<std::size_t>(i + run)] == 0) ++run;
    i += run;
    while (run > 0) {
      // A run of 19 fits neither long form, as symbol 2 starts at 20 and symbol 1 ends at 18; it
      // goes out as 18 zeros and a single one.
      if (run >= 20) {
        const int n = std::min(run, 531);
        out.push_back({2, static_cast<std::uint32_t>(n - 20), 9});
        run -= n;
      } else if (run >= 3) {
        const int n = std::min(run, 18);
        out.push_back({1, static_cast<std::uint32_t>(n - 3), 4});
        run -= n;
      } else {
        out.push_back({0, 0, 0});
        --run;
      }
    }
  }
  return out;
}

// Writes the command count, then the table for the code lengths, the literal table coded with it,
// the position table, and last the commands. Each table has to stand before what is coded with it.
void putBlock(Bits& bits, const std::vector<Token>& tokens, std::size_t first, std::size_t end,
              const codec::LhHuffmanFormat& format) {
  std::vector<std::uint64_t> literalCounts(static_cast<std::size_t>(format.literalCodes()), 0);
  std::vector<std::uint64_t> positionCounts(static_cast<std::size_t>(format.positionCodes), 0);
  for (std::size_t n = first; n < end; ++n) {
    const Token& token = tokens[n];
    if (token.length == 0) {
      ++literalCounts[token.byte];
      continue;
    }
    ++literalCounts[static_cast<std::size_t>(lengthSymbol(token.length, format.lhark).symbol)];
    ++positionCounts[static_cast<std::size_t>(positionCode(token.back - 1, format.lhark).symbol)];
  }
  const Table literals = tableOf(literalCounts);
  const Table positions = tableOf(positionCounts);

  const int literalCount = literals.lengths.empty() ? 0 : sentCount(literals.lengths);
  const std::vector<Coded> lengthSymbols =
      literals.lengths.empty() ? std::vector<Coded>{} : literalLengthSymbols(literals.lengths, literalCount);
  // These symbols get a Huffman code of their own. With a single literal symbol there are none to
  // count, and the table falls back to naming symbol 0.
  std::vector<std::uint64_t> lengthCounts(codec::kLhLengthCodes, 0);
  for (const Coded& coded : lengthSymbols) ++lengthCounts[static_cast<std::size_t>(coded.symbol)];
  const Table lengthCode = tableOf(lengthCounts);

  bits.put(static_cast<std::uint32_t>(end - first), 16);
  if (lengthCode.lengths.empty()) {
    // A count of 0 marks a table of one symbol, whose number follows in the same width; the
    // literal and position tables do likewise.
    bits.put(0, 5);
    bits.put(static_cast<std::uint32_t>(lengthCode.single), 5);
  } else {
    const int count = sentCount(lengthCode.lengths);
    bits.put(static_cast<std::uint32_t>(count), 5);
    for (int i = 0; i < count;) {
      putLengthValue(bits, lengthCode.lengths[static_cast<std::size_t>(i++)]);
      // After the third length, a 2-bit field tells how many zero lengths are skipped, up to 3.
      // Lengths 2, 0, 0, 0, 0, 3 write three values, then the field 2, then the last value. The
      // field is there even when nothing is skipped, but not when fewer than three lengths are
      // sent.
      if (i == 3) {
        int zeros = 0;
        while (zeros < 3 && i + zeros < count && lengthCode.lengths[static_cast<std::size_t>(i + zeros)] == 0) ++zeros;
        bits.put(static_cast<std::uint32_t>(zeros), 2);
        i += zeros;
      }
    }
  }
  if (literals.lengths.empty()) {
    bits.put(0, 9);
    bits.put(static_cast<std::uint32_t>(literals.single), 9);
  } else {
    bits.put(static_cast<std::uint32_t>(literalCount), 9);
    for (const Coded& coded : lengthSymbols) {
      lengthCode.put(bits, coded.symbol);
      // The extra bits are written even where the symbol itself took none because it is the only
      // one in its table.
      bits.put(coded.extra, coded.extraBits);
    }
  }
  if (positions.lengths.empty()) {
    bits.put(0, format.countBits);
    bits.put(static_cast<std::uint32_t>(positions.single), format.countBits);
  } else {
    const int count = sentCount(positions.lengths);
    bits.put(static_cast<std::uint32_t>(count), format.countBits);
    for (int i = 0; i < count; ++i) putLengthValue(bits, positions.lengths[static_cast<std::size_t>(i)]);
  }
  for (std::size_t n = first; n < end; ++n) {
    const Token& token = tokens[n];
    if (token.length == 0) {
      literals.put(bits, token.byte);
      continue;
    }
    const Coded length = lengthSymbol(token.length, format.lhark);
    literals.put(bits, length.symbol);
    bits.put(length.extra, length.extraBits);
    const Coded position = positionCode(token.back - 1, format.lhark);
    positions.put(bits, position.symbol);
    bits.put(position.extra, position.extraBits);
  }
}

}  // namespace

Bytes lhHuffmanEncode(const Bytes& data, const codec::LhHuffmanFormat& format, std::size_t blockCommands) {
  // The block's command count is a 16-bit field, and a size of 0 would never move the loop below
  // forward.
  if (blockCommands == 0 || blockCommands > 65535) throw std::invalid_argument("a block holds 1 to 65,535 commands");
  // Without lhark the longest match, 256, gives symbol 509.
  const int longest = format.lhark ? codec::kLhLongestMatch : 256;
  const std::vector<Token> tokens = tokensOf(data, format.windowSize(), longest);
  Bytes out;
  Bits bits(out);
  for (std::size_t first = 0; first < tokens.size(); first += blockCommands)
    putBlock(bits, tokens, first, std::min(tokens.size(), first + blockCommands), format);
  bits.finish();
  return out;
}

}  // namespace zobrix::testing
