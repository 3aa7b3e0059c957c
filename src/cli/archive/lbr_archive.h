// The LBR reader: a library's whole directory, read and checked once. Only
// the directory's bytes and a few numbers for each active entry are kept;
// each member is made from its entry when it is asked for. Where an
// entry's records lie (inside the directory, over another entry's, the
// same records as other entries) is the reader's own: a member that shares
// records with another is noted, one inside the directory is judged
// corrupt, and entries that name the same records share one reading.
#pragma once

#include <memory>
#include <string>

#include "cli/archive/archive.h"

namespace zobrix::cli {

// Whether the bytes begin as a library does: entry 0 active, blank-named,
// at record 0, at least one record long, the directory inside the source.
bool looksLikeLibrary(const ByteSource& source);

// Reads the directory of bytes that look like a library; null, with
// `failure` saying why, when the directory cannot be read.
std::unique_ptr<Archive> openLbrArchive(ByteSource source, std::string& failure);

}  // namespace zobrix::cli
