/*
 * Makes, stores and compares the byte vectors that the tests pass around. The comparison looks for
 * the first differing offset and renders both sides around it, as text and as hex. The text goes
 * through the same escaping as the public escaped functions, so binary data stays readable in a
 * failure message. File errors throw, whereas a mismatch comes back as an assertion result.
 */
#include "support/bytes.h"

#include <random>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace zobrix::testing {

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string bytesToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Replaces the content of an existing file. Binary mode keeps line ends as they are.
void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  // Stream buffer iterators take every byte, white space included; an empty file gives an empty
  // vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes crlfText(std::initializer_list<std::string_view> lines) {
  Bytes text;
  for (std::string_view line : lines) {
    text.insert(text.end(), line.begin(), line.end());
    text.push_back('\r');
    text.push_back('\n');
  }
  return text;
}

// Counts from 1, so n of 0 or less gives an empty text.
Bytes numberedLines(int n, std::string_view prefix) {
  Bytes text;
  for (int i = 1; i <= n; ++i) {
    std::string line = std::string(prefix) + std::to_string(i) + "\r\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  return text;
}

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes bytes(n);
  // The top byte of one 32-bit draw per output byte, so with the same seed a shorter result is a
  // prefix of a longer one. recordsOf takes the low byte instead, so the two differ for the same
  // seed.
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(gen() >> 24);
  return bytes;
}

Bytes recordsOf(std::size_t records, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(records * 128);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::size_t countLineFeeds(const Bytes& bytes) {
  return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), uint8_t{'\n'}));
}

namespace {

void appendEscaped(std::string& out, uint8_t b) {
  switch (b) {
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\\': out += "\\\\"; return;
    case '"': out += "\\\""; return;
    default: break;
  }
  if (b >= 0x20 && b < 0x7F) {
    out += static_cast<char>(b);
  } else {
    // Room for the backslash, x, two digits and the closing NUL.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
  }
}

// Bytes [from, to) of one side as text and as hex, the byte at mark bracketed.
std::string window(const char* label, const Bytes& bytes, std::size_t from, std::size_t to,
                   std::size_t mark) {
  // `to` may lie past this side's end, and the two sides may differ in length. `from` needs no
  // clamp, because sameBytes never passes one beyond the shorter side.
  to = std::min(to, bytes.size());
  std::ostringstream line;
  line << "  " << label << " [" << from << ".." << to << "): \"";
  std::string text;
  for (std::size_t i = from; i < to; ++i) appendEscaped(text, bytes[i]);
  line << text << "\"\n    hex:";
  for (std::size_t i = from; i < to; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, i == mark ? " [%02X]" : " %02X", bytes[i]);
    line << hex;
  }
  // This side ended where the other went on, so there is no byte to bracket.
  if (mark >= bytes.size()) line << " [end]";
  line << "\n";
  return line.str();
}

}  // namespace

std::string escaped(const Bytes& bytes) {
  std::string out;
  for (uint8_t b : bytes) appendEscaped(out, b);
  return out;
}

std::string escaped(std::string_view text) { return escaped(toBytes(text)); }

::testing::AssertionResult sameBytes(const Bytes& expected, const Bytes& actual) {
  const std::size_t common = std::min(expected.size(), actual.size());
  // Stops at the first difference or at the shorter length. For "abc" against "abcd" it stops at
  // 3: the sizes differ, so that is the mismatch, shown as [end] on one side and [64] on the
  // other.
  std::size_t at = 0;
  while (at < common && expected[at] == actual[at]) ++at;
  if (at == common && expected.size() == actual.size()) return ::testing::AssertionSuccess();

  constexpr std::size_t kBefore = 16;
  constexpr std::size_t kAfter = 24;
  // Unsigned, so an offset within the first 16 bytes must not be subtracted from. Offset 20 shows
  // bytes 4 to 43, offset 10 starts at 0.
  const std::size_t from = at > kBefore ? at - kBefore : 0;
  const std::size_t to = at + kAfter;
  std::ostringstream why;
  why << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, actual "
      << actual.size() << " bytes)\n"
      << window("expected", expected, from, to, at) << window("actual  ", actual, from, to, at);
  return ::testing::AssertionFailure() << why.str();
}

}  // namespace zobrix::testing
