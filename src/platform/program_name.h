// The program's name, as every message, the usage and the version begin
// with it, in both front ends.
#pragma once

#include <string_view>

namespace zobrix {

inline constexpr std::string_view kProgram = "zobrix";

}  // namespace zobrix
