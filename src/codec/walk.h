// Every decoder has two walks over the same data: the fast one that the
// program runs, and the reference one, written to follow the format's
// description step by step, that the fast one is tested against. The
// fast walk never makes a read that the reference walk would not make.
#pragma once

#include <cstdint>

namespace zobrix::codec {

enum class Walk : std::uint8_t { fast, reference };

}  // namespace zobrix::codec
