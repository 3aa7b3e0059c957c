// The standalone reader: bytes that are one squeezed, crunched or CrLZH
// member, as CP/M tools write them, taken as a library of that member
// alone, named after the file.
#pragma once

#include <memory>
#include <string>

#include "cli/archive/archive.h"

namespace zobrix::cli {

// Whether the bytes begin with a compressed member's header.
bool looksLikeStandalone(const ByteSource& source);

std::unique_ptr<Archive> openStandaloneArchive(ByteSource source, std::string& failure);

}  // namespace zobrix::cli
