/*
 * Encodes data as -pm1- or -pm2- bits in several passes over one token list. tokenize splits the
 * input into literals and copies, then placeLiterals replays the output through a move-to-front
 * list to give each literal its position. pm1Encode chooses a start table from the literal classes
 * it counts; pm2Encode counts symbols for each table's span before writing tables, since a table
 * precedes the commands it serves. Token::at, the output count before a token, links the passes:
 * it decides how far copies reach, how wide -pm1- distances are and when -pm2- tables change.
 */
#include "support/pmarc_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <queue>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/bit_writer.h"
#include "codec/pmarc_pm1_decoder.h"  // kPm1ClassCodes, the start tables as the format lists them

namespace zobrix::testing {
namespace {

using Writer = codec::BitWriter<codec::BitOrder::highFirst>;

// A literal (length 0) or a copy of `length` bytes from `back` bytes before.
struct Token {
  unsigned length = 0;
  unsigned back = 0;
  std::uint8_t byte = 0;
  unsigned position = 0;  // a literal's place in the byte list
  std::uint64_t at = 0;   // bytes output before it
};

// The byte list as the rule reads: found by a plain search, moved by a rotate.
class ByteList {
 public:
  ByteList() {
    // The five ranges hold each of the 256 byte values once, so a search always finds its byte.
    // 0x41, for example, starts at position 33.
    for (auto [first, last] : {std::pair{0x20, 0x7F}, {0x00, 0x1F}, {0xA0, 0xDF}, {0x80, 0x9F}, {0xE0, 0xFF}})
      for (int byte = first; byte <= last; ++byte) bytes_.push_back(static_cast<std::uint8_t>(byte));
  }
  unsigned positionOf(std::uint8_t byte) const {
    return static_cast<unsigned>(std::find(bytes_.begin(), bytes_.end(), byte) - bytes_.begin());
  }
  void output(std::uint8_t byte) {
    const auto found = std::find(bytes_.begin(), bytes_.end(), byte);
    // Bytes ahead of the found one each move back a place, so an immediate repeat has position 0.
    // A literal's position must be read before this call.
    std::rotate(bytes_.begin(), found, found + 1);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// How far back a copy of `length` bytes may reach when `at` bytes have
// been output.
using Farthest = std::function<std::size_t(std::uint64_t at, unsigned length)>;

// Greedy tokens for text[start...]; the bytes before `start` are the
// window's content before the first byte. Longest match first, the
// nearest of equal ones.
std::vector<Token> tokenize(const Bytes& text, std::size_t start, unsigned longest, const Farthest& farthest,
                            bool matches) {
  // Bounds the work on repetitive data; the match is the longest among the candidates tried, not
  // necessarily among all in reach.
  constexpr std::size_t kChainTries = 64;
  constexpr std::int64_t kNone = -1;
  std::vector<std::int64_t> head3(1u << 16, kNone);
  std::vector<std::int64_t> head2(1u << 16, kNone);
  std::vector<std::int64_t> previous(text.size(), kNone);
  // Different triples may share a value. That only costs tries, because the search compares the
  // real bytes and drops lengths under 3.
  auto hash3 = [&](std::size_t at) { return (text[at] * 251u + text[at + 1] * 31u + text[at + 2]) & 0xFFFFu; };
  auto pair = [&](std::size_t at) { return static_cast<unsigned>(text[at] << 8 | text[at + 1]); };
  // head3 holds the newest position for a hash and `previous` links to older ones; head2 holds
  // just the newest for a pair. The bounds keep the hash and pair reads inside the text.
  auto insert = [&](std::size_t at) {
    if (at + 2 < text.size()) {
      previous[at] = head3[hash3(at)];
      head3[hash3(at)] = static_cast<std::int64_t>(at);
    }
    if (at + 1 < text.size()) head2[pair(at)] = static_cast<std::int64_t>(at);
  };
  // Window content is indexed but yields no tokens, so copies can start in it.
  for (std::size_t at = 0; at < start; ++at) insert(at);
  std::vector<Token> tokens;
  std::size_t at = start;
  while (at < text.size()) {
    Token token;
    token.at = at - start;
    token.byte = text[at];
    // Also guards the lookups below: hashing needs three bytes left, and a pair needs two.
    const auto most = static_cast<unsigned>(std::min<std::size_t>(longest, text.size() - at));
    if (matches && most >= 3) {
      const std::size_t reach = farthest(token.at, 3);
      std::size_t tries = 0;
      for (std::int64_t from = head3[hash3(at)]; from != kNone && tries < kChainTries;
           from = previous[static_cast<std::size_t>(from)], ++tries) {
        const std::size_t back = at - static_cast<std::size_t>(from);
        // The chain runs from newest to oldest, so every later candidate would be too far as well.
        if (back > reach) break;
        // The source may run into the bytes being coded: back 1 with length 10 repeats the
        // previous byte ten times.
        unsigned length = 0;
        while (length < most && text[static_cast<std::size_t>(from) + length] == text[at + length]) ++length;
        if (length > token.length) {
          token.length = length;
          token.back = static_cast<unsigned>(back);
        }
      }
      if (token.length < 3) token.length = 0;
    }
    // One remembered place per pair is enough, since an older one would lie farther back.
    if (matches && token.length == 0 && most >= 2 && head2[pair(at)] != kNone) {
      const std::size_t back = at - static_cast<std::size_t>(head2[pair(at)]);
      if (back <= farthest(token.at, 2)) {
        token.length = 2;
        token.back = static_cast<unsigned>(back);
      }
    }
    const std::size_t taken = token.length == 0 ? 1 : token.length;
    // Positions inside a copy are indexed too, so later matches may start there. Doing this after
    // the search keeps a token from matching itself, so back is at least 1.
    for (std::size_t n = 0; n < taken; ++n) insert(at + n);
    at += taken;
    tokens.push_back(token);
  }
  return tokens;
}

// Each literal's place in the byte list, every output byte moved to the front.
void placeLiterals(std::vector<Token>& tokens, const Bytes& data) {
  ByteList list;
  for (Token& token : tokens) {
    if (token.length == 0) {
      token.position = list.positionOf(token.byte);
      list.output(token.byte);
    } else {
      // Copied bytes move the list as literals do; skipping them would give later literals wrong
      // positions. token.at counts from the first coded byte, so it indexes `data` directly even
      // when tokenize ran over a text with a window in front.
      for (unsigned n = 0; n < token.length; ++n) list.output(data[token.at + n]);
    }
  }
}

// ---- -pm1- ----

struct ClassCode {
  int klass;
  std::uint32_t bits;
  int length;
};

// Reads entries made of a class digit, one separator character and binary digits up to a space.
// The digits 101 become bits 5 with length 3. A class listed twice yields two entries.
std::vector<ClassCode> startTableCodes(int t) {
  std::vector<ClassCode> codes;
  const std::string_view listed = codec::kPm1ClassCodes[static_cast<std::size_t>(t)];
  std::size_t at = 0;
  while (at < listed.size()) {
    ClassCode code{listed[at] - '0', 0, 0};
    for (at += 2; at < listed.size() && listed[at] != ' '; ++at) {
      code.bits = code.bits << 1 | static_cast<std::uint32_t>(listed[at] - '0');
      ++code.length;
    }
    ++at;
    codes.push_back(code);
  }
  return codes;
}

// Position 40 passes 16 and 32 but not 64, so it is class 2 and its offset 8 goes into 5 bits.
int pm1Class(unsigned position) {
  constexpr unsigned kBases[] = {16, 32, 64, 128, 192};
  int klass = 0;
  while (klass < 5 && position >= kBases[klass]) ++klass;
  return klass;
}
constexpr unsigned kPm1ClassBase[] = {0, 16, 32, 64, 128, 192};
constexpr int kPm1ClassBits[] = {4, 4, 5, 6, 6, 6};

// A prefix code of steps: each step's `bits` bits hold a value below its
// top one, or the top one to say the next step follows.
struct Step {
  unsigned first;  // the least value this step's last value codes
  int bits;
};
// A run of 5 with steps {1, 2}, {4, 3}: 5 - 1 is not below 3, so 3 goes out in 2 bits, then 5 - 4
// = 1 in 3 bits. The last step has no successor and writes its value without the top check. The
// value must be at least the first step's `first`, or the unsigned difference wraps.
void putSteps(Writer& out, unsigned value, std::initializer_list<Step> steps) {
  for (const Step& step : steps) {
    const unsigned top = (1u << step.bits) - 1;
    if (value - step.first < top || &step == steps.end() - 1) {
      out.put(value - step.first, step.bits);
      return;
    }
    out.put(top, step.bits);
  }
}

// 2 bits (1-3), 3 bits (4-10), 4 bits (11-24), then 14 and 6 bits (25-88)
// or 15 and 7 bits (89-216).
void putPm1RunLength(Writer& out, unsigned run) {
  // The last step ends at 24 - 11 = 13, leaving 14 and 15 free to announce the longer forms.
  if (run <= 24) return putSteps(out, run, {{1, 2}, {4, 3}, {11, 4}});
  out.put(3, 2);
  out.put(7, 3);
  out.put(run <= 88 ? 14 : 15, 4);
  if (run <= 88) {
    out.put(run - 25, 6);
  } else {
    out.put(run - 89, 7);
  }
}

// 2 bits (3-5), 3 bits (6-10, 5 then 2 bits for 11-14, 6 then 3 bits for
// 15-22), 6 bits (23-84, 62 then 5 bits for 85-116, 63 then 7 bits for
// 117-244).
void putPm1CopyLength(Writer& out, unsigned length) {
  // The second step ends at 10 - 6 = 4, which leaves 5, 6 and 7 as escapes. Length 100 is written
  // as 3, 7, 62 and then 15 in 5 bits.
  if (length <= 10) return putSteps(out, length, {{3, 2}, {6, 3}});
  out.put(3, 2);
  if (length <= 14) {
    out.put(5, 3);
    out.put(length - 11, 2);
  } else if (length <= 22) {
    out.put(6, 3);
    out.put(length - 15, 3);
  } else {
    out.put(7, 3);
    if (length <= 84) {
      out.put(length - 23, 6);
    } else if (length <= 116) {
      out.put(62, 6);
      out.put(length - 85, 5);
    } else {
      out.put(63, 6);
      out.put(length - 117, 7);
    }
  }
}

// The range's bits, as the decoder asks for them at output count `at`.
void putPm1Range(Writer& out, int range, std::uint64_t at) {
  // Ranges 0 and 1 serve copies of 2 bytes, 2 to 5 longer ones. A bit is left out while too little
  // has been output for the ranges it would tell apart: under 64 bytes, for instance, a distance
  // cannot need range 1 or 3.
  const bool a = range == 2 || range == 3 || range == 5;
  out.put(a ? 1 : 0, 1);
  switch (range) {
    case 0:
    case 1:
      if (at >= 576) out.put(0, 1);
      if (at >= 64) out.put(static_cast<std::uint32_t>(range), 1);
      return;
    case 4: out.put(1, 1); return;
    case 3: out.put(0, 1); return;
    case 2:
      if (at >= 64) out.put(1, 1);
      if (at >= 2624) out.put(1, 1);
      return;
    case 5:
      out.put(1, 1);
      out.put(0, 1);
      return;
    default: throw std::logic_error("no such range");
  }
}

// A width grows with the output until it covers its whole range. Range 3 starts at 64: below 320
// bytes of output the offset stays under 256 and takes 8 bits, afterwards up to 511 in 9 bits.
int pm1DistanceWidth(int range, std::uint64_t at) {
  switch (range) {
    case 0:
    case 2: return 6;
    case 1: return 8;
    case 3: return at < 320 ? 8 : 9;
    case 4: return at < 832 ? 8 : at < 1088 ? 9 : at < 1600 ? 10 : 11;
    case 5: return at < 2880 ? 8 : at < 3136 ? 9 : at < 3648 ? 10 : at < 4672 ? 11 : at < 6720 ? 12 : 13;
    default: throw std::logic_error("no such range");
  }
}

void putPm1Copy(Writer& out, const Token& copy) {
  // Distances are coded from 0. A copy of 5 from 700 back gives 699, which falls in range 4 with
  // base 576; at output count 5000 the offset 123 takes 11 bits.
  const unsigned d = copy.back - 1;
  int range = 0;
  unsigned base = 0;
  if (copy.length == 2) {
    range = d < 64 ? 0 : 1;
    base = d < 64 ? 0 : 64;
  } else {
    constexpr unsigned kBases[] = {0, 64, 576, 2624};
    int step = 0;
    while (step < 3 && d >= kBases[step + 1]) ++step;
    range = 2 + step;
    base = kBases[step];
  }
  putPm1Range(out, range, copy.at);
  // Ranges 0 and 1 already imply length 2, so a length follows the range only for longer copies.
  if (copy.length > 2) putPm1CopyLength(out, copy.length);
  out.put(d - base, pm1DistanceWidth(range, copy.at));
}

// ---- -pm2- ----

// Huffman code lengths for the counts, none longer than `limit`: the
// counts are flattened until they fit.
std::vector<int> limitedLengths(std::vector<std::uint64_t> counts, int limit) {
  for (;;) {
    const std::size_t n = counts.size();
    // Leaves take nodes 0 to n - 1 and merged nodes follow from n, so 2n places suffice. The root
    // keeps -1, which ends the walk that measures each depth.
    std::vector<int> parent(2 * n, -1);
    using Node = std::pair<std::uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    for (std::size_t s = 0; s < n; ++s)
      if (counts[s] > 0) queue.push({counts[s], static_cast<int>(s)});
    std::vector<int> lengths(n, 0);
    if (queue.size() == 1) {
      lengths[static_cast<std::size_t>(queue.top().second)] = 1;
      return lengths;
    }
    int next = static_cast<int>(n);
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      parent[static_cast<std::size_t>(a.second)] = parent[static_cast<std::size_t>(b.second)] = next;
      queue.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (std::size_t s = 0; s < n; ++s) {
      if (counts[s] == 0) continue;
      for (auto node = s; parent[node] != -1; node = static_cast<std::size_t>(parent[node])) ++lengths[s];
      longest = std::max(longest, lengths[s]);
    }
    if (longest <= limit) return lengths;
    // Halving upwards keeps every used count at 1 or more, so no symbol loses its code. Repeated
    // rounds bring the counts level and the tree towards even depth. Counts 1, 1, 2, 4 give
    // lengths 3, 3, 2, 1; a limit of 2 needs another round or more.
    for (std::uint64_t& count : counts)
      if (count > 0) count = (count + 1) / 2;
  }
}

// A table's codes: none at all, a single symbol with no bits, or the
// canonical codes of `lengths`.
struct Table {
  bool single = false;
  int only = 0;
  std::vector<int> lengths;
  std::vector<std::uint32_t> codes;
};

// A single used symbol leaves `lengths` and `codes` empty, so users must test `single` first. With
// no used symbol all lengths are 0, and putSymbol then refuses every symbol.
Table tableFor(const std::vector<std::uint64_t>& counts, int limit) {
  Table table;
  int used = 0;
  for (std::size_t s = 0; s < counts.size(); ++s)
    if (counts[s] > 0) {
      ++used;
      table.only = static_cast<int>(s);
    }
  if (used == 1) {
    table.single = true;
    return table;
  }
  table.lengths = used == 0 ? std::vector<int>(counts.size(), 0) : limitedLengths(counts, limit);
  table.codes.assign(counts.size(), 0);
  std::uint32_t code = 0;
  // Codes rise by length, then by symbol number, with a zero bit added at each new length. Lengths
  // 3, 3, 2, 1 receive 110, 111, 10 and 0.
  for (int length = 1; length <= limit; ++length, code <<= 1)
    for (std::size_t s = 0; s < counts.size(); ++s)
      if (table.lengths[s] == length) table.codes[s] = code++;
  return table;
}

void putSymbol(Writer& out, const Table& table, int symbol) {
  if (table.single) {
    if (symbol != table.only) throw std::logic_error("a symbol the table does not hold");
    return;
  }
  const int length = table.lengths[static_cast<std::size_t>(symbol)];
  if (length == 0) throw std::logic_error("a symbol the table does not code");
  out.put(table.codes[static_cast<std::size_t>(symbol)], length);
}

constexpr int kPm2Commands = 31;
constexpr unsigned kPm2ClassBase[] = {0, 8, 16, 32, 64, 96, 128, 192};
constexpr int kPm2ClassBits[] = {3, 3, 4, 5, 5, 5, 6, 6};
constexpr unsigned kPm2LongBase[] = {17, 25, 33, 65, 129};
constexpr int kPm2LongBits[] = {3, 3, 5, 6, 7};

// The bound of 7 keeps klass + 1 inside the base table; positions from 192 up end in class 7.
int pm2Class(unsigned position) {
  int klass = 0;
  while (klass < 7 && position >= kPm2ClassBase[klass + 1]) ++klass;
  return klass;
}

// A copy's code (0-20) and, for codes 1-19, its distance symbol.
struct Pm2Copy {
  int code;
  int far;
};

Pm2Copy pm2CopyOf(const Token& copy) {
  const unsigned d = copy.back - 1;
  // This one code stands for both length and distance, so no further bits follow it.
  if (copy.length == 256 && d == 0) return {20, 0};
  int code = 0;
  if (copy.length <= 16) {
    code = static_cast<int>(copy.length) - 2;
  } else {
    code = 15;
    while (code < 19 && copy.length >= kPm2LongBase[code - 15 + 1]) ++code;
  }
  // Finds the power-of-two band of the distance. A copy of 40 from 1001 back has d = 1000: code 17
  // with 40 - 33 = 7 in 5 bits, and far 4, since 1000 lies between 512 and 1023.
  int far = 0;
  while (d >= (64u << far)) ++far;
  return {code, far};
}

// Symbols 0 to 7 are literal classes, and copy codes 0 to 20 follow as 8 to 28.
int pm2Symbol(const Token& token) {
  return token.length == 0 ? pm2Class(token.position) : 8 + pm2CopyOf(token).code;
}

// Takes a table point, not a free output count: 500 would wrongly select 8. Each added entry
// doubles the reach, from 1,024 with 5 entries to 8,192 with 8.
int distanceEntries(std::uint64_t point) { return point == 0 ? 5 : point == 1024 ? 6 : point == 2048 ? 7 : 8; }

// The points run 0, 1024, 2048, 4096, 8192, 12288 and on in steps of 4096.
std::uint64_t nextPoint(std::uint64_t point) { return point == 0 ? 1024 : point < 4096 ? point * 2 : point + 4096; }

bool renewedAt(std::uint64_t point, Pm2Renewal renewal) {
  switch (renewal) {
    case Pm2Renewal::every: return true;
    case Pm2Renewal::never: return false;
    case Pm2Renewal::alternate: return point / 4096 % 2 == 0;
  }
  return true;
}

// What comes at one table point: whether the command table is new, and
// whether a distance table is sent (before knowing if it is needed).
struct Point {
  std::uint64_t at;
  bool newCommands;
  bool newDistances;
};

}  // namespace

std::optional<Bytes> pm1Encode(const Bytes& data, const Pm1Options& options) {
  const Farthest farthest = [](std::uint64_t at, unsigned length) {
    // These limits are the ends of the widest ranges: 64 + 256 for two bytes and 2624 + 8192 for
    // longer copies. The minimum with `at` keeps a copy from reaching before the data.
    return static_cast<std::size_t>(std::min<std::uint64_t>(at, length == 2 ? 320 : 10816));
  };
  std::vector<Token> tokens = tokenize(data, 0, 244, farthest, options.matches);
  placeLiterals(tokens, data);
  std::array<std::uint64_t, 6> classes{};
  for (const Token& token : tokens)
    if (token.length == 0) ++classes[static_cast<std::size_t>(pm1Class(token.position))];
  // The start table: the one asked for, or the cheapest that codes every class.
  int chosen = -1;
  std::uint64_t cheapest = std::numeric_limits<std::uint64_t>::max();
  for (int t = 0; t < codec::kPm1StartTables; ++t) {
    if (options.startTable && *options.startTable != t) continue;
    // -1 marks a class the table has no code for, which rules the table out only if the data uses
    // that class.
    std::array<int, 6> length{-1, -1, -1, -1, -1, -1};
    for (const ClassCode& code : startTableCodes(t)) length[static_cast<std::size_t>(code.klass)] = code.length;
    std::uint64_t cost = 0;
    bool fits = true;
    for (std::size_t c = 0; c < classes.size(); ++c) {
      if (classes[c] > 0 && length[c] < 0) fits = false;
      // Offset bits within a class are left out of the cost because they are the same under every
      // table.
      cost += classes[c] * static_cast<std::uint64_t>(std::max(length[c], 0));
    }
    // The strict comparison keeps the lowest table number on a tie; empty data therefore takes
    // table 0 unless another is asked for.
    if (fits && cost < cheapest) {
      cheapest = cost;
      chosen = t;
    }
  }
  if (chosen < 0) return std::nullopt;
  const std::vector<ClassCode> codes = startTableCodes(chosen);
  std::array<int, 6> uses{};  // literals of each class so far, to take a class's codes in turn

  Bytes out;
  Writer bits(out);
  bits.put(static_cast<std::uint32_t>(chosen), 5);
  auto putLiteral = [&](const Token& literal) {
    const int klass = pm1Class(literal.position);
    std::vector<const ClassCode*> mine;
    for (const ClassCode& code : codes)
      if (code.klass == klass) mine.push_back(&code);
    // `mine` cannot be empty, since the chosen table codes every class counted. A class with two
    // codes alternates between them.
    const ClassCode& code = *mine[static_cast<std::size_t>(uses[static_cast<std::size_t>(klass)]++) % mine.size()];
    bits.put(code.bits, code.length);
    bits.put(literal.position - kPm1ClassBase[klass], kPm1ClassBits[klass]);
  };
  constexpr unsigned kLongestRun = 216;
  for (std::size_t i = 0; i < tokens.size();) {
    if (tokens[i].length != 0) {
      bits.put(0, 1);
      putPm1Copy(bits, tokens[i++]);
      continue;
    }
    // At least 1 here, as tokens[i] is a literal, and that is the least run putPm1RunLength can
    // code. With 300 literals before a copy, runs of 216 and 84 go out, each with its own 1 bit,
    // and the copy follows the second directly.
    unsigned run = 0;
    while (i + run < tokens.size() && tokens[i + run].length == 0 && run < kLongestRun) ++run;
    bits.put(1, 1);
    putPm1RunLength(bits, run);
    for (unsigned n = 0; n < run; ++n) putLiteral(tokens[i++]);
    // A shorter run stopped at a copy (or the end): the copy has no command bit.
    if (run < kLongestRun && i < tokens.size()) putPm1Copy(bits, tokens[i++]);
  }
  bits.finish();
  return out;
}

Bytes pm2Encode(const Bytes& data, const Pm2Options& options) {
  constexpr std::size_t kWindow = 8192;
  const bool before = options.reachBeforeStart;
  const Farthest farthest = [before](std::uint64_t at, unsigned length) {
    // Rounds the output count down to its table point, because the table in force decides which
    // distances can be coded.
    const std::uint64_t point = at < 1024 ? 0 : at < 2048 ? 1024 : at < 4096 ? 2048 : 4096;
    // Two-byte copies carry no distance symbol, just 6 bits, hence the limit of 64.
    const std::size_t reach = length == 2 ? 64 : std::size_t{32} << distanceEntries(point);
    return before ? reach : static_cast<std::size_t>(std::min<std::uint64_t>(reach, at));
  };
  // The spaces lie ahead of the data, so a copy may reach into them from the first token on, as
  // far as the reach allows.
  const Bytes text = concat({Bytes(kWindow, 0x20), data});
  std::vector<Token> tokens = tokenize(text, kWindow, 256, farthest, options.matches);
  placeLiterals(tokens, data);

  // The points the decoder reaches (a command at or past each), what each
  // sends, and the spans of commands that each table serves.
  std::vector<Point> points;
  const std::uint64_t last = tokens.empty() ? 0 : tokens.back().at;
  // Stops at the last token's start: a point passed only by the end of the final copy sends
  // nothing.
  for (std::uint64_t at = 0; !tokens.empty() && at <= last; at = nextPoint(at)) {
    const bool renewed = at < 4096 ? at == 0 : renewedAt(at, options.renewal);
    // Distance tables come at every point up to 4096, where the number of entries grows, even if
    // the commands stay. After that they come only together with new commands.
    points.push_back({at, renewed, at <= 4096 || renewed});
  }
  // Gives the latest point at or before `at` that sent such a table. Counting must agree with
  // sending: a copy that begins before a point and ends past it still belongs to the old table.
  auto spanOf = [&](std::uint64_t at, bool commands) {
    std::size_t span = 0;
    for (std::size_t p = 0; p < points.size() && points[p].at <= at; ++p)
      if (commands ? points[p].newCommands : points[p].newDistances) span = p;
    return span;
  };
  std::vector<std::vector<std::uint64_t>> commandCounts(points.size(), std::vector<std::uint64_t>(kPm2Commands));
  std::vector<std::vector<std::uint64_t>> distanceCounts(points.size());
  for (std::size_t p = 0; p < points.size(); ++p)
    distanceCounts[p].assign(static_cast<std::size_t>(distanceEntries(points[p].at)), 0);
  for (const Token& token : tokens) {
    ++commandCounts[spanOf(token.at, true)][static_cast<std::size_t>(pm2Symbol(token))];
    if (token.length == 0) continue;
    const Pm2Copy copy = pm2CopyOf(token);
    // Code 0 and code 20 use no distance symbol, so counting them would give codes to symbols
    // never written.
    if (copy.code >= 1 && copy.code < 20) ++distanceCounts[spanOf(token.at, false)][static_cast<std::size_t>(copy.far)];
  }

  Bytes out;
  Writer bits(out);
  bits.put(0, 1);  // the bit that means nothing
  Table commands;
  Table distances;
  // Kept outside the lambdas because a distance table sent later without new commands still
  // depends on the last command table.
  bool distanceNeeded = false;
  auto putCommandTable = [&](std::size_t p) {
    commands = tableFor(commandCounts[p], 16);
    int count = 0;
    for (int s = 0; s < kPm2Commands; ++s)
      if (commandCounts[p][static_cast<std::size_t>(s)] > 0) count = s + 1;
    // A 0 in the second field marks the lone symbol, count - 1; real tables always have a least
    // length of 1 or more. Count 10 means symbol 9, the first copy code with a distance symbol,
    // while 29 means symbol 28, which has none.
    if (commands.single) {
      bits.put(static_cast<std::uint32_t>(count), 5);
      bits.put(0, 3);
      distanceNeeded = count >= 10 && count != 29;
      return;
    }
    int least = 16;
    int most = 0;
    for (int s = 0; s < count; ++s) {
      const int length = commands.lengths[static_cast<std::size_t>(s)];
      if (length == 0) continue;
      least = std::min(least, length);
      most = std::max(most, length);
    }
    // Lengths are sent relative to the least, with 0 kept for unused symbols. Lengths 2 to 5
    // become 1 to 4, which needs width 3; length 4 is sent as 3.
    int width = 1;
    while ((1 << width) - 1 < most - least + 1) ++width;
    if (least > 7 || width > 7) throw std::logic_error("a command table the format cannot send");
    bits.put(static_cast<std::uint32_t>(count), 5);
    bits.put(static_cast<std::uint32_t>(least), 3);
    bits.put(static_cast<std::uint32_t>(width), 3);
    for (int s = 0; s < count; ++s) {
      const int length = commands.lengths[static_cast<std::size_t>(s)];
      bits.put(length == 0 ? 0 : static_cast<std::uint32_t>(length - least + 1), width);
    }
    // Here the highest symbol alone decides, so the table may be sent with all lengths 0 when no
    // copy uses it.
    distanceNeeded = count >= 10;
  };
  auto putDistanceTable = [&](std::size_t p) {
    if (!distanceNeeded) return;
    // The limit of 7 is the largest length a 3-bit field holds.
    distances = tableFor(distanceCounts[p], 7);
    for (std::size_t e = 0; e < distanceCounts[p].size(); ++e) {
      // A lone symbol is announced with length 1, yet putSymbol later writes no bits for it.
      const int length = distances.single ? (static_cast<int>(e) == distances.only ? 1 : 0)
                                          : distances.lengths[e];
      bits.put(static_cast<std::uint32_t>(length), 3);
    }
  };
  std::size_t next = 0;  // the next point to send
  for (const Token& token : tokens) {
    // One test per token is enough: points lie at least 1024 apart and a token covers at most 256
    // bytes, so none can pass two.
    if (next < points.size() && points[next].at <= token.at) {
      const Point& point = points[next];
      // The renewal bit exists from 4096 on; the earlier points have fixed contents and send none.
      if (point.at >= 4096) bits.put(point.newCommands ? 1 : 0, 1);
      if (point.newCommands) putCommandTable(next);
      if (point.newDistances) putDistanceTable(next);
      ++next;
    }
    putSymbol(bits, commands, pm2Symbol(token));
    if (token.length == 0) {
      const int klass = pm2Class(token.position);
      bits.put(token.position - kPm2ClassBase[klass], kPm2ClassBits[klass]);
      continue;
    }
    const Pm2Copy copy = pm2CopyOf(token);
    // The order is fixed: symbol, extra length bits, distance symbol, then distance bits.
    if (copy.code >= 15 && copy.code < 20)
      bits.put(token.length - kPm2LongBase[copy.code - 15], kPm2LongBits[copy.code - 15]);
    if (copy.code == 20) continue;
    const unsigned d = token.back - 1;
    if (copy.code > 0) putSymbol(bits, distances, copy.far);
    if (copy.far == 0) {
      bits.put(d, 6);
    } else {
      // Band `far` starts at 32 << far and is equally wide: for d = 1000 and far 4, 1000 - 512 =
      // 488 goes into 9 bits.
      bits.put(d - (32u << copy.far), copy.far + 5);
    }
  }
  bits.finish();
  return out;
}

}  // namespace zobrix::testing
