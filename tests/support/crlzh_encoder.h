// The tests' own CrLZH encoder: the adaptive Huffman code of the decoder's
// CrlzhTree (counted with its scanning update, so the decoder's faster
// ways of counting are checked against it), a greedy match finder over the
// version's window primed with blanks, the version's distance coding, the
// end code and the checksum. Tokens can also be given by hand, for
// distances and lengths at their limits.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "codec/crlzh_tree.h"
#include "support/bytes.h"

namespace zobrix::testing {

enum class CrlzhVersion : std::uint8_t { one, two };

enum class CrlzhChecksum : std::uint8_t {
  plain,           // the 16-bit sum of the decoded bytes
  firstByteTwice,  // that sum plus the first byte, as a known encoder writes it
  absent,          // no checksum; the header's error-detection byte says so
};

// A byte (length 0) or a match: `length` bytes (3 to 60) copied from `back`
// bytes before (1 = the byte just before, up to the window's size).
struct CrlzhToken {
  std::uint8_t byte = 0;
  int length = 0;
  unsigned back = 0;
};

unsigned crlzhWindowSize(CrlzhVersion version);

// A symbol's code on the tree as it stands: `length` bits, the first of
// them the highest of `bits`.
struct CrlzhCode {
  std::uint32_t bits = 0;
  int length = 0;
};
CrlzhCode crlzhCode(const codec::CrlzhTree& tree, int symbol);
CrlzhCode crlzhCode(const codec::Lh1Tree& tree, int symbol);

// Longest matches first, nearest first among equals, over a window that
// starts full of blanks, as the decoder's does.
std::vector<CrlzhToken> crlzhTokens(const Bytes& data, CrlzhVersion version);
// The bytes the tokens stand for.
Bytes crlzhExpand(const std::vector<CrlzhToken>& tokens, CrlzhVersion version);

// The coded data: the tokens' codes, the end code, and (unless absent) the
// checksum on the byte after the one holding the end code's last bit.
Bytes crlzhEncodeTokens(const std::vector<CrlzhToken>& tokens, CrlzhVersion version,
                        CrlzhChecksum checksum = CrlzhChecksum::plain);
Bytes crlzhEncode(const Bytes& data, CrlzhVersion version = CrlzhVersion::two,
                  CrlzhChecksum checksum = CrlzhChecksum::plain);

// An LZH member's -lh1- data: the same tokens as CrLZH 1.x (its window of
// blanks, its distances), through the 314-symbol code with lengths from
// symbol 256 and no end code; the last byte padded with zero bits.
Bytes lh1EncodeTokens(const std::vector<CrlzhToken>& tokens);
Bytes lh1Encode(const Bytes& data);

// 0x76 0xFD, the name field as given, its NUL, and the four info bytes a
// real encoder of the version writes (11 10 00 05, 20 20 00 05), the third
// non-zero when there is no checksum.
Bytes crlzhHeader(std::string_view nameField, CrlzhVersion version = CrlzhVersion::two,
                  CrlzhChecksum checksum = CrlzhChecksum::plain);
// Header and coded data: a whole standalone file.
Bytes crlzhFile(const Bytes& data, std::string_view nameField, CrlzhVersion version = CrlzhVersion::two,
                CrlzhChecksum checksum = CrlzhChecksum::plain);

}  // namespace zobrix::testing
