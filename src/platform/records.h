// The record: the 128 bytes in which DOS reads a file by FCB, and in which
// an LBR library lays out its directory and members.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zobrix {

constexpr std::size_t kRecordSize = 128;

// How many records `bytes` bytes take, the last one perhaps in part.
constexpr std::uint64_t recordsHolding(std::uint64_t bytes) { return (bytes + kRecordSize - 1) / kRecordSize; }

}  // namespace zobrix
