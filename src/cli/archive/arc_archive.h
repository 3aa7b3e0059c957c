// The ARC reader: the chain of member headers walked once from the first
// (which may stand behind a short lead, as in a self-extracting file) to
// the end marker, each member kept with its header. What is not a member
// (information records, subdirectories) is passed over; damage stops the
// walk and is kept as a problem of the archive, the members before it kept.
#pragma once

#include <memory>
#include <string>

#include "cli/archive/archive.h"

namespace zobrix::cli {

// Whether the first bytes make an ARC archive.
bool looksLikeArc(const ByteSource& source);

std::unique_ptr<Archive> openArcArchive(ByteSource source, std::string& failure);

}  // namespace zobrix::cli
