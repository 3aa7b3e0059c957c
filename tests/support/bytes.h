// Byte strings for tests: conversions, files, CR LF texts and a readable
// comparison for failing assertions.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zobrix::testing {

using Bytes = std::vector<uint8_t>;

// Raw conversions: every char is one byte, nothing is translated.
Bytes toBytes(std::string_view text);
std::string bytesToString(const Bytes& bytes);

// Joins the parts in order, so a fixture reads as one expression.
Bytes concat(std::initializer_list<Bytes> parts);

// Whole-file helpers; both throw std::runtime_error when the file cannot be used.
void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

// Texts as the library's members hold them: every line ended by CR LF.
Bytes crlfText(std::initializer_list<std::string_view> lines);
// n numbered lines "<prefix>1\r\n" ... "<prefix>n\r\n".
Bytes numberedLines(int n, std::string_view prefix = "Line ");
// Counts the LF bytes, the unit in which the pager measures a screen.
std::size_t countLineFeeds(const Bytes& bytes);

// n bytes from a fixed seed; the same on every machine, since the standard
// fixes mt19937's sequence.
Bytes randomBytes(std::size_t n, std::uint32_t seed);
// Whole 128-byte records of bytes that differ from record to record and
// from seed to seed, so that a byte out of place shows.
Bytes recordsOf(std::size_t records, unsigned seed);

// Printable ASCII as is; \r \n \t \\ \" escaped; any other byte as \xHH.
std::string escaped(const Bytes& bytes);
std::string escaped(std::string_view text);

// Compares two byte strings. On a mismatch it tells both sizes and the first
// differing offset, with a window of context around it as text and as hex.
::testing::AssertionResult sameBytes(const Bytes& expected, const Bytes& actual);

}  // namespace zobrix::testing
