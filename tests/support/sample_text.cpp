#include "support/sample_text.h"

#include <random>
#include <string>

namespace zobrix::testing {

Bytes wordText(const WordTextShape& shape, std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string text;
  std::size_t column = 0;
  while (text.size() < n) {
    const std::string_view word = shape.words[gen() % shape.words.size()];
    if (column + word.size() > shape.width) {
      text += "\r\n";
      column = 0;
      // Drawn only when asked for, so that shapes without paragraphs keep their sequence.
      if (shape.paragraphEvery != 0 && gen() % shape.paragraphEvery == 0) text += "\r\n";
    } else if (column > 0) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
  }
  text.resize(n);
  return toBytes(text);
}

Bytes runsAndRepeatMarks() {
  Bytes data;
  for (int round = 0; round < 40; ++round)
    data = concat({data, Bytes(3 + round * 37 % 600, static_cast<std::uint8_t>(round * 7)), {0x90, 0x90, 0x00},
                   Bytes(static_cast<std::size_t>(round % 4), 0x90), toBytes("x")});
  return data;
}

}  // namespace zobrix::testing
