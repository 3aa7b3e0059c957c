// The tests' own cruncher: writes crunched files (0x76 0xFE) from plain
// data, written from the format's description. The repeat layer comes
// first (repeatEncode, as for squeezed data), then LZW codes, high bit
// first, the end code, and the checksum. 2.x by default: codes of 9 to 12
// bits; with `firstGeneration`, 1.x: 12-bit codes placed by the mid-square
// hash, 0 as the end code, no resets, no filler.
//
// It keeps the decoder's own view of the code table, one code behind the
// classic encoder: each code is the longest string that view holds at the
// time it is read (or the one string not yet defined that a decoder can
// still rebuild, the last string plus its own first byte). So every code
// it writes is one a decoder can follow, in every state of the table:
// entries from 260 up, the early width step, the skipped first code, and,
// once the table is full, the reuse of entries never used as a code,
// through the 5,003-slot hash table. Options add resets, filler codes and
// the choices a test needs.
//
// packCodes and crunchHeader lay out streams by hand, for broken input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

inline constexpr uint16_t kCrEnd = 0x100;
inline constexpr uint16_t kCrReset = 0x101;
inline constexpr uint16_t kCrFiller = 0x102;  // 0x103 is filler too

struct CrunchOptions {
  std::string nameField = "DATA.TXT";  // name, stamp and comment, as stored
  std::uint8_t referenceRevision = 0x20;
  bool firstGeneration = false;     // 1.x instead of 2.x (revisions 0x12 and 0x10 then)
  bool checksum = true;             // error-detection type 0, and the sum after the data
  bool useNotYetDefined = true;     // take the string a decoder rebuilds from the last one
  bool resetWhenFull = false;       // a reset code as soon as the table fills, instead of reuse
  std::size_t resetEvery = 0;       // a reset code after every so many codes (0: never)
  std::size_t fillerEvery = 0;      // a filler code after every so many codes (0: never)
  // resetWhenFull, resetEvery and fillerEvery are for 2.x only.
};

// The option sets the tests drive the encoder with, named once. The numbers
// are how often, in codes.
CrunchOptions firstGenerationOptions();
CrunchOptions definedOnlyOptions();     // 2.x, no code that is not yet defined
CrunchOptions oldDefinedOnlyOptions();  // the same for 1.x
CrunchOptions noChecksumOptions();
CrunchOptions resetWhenFullOptions();
CrunchOptions resetEveryOptions(std::size_t codes);
CrunchOptions fillerEveryOptions(std::size_t codes);

// What the encoder did, so a test can show that a case reached the state
// it is about.
struct CrunchStats {
  std::size_t codes = 0;        // codes written, end code included
  std::size_t widths[13] = {};  // codes written at each width
  std::size_t notYetDefined = 0;
  std::size_t resets = 0;
  std::size_t fills = 0;        // times the table became full
  std::size_t reuses = 0;       // 2.x: entries given a new string with the table full
  std::size_t longest = 0;      // the longest string one code stood for
};

Bytes crunch(const Bytes& data, const CrunchOptions& options = {}, CrunchStats* stats = nullptr);

// The marks, name field, its zero byte and the four info bytes.
Bytes crunchHeader(const std::string& nameField, std::uint8_t significantRevision, std::uint8_t errorDetection = 0,
                   std::uint8_t referenceRevision = 0x20);

// Codes (value, width) packed high bit first; the last byte padded with zeros.
Bytes packCodes(const std::vector<std::pair<std::uint32_t, int>>& codes);

// 16-bit sum of the bytes, low byte first, as the checksum follows the data.
Bytes crunchChecksum(const Bytes& data);

}  // namespace zobrix::testing
