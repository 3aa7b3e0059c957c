// The benchmarks' data: a CP/M-style document and a program-like binary,
// both made from a fixed seed so that every run and every machine measures
// the same bytes. Shared by the Google Benchmark file and make_inputs.
#include "bench_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zobrix::bench {

namespace {

// splitmix64: fixed output on every platform, unlike the standard
// distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // Small values far more often than large ones, as word use goes.
  std::size_t skewed(std::size_t n) { return below(n) * below(n) / n; }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 128> kWords = {
    "the",      "of",       "to",      "and",     "a",        "in",       "is",      "file",
    "for",      "be",       "disk",    "that",    "on",       "with",     "drive",   "as",
    "by",       "this",     "it",      "program", "or",       "are",      "from",    "at",
    "record",   "an",       "not",     "will",    "can",      "you",      "library", "each",
    "system",   "which",    "if",      "one",     "all",      "byte",     "CP/M",    "when",
    "has",      "have",     "directory", "user",  "may",      "any",      "only",    "other",
    "data",     "into",     "then",    "name",    "entry",    "use",      "must",    "command",
    "first",    "more",     "memory",  "member",  "its",      "no",       "buffer",  "next",
    "characters", "printer", "console", "output", "input",   "sector",   "track",   "BDOS",
    "BIOS",     "transient", "area",   "version", "number",   "following", "example", "MS-DOS",
    "squeezed", "extract",  "routine", "address", "length",   "block",    "table",   "value",
    "should",   "there",    "used",    "through", "where",    "these",    "also",    "before",
    "after",    "default",  "last",    "time",    "same",     "given",    "new",     "keyboard",
    "terminal", "screen",   "line",    "page",    "error",    "message",  "written", "read",
    "allocation", "extent", "control", "vector",  "segment",  "offset",   "typed",   "space",
    "assembler", "source",  "listing", "macro",   "utility",  "archive",  "bulletin", "board",
};

}  // namespace

// ASCII text in CR LF lines: paragraphs of words, indented first lines,
// blank lines and separator rules, so that the repeat layer meets runs too.
// Holds no 0x1A and no byte of 0x80 or above, so that a view shows it as is.
std::vector<std::uint8_t> sampleText(std::size_t size, std::uint64_t seed) {
  Random random(seed);
  std::string text = "ZOBRIX benchmark text, " + std::to_string(size) + " bytes\r\n\r\n";
  std::string line;
  int linesLeftInParagraph = 0;
  while (text.size() < size) {
    if (linesLeftInParagraph == 0) {
      text += "\r\n";
      if (random.below(12) == 0) text += std::string(64, random.below(2) == 0 ? '-' : '=') + "\r\n\r\n";
      linesLeftInParagraph = 3 + static_cast<int>(random.below(10));
      line.assign(8, ' ');
    }
    while (line.size() < 64) {
      std::string_view word = kWords[random.skewed(kWords.size())];
      if (random.below(20) == 0) line += std::to_string(random.below(65536));
      else line += word;
      if (random.below(14) == 0) line += random.below(3) == 0 ? "." : ",";
      line += ' ';
    }
    line.pop_back();
    text += line;
    text += "\r\n";
    line.clear();
    --linesLeftInParagraph;
  }
  text.resize(size);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Bytes shaped like a .COM file: a few opcodes and small operands most of
// the time, every byte value now and then (0x90 included), and runs of
// 0x00, 0xFF and 0xE5 filler. Its tree has all 257 symbols and deep codes.
std::vector<std::uint8_t> sampleBinary(std::size_t size, std::uint64_t seed) {
  static constexpr std::array<std::uint8_t, 24> kCommon = {0x00, 0x01, 0x02, 0x03, 0x05, 0x0E, 0x11, 0x21,
                                                           0x23, 0x2A, 0x32, 0x3A, 0x3E, 0x77, 0x7E, 0xB7,
                                                           0xC3, 0xC9, 0xCA, 0xCD, 0xC2, 0xE5, 0xFE, 0xFF};
  static constexpr std::array<std::uint8_t, 3> kFill = {0x00, 0xFF, 0xE5};
  Random random(seed);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    std::size_t kind = random.below(100);
    if (kind < 55) {
      bytes.push_back(kCommon[random.skewed(kCommon.size())]);
    } else if (kind < 99) {
      bytes.push_back(static_cast<std::uint8_t>(random.next()));
    } else {
      bytes.insert(bytes.end(), 3 + random.below(40), kFill[random.below(kFill.size())]);
    }
  }
  bytes.resize(size);
  return bytes;
}

namespace {

constexpr std::size_t kVocabulary = 30'000;
// Zipf-Mandelbrot's offset: the commonest word is about one word in 25,
// as "the" is in English prose.
constexpr double kRankOffset = 2.7;
constexpr std::size_t kLineWidth = 72;

// Pronounceable words of one to four syllables, none twice.
std::vector<std::string> makeVocabulary(Random& random) {
  static constexpr std::string_view kOnsets[] = {"b", "c", "d", "f", "g", "h", "j", "k", "l", "m", "n",
                                                 "p", "r", "s", "t", "v", "w", "z", "br", "ch", "cl", "dr",
                                                 "fl", "gr", "pl", "pr", "sh", "sl", "st", "th", "tr", ""};
  static constexpr std::string_view kVowels[] = {"a", "e", "i", "o", "u", "ai", "ea", "ee", "io", "ou", "y"};
  static constexpr std::string_view kCodas[] = {"", "", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ck", "ng"};
  std::vector<std::string> words;
  std::set<std::string> made;
  while (words.size() < kVocabulary) {
    std::string word;
    std::size_t syllables = 1 + random.skewed(4);
    for (std::size_t i = 0; i < syllables; ++i) {
      word += kOnsets[random.below(std::size(kOnsets))];
      word += kVowels[random.below(std::size(kVowels))];
      word += kCodas[random.below(std::size(kCodas))];
    }
    if (!made.insert(word).second) continue;
    words.push_back(word);
  }
  return words;
}

// Zipf's law: the word of rank r drawn in proportion to 1 / (r + offset),
// as word use goes in every language.
class ZipfDraw {
 public:
  explicit ZipfDraw(std::size_t n) : cumulative_(n) {
    double total = 0;
    for (std::size_t rank = 0; rank < n; ++rank) cumulative_[rank] = total += 1.0 / (static_cast<double>(rank) + kRankOffset);
  }
  std::size_t draw(Random& random) const {
    double at = static_cast<double>(random.next() >> 11) / static_cast<double>(1ull << 53) * cumulative_.back();
    return static_cast<std::size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), at) -
                                    cumulative_.begin()) % cumulative_.size();
  }

 private:
  std::vector<double> cumulative_;
};

}  // namespace

std::vector<std::uint8_t> variedText(std::size_t size, std::uint64_t seed) {
  Random random(seed);
  const std::vector<std::string> words = makeVocabulary(random);
  const ZipfDraw zipf(words.size());
  std::string text;
  std::string line;
  auto put = [&](const std::string& word) {
    if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) {
      text += line + "\r\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  };
  while (text.size() < size) {
    std::size_t sentences = 2 + random.below(6);
    for (std::size_t s = 0; s < sentences; ++s) {
      std::size_t length = 5 + random.below(18);
      for (std::size_t w = 0; w < length; ++w) {
        std::string word = random.below(40) == 0 ? std::to_string(random.below(100000)) : words[zipf.draw(random)];
        if (w == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (w + 1 == length) word += random.below(8) == 0 ? "?" : ".";
        else if (random.below(9) == 0) word += random.below(4) == 0 ? ";" : ",";
        put(word);
      }
    }
    text += line + "\r\n\r\n";
    line.clear();
  }
  text.resize(size);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> programBinary(std::size_t size) {
  std::vector<std::string> paths{"/proc/self/exe"};
  std::ifstream maps("/proc/self/maps");
  for (std::string entry; std::getline(maps, entry);) {
    std::size_t slash = entry.find('/');
    if (slash == std::string::npos || entry.find(".so") == std::string::npos) continue;
    std::string path = entry.substr(slash);
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  // Only as much as `size` takes: the same bytes as reading every file
  // whole, without reading the rest of a large executable.
  std::vector<std::uint8_t> code;
  for (const std::string& path : paths) {
    if (code.size() >= size) break;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> part(size - code.size());
    file.read(part.data(), static_cast<std::streamsize>(part.size()));
    code.insert(code.end(), part.begin(), part.begin() + file.gcount());
  }
  if (code.empty()) throw std::runtime_error("no program file to read");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  while (bytes.size() < size)
    bytes.insert(bytes.end(), code.begin(), code.begin() + static_cast<std::ptrdiff_t>(std::min(code.size(), size - bytes.size())));
  return bytes;
}

}  // namespace zobrix::bench
