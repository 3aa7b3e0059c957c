// The standalone reader: a file that is one squeezed, crunched or CrLZH
// member, as CP/M tools write them, taken as a library of that member
// alone, named after the file.
#pragma once

#include <memory>

#include "cli/archive/archive.h"

namespace zobrix::cli {

// Whether the file begins with a compressed member's header.
bool looksLikeStandalone(const ArchiveFile& file);

std::unique_ptr<Archive> openStandaloneArchive(ArchiveFile file);

}  // namespace zobrix::cli
