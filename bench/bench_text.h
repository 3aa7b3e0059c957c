// The benchmarks' data, made from a fixed seed so that every run and every
// machine measures the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zobrix::bench {

// A CP/M-style document of CR LF lines.
std::vector<std::uint8_t> sampleText(std::size_t size, std::uint64_t seed);
// A program-like binary using every byte value.
std::vector<std::uint8_t> sampleBinary(std::size_t size, std::uint64_t seed);

// Prose of a large vocabulary in CR LF lines: words drawn as often as an
// ordinary document uses them (a few very common, most rare), so no phrase
// repeats more than in real text. It packs about as real documents do
// (crunch 2.x to a little over half), where sampleText packs to a third.
std::vector<std::uint8_t> variedText(std::size_t size, std::uint64_t seed);

// Real machine code: this program's own executable and the shared
// libraries it runs with, in the order they are mapped, repeated as far as
// `size` needs. The bytes are the machine's, so figures from two machines
// compare only roughly.
std::vector<std::uint8_t> programBinary(std::size_t size);

}  // namespace zobrix::bench
