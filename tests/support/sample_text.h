// Text for tests: lines of words, CR LF ended, the kind of text a library
// mostly holds. Made from a fixed seed through mt19937, so a test's data is
// the same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

struct WordTextShape {
  std::vector<std::string_view> words;  // drawn evenly
  std::size_t width = 70;               // a line ends before a word would pass this column
  std::uint32_t paragraphEvery = 0;     // about one line end in so many is doubled (0: never)
};

// n bytes of words from `shape.words`, the last one cut at n.
Bytes wordText(const WordTextShape& shape, std::size_t n, std::uint32_t seed);

// n bytes of prose of a large vocabulary (thousands of made-up words, a
// few common and most rare), which packs about as real documents do,
// where a text of a few words packs far better.
Bytes variedProse(std::size_t n, std::uint32_t seed);

// n bytes of real machine code: the test program's own executable from
// its start, repeated as far as n needs.
Bytes machineCode(std::size_t n);

// Runs of every length up to 600 and of many byte values, with 0x90 (the
// repeat layer's mark) alone, in pairs and in runs between them: what the
// repeat layer and a code table built over it are tried with.
Bytes runsAndRepeatMarks();

}  // namespace zobrix::testing
