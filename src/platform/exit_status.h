// The exit status both front ends give after a usage text or a usage error.
#pragma once

namespace zobrix {

constexpr int kExitUsage = 2;

}  // namespace zobrix
