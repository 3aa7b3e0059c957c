// The LBR reader: a library's whole directory, read and checked once. Only
// the directory's bytes and a few numbers for each active entry are kept;
// each member is made from its entry when it is asked for.
#pragma once

#include <memory>
#include <string>

#include "cli/archive/archive.h"

namespace zobrix::cli {

// Whether the file begins as a library does: entry 0 active, blank-named,
// at record 0, at least one record long, the directory inside the file.
bool looksLikeLibrary(const ArchiveFile& file);

// Reads the directory of a file that looks like a library; null, with
// `failure` saying why, when the directory cannot be read.
std::unique_ptr<Archive> openLbrArchive(ArchiveFile file, std::string& failure);

}  // namespace zobrix::cli
