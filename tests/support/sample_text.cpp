/*
 * Builds test data that is repeatable for a given seed, except for machineCode, which copies the
 * running executable. variedProse makes up a vocabulary and leaves the line layout to wordText.
 * Random numbers are reduced with % because the standard fixes what mt19937 yields but not what
 * its distributions do with it.
 */
#include "support/sample_text.h"

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <string>

namespace zobrix::testing {

Bytes wordText(const WordTextShape& shape, std::size_t n, std::uint32_t seed) {
  // The word list must not be empty, since its size is the divisor in each draw.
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
  // The loop stops at or past n, so the cut may fall inside the last word.
  text.resize(n);
  return toBytes(text);
}

Bytes variedProse(std::size_t n, std::uint32_t seed) {
  static constexpr std::array<std::string_view, 16> kOnsets = {"b", "c", "d", "f", "g", "l", "m", "n",
                                                               "p", "r", "s", "t", "v", "st", "tr", ""};
  static constexpr std::array<std::string_view, 8> kVowels = {"a", "e", "i", "o", "u", "ai", "ea", "ou"};
  static constexpr std::array<std::string_view, 8> kCodas = {"", "", "n", "r", "s", "t", "nd", "ng"};
  constexpr std::size_t kVocabulary = 4000;
  std::mt19937 gen(seed);
  std::vector<std::string> words(kVocabulary);
  for (std::string& word : words) {
    for (std::size_t syllables = 1 + gen() % 3; syllables > 0; --syllables) {
      // Separate statements fix the order of the draws. The vowel is never empty, so no word is
      // either.
      word += kOnsets[gen() % kOnsets.size()];
      word += kVowels[gen() % kVowels.size()];
      word += kCodas[gen() % kCodas.size()];
    }
  }
  // It will hold 16000 views into words, which must therefore stay alive and unchanged until
  // wordText returns. Draws of 1000 and 2000, for example, pick word 500.
  WordTextShape shape;
  shape.paragraphEvery = 8;
  // The words drawn as unevenly as word use goes: the product of two
  // uniform draws favours the first words of the list.
  for (std::size_t i = 0; i < 4 * kVocabulary; ++i) shape.words.push_back(words[(gen() % kVocabulary) * (gen() % kVocabulary) / kVocabulary]);
  return wordText(shape, n, seed);
}

Bytes machineCode(std::size_t n) {
  const Bytes program = readFile("/proc/self/exe");
  // An empty program would make the loop below run forever.
  if (program.empty()) throw std::runtime_error("the test program's executable is empty");
  Bytes bytes;
  while (bytes.size() < n) bytes.insert(bytes.end(), program.begin(), program.begin() + static_cast<std::ptrdiff_t>(std::min(program.size(), n - bytes.size())));
  return bytes;
}

Bytes runsAndRepeatMarks() {
  // Round 2, for example, gives 77 bytes of 0x0E, then 0x90 0x90 0x00, two more 0x90 and an 'x'.
  Bytes data;
  for (int round = 0; round < 40; ++round)
    data = concat({data, Bytes(3 + round * 37 % 600, static_cast<std::uint8_t>(round * 7)), {0x90, 0x90, 0x00},
                   Bytes(static_cast<std::size_t>(round % 4), 0x90), toBytes("x")});
  return data;
}

}  // namespace zobrix::testing
