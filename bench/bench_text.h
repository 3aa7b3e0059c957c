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

}  // namespace zobrix::bench
