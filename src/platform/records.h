// The record: the 128 bytes in which DOS reads a file by FCB, and in which
// an LBR library lays out its directory and members.
#pragma once

#include <cstddef>

namespace zobrix {

constexpr std::size_t kRecordSize = 128;

}  // namespace zobrix
