/*
 * Encodes bytes as CrLZH or LH1 data in two stages that can be used apart. crlzhTokens finds
 * matches through hash chains and yields literals and matches; the token encoders then write these
 * with an adaptive tree that changes after each symbol, in step with a decoder's. crlzhExpand
 * turns tokens back into bytes and supplies the data for the checksum. Tokens must be encoded for
 * the version they were made for, as the window size and distance coding depend on it.
 */
#include "support/crlzh_encoder.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "codec/crlzh_decoder.h"
#include "codec/crlzh_tree.h"

namespace zobrix::testing {

namespace {

using codec::CrlzhTree;

constexpr std::uint8_t kMagic[] = {0x76, 0xFD};
constexpr int kHashBits = 13;
constexpr int kChainLimit = 256;  // candidates tried per position

// Bits packed from the high end of each byte.
struct BitWriter {
  Bytes bytes;
  // Starting at 8 makes the first put() append a byte; bytes.back() on an empty vector would be
  // invalid.
  int used = 8;  // bits filled in the last byte

  // Takes the value's highest bit first. Putting 101 in binary with width 3 into an empty writer
  // sets 0x80 and 0x20, giving the byte 0xA0 with used at 3; the unfilled bits stay zero.
  void put(std::uint32_t value, int width) {
    for (int bit = width - 1; bit >= 0; --bit) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> bit) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80 >> used);
      ++used;
    }
  }
};

codec::CrlzhPositionCoding codingOf(CrlzhVersion version) {
  return version == CrlzhVersion::one ? codec::kCrlzh1Positions : codec::kCrlzh2Positions;
}

// Climbs from the leaf to the root, so the last bit of the code is found first and goes in the
// lowest place. A leaf that is second under its parent, itself first under the root, gives 1, then
// 0 shifted by one: bits 01, length 2, which put() writes as 0 and then 1.
template <class Tree>
CrlzhCode codeOn(const Tree& tree, int symbol) {
  CrlzhCode code;
  for (int node = tree.leafOf(symbol); node != Tree::kRoot; node = tree.up[node]) {
    const int parent = tree.up[node];
    code.bits |= static_cast<std::uint32_t>(node - tree.child[parent]) << code.length;
    ++code.length;
  }
  return code;
}

// The symbol's code, from the root down, then the tree counts it.
template <class Tree>
void putSymbol(Tree& tree, BitWriter& out, int symbol) {
  // The code must be taken before the tree is updated: a decoder reads this symbol with the tree
  // as it stood, and counts it afterwards.
  const CrlzhCode code = crlzhCode(tree, symbol);
  out.put(code.bits, code.length);
  tree.updateByScan(symbol);
}

// Splits the distance into a high part, sent as a prefix code from the position table, and lowBits
// raw bits. The table is indexed by eight bits, so the top codeLength bits of the first matching
// index are the code: index 32 with length 3 would give 32 >> 5 = 1, written 001. The high part
// must occur in the table.
void putDistance(BitWriter& out, unsigned distance, codec::CrlzhPositionCoding coding) {
  const unsigned high = distance >> coding.lowBits;
  const auto& table = codec::kCrlzhPositionTable;
  const auto* first = std::find(table.high.begin(), table.high.end(), high);
  const int index = static_cast<int>(first - table.high.begin());
  const int codeLength = table.codeLength[index];
  out.put(static_cast<std::uint32_t>(index) >> (8 - codeLength), codeLength);
  out.put(distance & ((1u << coding.lowBits) - 1), coding.lowBits);
}

// Reads three bytes, so at + 2 must lie inside the text. The product wraps, and its top 13 bits
// select one of 8192 chains.
unsigned hashOf(const Bytes& text, std::size_t at) {
  const unsigned key = unsigned{text[at]} << 16 | unsigned{text[at + 1]} << 8 | text[at + 2];
  return (key * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

CrlzhCode crlzhCode(const CrlzhTree& tree, int symbol) { return codeOn(tree, symbol); }
CrlzhCode crlzhCode(const codec::Lh1Tree& tree, int symbol) { return codeOn(tree, symbol); }

unsigned crlzhWindowSize(CrlzhVersion version) { return codingOf(version).windowSize(); }

// Greedy matching: each position takes the longest match found, or else a literal. Positions index
// text, where the data starts at window, so a match can reach back into the blanks before it.
std::vector<CrlzhToken> crlzhTokens(const Bytes& data, CrlzhVersion version) {
  const std::size_t window = crlzhWindowSize(version);
  // The blanks the window starts with, then the data.
  Bytes text(window, codec::kCrlzhBlank);
  text.insert(text.end(), data.begin(), data.end());
  // Holds the newest position for each hash, with previous linking to older ones; -1 ends a chain.
  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int64_t> previous(text.size(), -1);
  auto insert = [&](std::size_t at) {
    // The last two positions have no three bytes left to hash, so they never enter a chain.
    if (at + 3 > text.size()) return;
    const unsigned hash = hashOf(text, at);
    previous[at] = head[hash];
    head[hash] = static_cast<std::int64_t>(at);
  };
  for (std::size_t at = 0; at < window; ++at) insert(at);

  std::vector<CrlzhToken> tokens;
  std::size_t at = window;
  while (at < text.size()) {
    const std::size_t longest = std::min<std::size_t>(codec::kCrlzhMaxMatch, text.size() - at);
    std::size_t bestLength = 0;
    std::size_t bestBack = 0;
    // hashOf below reads three bytes, so this guard protects it near the end as long as the
    // minimum match is at least 3.
    if (longest >= codec::kCrlzhMinMatch) {
      int tries = 0;
      for (std::int64_t from = head[hashOf(text, at)]; from >= 0 && tries < kChainLimit;
           from = previous[static_cast<std::size_t>(from)], ++tries) {
        const std::size_t back = at - static_cast<std::size_t>(from);
        // Chains run from newer to older positions, so the rest would be further back still.
        if (back > window) break;
        std::size_t length = 0;
        while (length < longest && text[static_cast<std::size_t>(from) + length] == text[at + length]) ++length;
        // Strictly longer, so of equal matches the nearest one, met first, is kept.
        if (length > bestLength) {
          bestLength = length;
          bestBack = back;
          if (length == longest) break;
        }
      }
    }
    std::size_t step = 1;
    if (bestLength >= codec::kCrlzhMinMatch) {
      tokens.push_back({0, static_cast<int>(bestLength), static_cast<unsigned>(bestBack)});
      step = bestLength;
    } else {
      tokens.push_back({text[at], 0, 0});
    }
    // Positions inside a match are entered too, so that later matches can start there.
    for (std::size_t n = 0; n < step; ++n) insert(at + n);
    at += step;
  }
  return tokens;
}

Bytes crlzhExpand(const std::vector<CrlzhToken>& tokens, CrlzhVersion version) {
  const std::size_t window = crlzhWindowSize(version);
  Bytes text(window, codec::kCrlzhBlank);
  for (const CrlzhToken& token : tokens) {
    if (token.length == 0) {
      text.push_back(token.byte);
      continue;
    }
    if (token.back == 0 || token.back > window) throw std::invalid_argument("match beyond the window");
    // The size grows with each byte, so the copy may overlap its own output: back 1 and length 4
    // after an 'a' appends four more.
    for (int n = 0; n < token.length; ++n) text.push_back(text[text.size() - token.back]);
  }
  return Bytes(text.begin() + static_cast<std::ptrdiff_t>(window), text.end());
}

Bytes crlzhEncodeTokens(const std::vector<CrlzhToken>& tokens, CrlzhVersion version, CrlzhChecksum checksum) {
  CrlzhTree tree;
  tree.reset();
  BitWriter out;
  for (const CrlzhToken& token : tokens) {
    if (token.length == 0) {
      putSymbol(tree, out, token.byte);
      continue;
    }
    if (token.length < codec::kCrlzhMinMatch || token.length > codec::kCrlzhMaxMatch)
      throw std::invalid_argument("match length out of range");
    putSymbol(tree, out, codec::kCrlzhFirstLengthSymbol + token.length - codec::kCrlzhMinMatch);
    // Distances are sent less one, so back must be at least 1, and 1 goes out as 0.
    putDistance(out, token.back - 1, codingOf(version));
  }
  putSymbol(tree, out, codec::kCrlzhEndSymbol);
  if (checksum == CrlzhChecksum::absent) return out.bytes;
  const Bytes decoded = crlzhExpand(tokens, version);
  std::uint16_t sum = 0;
  for (std::uint8_t byte : decoded) sum = static_cast<std::uint16_t>(sum + byte);
  // For the bytes 01 02 the sum 3 becomes 4; an empty file keeps 0.
  if (checksum == CrlzhChecksum::firstByteTwice && !decoded.empty())
    sum = static_cast<std::uint16_t>(sum + decoded.front());
  // Low byte first, starting on a new byte after the last partly filled one: 0x1234 goes out as 34
  // 12.
  out.bytes.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  out.bytes.push_back(static_cast<std::uint8_t>(sum >> 8));
  return out.bytes;
}

Bytes crlzhEncode(const Bytes& data, CrlzhVersion version, CrlzhChecksum checksum) {
  return crlzhEncodeTokens(crlzhTokens(data, version), version, checksum);
}

// Writes neither an end symbol nor a checksum, so whoever decodes this must know the original
// length.
Bytes lh1EncodeTokens(const std::vector<CrlzhToken>& tokens) {
  codec::Lh1Tree tree;
  tree.reset();
  BitWriter out;
  for (const CrlzhToken& token : tokens) {
    if (token.length == 0) {
      putSymbol(tree, out, token.byte);
      continue;
    }
    if (token.length < codec::kCrlzhMinMatch || token.length > codec::kCrlzhMaxMatch)
      throw std::invalid_argument("match length out of range");
    putSymbol(tree, out, codec::kLh1FirstLengthSymbol + token.length - codec::kCrlzhMinMatch);
    putDistance(out, token.back - 1, codec::kCrlzh1Positions);
  }
  return out.bytes;
}

Bytes lh1Encode(const Bytes& data) { return lh1EncodeTokens(crlzhTokens(data, CrlzhVersion::one)); }

Bytes crlzhHeader(std::string_view nameField, CrlzhVersion version, CrlzhChecksum checksum) {
  Bytes header = concat({Bytes(std::begin(kMagic), std::end(kMagic)), toBytes(nameField), {0x00}});
  const bool one = version == CrlzhVersion::one;
  header.push_back(one ? 0x11 : 0x20);  // the encoder's revision
  header.push_back(one ? 0x10 : 0x20);  // the format's
  // This byte must agree with what crlzhEncode appends, which is why crlzhFile passes the same
  // checksum choice to both.
  header.push_back(checksum == CrlzhChecksum::absent ? 0x01 : 0x00);
  header.push_back(0x05);
  return header;
}

Bytes crlzhFile(const Bytes& data, std::string_view nameField, CrlzhVersion version, CrlzhChecksum checksum) {
  return concat({crlzhHeader(nameField, version, checksum), crlzhEncode(data, version, checksum)});
}

}  // namespace zobrix::testing
