// SHA-256 (FIPS 180-4), enough to check the fixtures' manifests.
#pragma once

#include <string>

#include "support/bytes.h"

namespace zobrix::testing {

// The digest as 64 lowercase hex digits, as the manifests list it.
std::string sha256Hex(const Bytes& message);

}  // namespace zobrix::testing
