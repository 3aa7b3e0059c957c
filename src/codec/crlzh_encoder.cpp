#include "codec/crlzh_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "codec/bit_writer.h"
#include "codec/crlzh_decoder.h"
#include "codec/crlzh_tree.h"
#include "codec/magic.h"

namespace zobrix::codec {
namespace {

// 2^32 over the golden ratio: multiplied by it, keys that differ a little
// spread over the whole table (its top bits are the slot).
constexpr std::uint32_t kMultiplicativeHash = 2654435761u;

constexpr CrlzhPositionCoding kCoding = kCrlzh2Positions;
constexpr std::size_t kWindow = kCoding.windowSize();
constexpr std::size_t kMinMatch = kCrlzhMinMatch;
constexpr std::size_t kMaxMatch = kCrlzhMaxMatch;

struct Match {
  std::size_t length = 0;  // 0: none; else kMinMatch to kMaxMatch
  std::size_t back = 0;    // 1 = the byte just before, up to kWindow
};

// The window's blanks, then the data: what every match is searched in.
std::vector<std::uint8_t> windowed(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> text(kWindow + data.size(), kCrlzhBlank);
  std::copy(data.begin(), data.end(), text.begin() + kWindow);
  return text;
}

// The longest match at `at` may be no longer than what is left of the text.
std::size_t longestAllowed(const std::vector<std::uint8_t>& text, std::size_t at) {
  return std::min(kMaxMatch, text.size() - at);
}

// How many bytes from `at` equal those from `from` (an earlier place), up
// to `most`; eight at a time where the machine's words are little-endian.
std::size_t commonLength(const std::uint8_t* text, std::size_t from, std::size_t at, std::size_t most) {
  std::size_t length = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; length + 8 <= most; length += 8) {
      std::uint64_t ahead = 0;
      std::uint64_t earlier = 0;
      std::memcpy(&ahead, text + at + length, 8);
      std::memcpy(&earlier, text + from + length, 8);
      if (ahead != earlier) return length + static_cast<std::size_t>(std::countr_zero(ahead ^ earlier)) / 8;
    }
  }
  while (length < most && text[at + length] == text[from + length]) ++length;
  return length;
}

// Matches through hash chains: for every place that three bytes follow,
// the place before it whose three bytes hash the same. Chains are walked
// nearest first and end at the window's edge, so the first longest match
// met is the nearest.
class ChainedMatches {
 public:
  ChainedMatches(const std::vector<std::uint8_t>& text, MatchSearch search)
      : text_(text), bounded_(search == MatchSearch::bounded), heads_(std::size_t{1} << kHashBits, kNone) {}

  // Enters every place before `end` not yet entered.
  void enterUpTo(std::size_t end) {
    for (; entered_ < end; ++entered_) {
      if (entered_ + kMinMatch > text_.size()) continue;
      std::size_t& head = heads_[hashAt(entered_)];
      previous_[entered_ & kRingMask] = head;
      head = entered_;
    }
  }

  // The longest match at `at`, whose earlier places are all entered and
  // which is not; none shorter than kMinMatch.
  Match longest(std::size_t at) const {
    const std::size_t most = longestAllowed(text_, at);
    if (most < kMinMatch) return {};
    const std::uint8_t* text = text_.data();
    Match best;
    std::size_t tried = 0;
    for (std::size_t from = heads_[hashAt(at)]; from != kNone; from = previous_[from & kRingMask]) {
      if (at - from > kWindow || (bounded_ && tried++ == kMatchCandidates)) break;
      // One byte past the best so far tells most candidates apart at once.
      if (text[from + best.length] != text[at + best.length]) continue;
      const std::size_t length = commonLength(text, from, at, most);
      if (length > best.length) {
        best = {length, at - from};
        if (length == most) break;
      }
    }
    return best.length >= kMinMatch ? best : Match{};
  }

 private:
  static constexpr int kHashBits = 12;
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // Twice the window: a place's link is still its own while the place is in reach.
  static constexpr std::size_t kRingSize = 2 * kWindow;
  static constexpr std::size_t kRingMask = kRingSize - 1;

  std::size_t hashAt(std::size_t at) const {
    const std::uint32_t three = std::uint32_t{text_[at]} << 16 | std::uint32_t{text_[at + 1]} << 8 | text_[at + 2];
    return (three * kMultiplicativeHash) >> (32 - kHashBits);
  }

  const std::vector<std::uint8_t>& text_;
  bool bounded_;                               // stop after kMatchCandidates candidates
  std::vector<std::size_t> heads_;             // by hash: the last place entered, or kNone
  std::array<std::size_t, kRingSize> previous_{};  // by place: the place before it in its chain
  std::size_t entered_ = 0;                    // places before this one are entered
};

// Matches by trying every place of the window, nearest first, a byte at a time.
class ScannedMatches {
 public:
  explicit ScannedMatches(const std::vector<std::uint8_t>& text) : text_(text) {}

  void enterUpTo(std::size_t) {}

  Match longest(std::size_t at) const {
    const std::size_t most = longestAllowed(text_, at);
    Match best;
    for (std::size_t back = 1; back <= kWindow && best.length < most; ++back) {
      std::size_t length = 0;
      while (length < most && text_[at + length] == text_[at - back + length]) ++length;
      if (length > best.length) best = {length, back};
    }
    return best.length >= kMinMatch ? best : Match{};
  }

 private:
  const std::vector<std::uint8_t>& text_;
};

// Literals and matches from the data's first byte (after the window's
// blanks) to its end, with one place of look-ahead before a short match.
template <class Matches, class Coder>
void codeTokens(const std::vector<std::uint8_t>& text, Matches& matches, Coder& coder) {
  std::size_t at = kWindow;
  matches.enterUpTo(at);
  Match here = matches.longest(at);
  while (at < text.size()) {
    if (here.length == 0) {
      coder.putLiteral(text[at++]);
    } else {
      // A match is put off by a byte when the next place has a longer one
      // (none can better the longest): about 1% shorter than a greedy
      // search, on text and binaries alike.
      if (here.length < kMaxMatch) {
        matches.enterUpTo(at + 1);
        const Match next = matches.longest(at + 1);
        if (next.length > here.length) {
          coder.putLiteral(text[at++]);
          here = next;
          continue;
        }
      }
      coder.putMatch(here.length, here.back);
      at += here.length;
    }
    matches.enterUpTo(at);
    here = matches.longest(at);
  }
}

// The prefix code of a distance's high part: the first look-up value of
// the decoder's table that gives it, cut to the code's length.
struct PositionCode {
  std::uint8_t code = 0;
  std::uint8_t length = 0;
};

constexpr std::array<PositionCode, kCrlzhPositionHighCodes> makePositionCodes() {
  std::array<PositionCode, kCrlzhPositionHighCodes> codes{};
  for (int lookUp = 255; lookUp >= 0; --lookUp) {
    const int length = kCrlzhPositionTable.codeLength[static_cast<std::size_t>(lookUp)];
    codes[kCrlzhPositionTable.high[static_cast<std::size_t>(lookUp)]] = {
        static_cast<std::uint8_t>(lookUp >> (8 - length)), static_cast<std::uint8_t>(length)};
  }
  return codes;
}
constexpr std::array<PositionCode, kCrlzhPositionHighCodes> kPositionCodes = makePositionCodes();

enum class Counting : std::uint8_t { alongPath, scanning };

// The adaptive Huffman layer: each symbol's code read off the tree from its
// leaf up, then the symbol counted, as the decoder counts it after reading.
template <Counting How>
class SymbolCoder {
 public:
  explicit SymbolCoder(std::vector<std::uint8_t>& out) : bits_(out) { tree_.reset(); }

  void putLiteral(std::uint8_t byte) { putSymbol(byte); }
  void putMatch(std::size_t length, std::size_t back) {
    putSymbol(kCrlzhFirstLengthSymbol + static_cast<int>(length - kMinMatch));
    const auto distance = static_cast<std::uint32_t>(back - 1);
    const PositionCode& high = kPositionCodes[distance >> kCoding.lowBits];
    bits_.put(std::uint32_t{high.code} << kCoding.lowBits | (distance & ((1u << kCoding.lowBits) - 1)),
              high.length + kCoding.lowBits);
  }
  // The end code, and the zero bits up to the byte's end.
  void finish() {
    putSymbol(kCrlzhEndSymbol);
    bits_.finish();
  }

 private:
  using Bits = BitWriter<BitOrder::highFirst>;

  void putSymbol(int symbol) {
    // From the leaf up: the places passed, and the code's bits, the last first.
    int length = 0;
    std::uint32_t code = 0;
    for (int place = tree_.leafOf(symbol); place != kCrlzhRoot; place = tree_.up[static_cast<std::size_t>(place)]) {
      const int bit = place - tree_.child[tree_.up[static_cast<std::size_t>(place)]];
      if (length < Bits::kMaxPutBits) code |= static_cast<std::uint32_t>(bit) << length;
      upward_[static_cast<std::size_t>(length++)] = static_cast<std::uint16_t>(place);
    }
    path_.length = length;
    path_.symbol = symbol;
    std::reverse_copy(upward_.begin(), upward_.begin() + length, path_.place.begin());
    if (length <= Bits::kMaxPutBits) {
      bits_.put(code, length);
    } else {
      putLongCode();
    }
    if constexpr (How == Counting::alongPath) {
      tree_.update(path_);
    } else {
      tree_.updateReference(symbol);
    }
  }
  // A code longer than one put takes (no tree of real counts is this deep):
  // a bit at a time from the root.
  void putLongCode() {
    for (int level = 0; level < path_.length; ++level) {
      const std::uint16_t place = path_.place[static_cast<std::size_t>(level)];
      bits_.put(static_cast<std::uint32_t>(place - tree_.child[tree_.up[place]]), 1);
    }
  }

  CrlzhTree tree_;
  CrlzhPath path_;                                    // the last symbol's places, from the root's child down
  std::array<std::uint16_t, kCrlzhSymbols> upward_{};  // the same from the leaf up, as they are found
  Bits bits_;
};

template <Counting How, class Matches>
std::vector<std::uint8_t> encodeWith(std::span<const std::uint8_t> data, std::string_view storedName,
                                     const std::vector<std::uint8_t>& text, Matches& matches) {
  std::vector<std::uint8_t> out;
  out.reserve(storedName.size() + data.size() / 2 + 64);
  appendLzHeader(out, kCrlzhMark, storedName, kCrlzhInfo);
  SymbolCoder<How> coder(out);
  codeTokens(text, matches, coder);
  coder.finish();
  appendWord(out, plainSum(data));
  return out;
}

}  // namespace

std::vector<std::uint8_t> crlzhFile(std::span<const std::uint8_t> data, std::string_view storedName,
                                    MatchSearch search) {
  const std::vector<std::uint8_t> text = windowed(data);
  auto matches = std::make_unique<ChainedMatches>(text, search);
  return encodeWith<Counting::alongPath>(data, storedName, text, *matches);
}

std::vector<std::uint8_t> crlzhFileReference(std::span<const std::uint8_t> data, std::string_view storedName) {
  const std::vector<std::uint8_t> text = windowed(data);
  ScannedMatches matches(text);
  return encodeWith<Counting::scanning>(data, storedName, text, matches);
}

}  // namespace zobrix::codec
