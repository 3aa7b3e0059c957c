// The LZH reader (LHarc and LHA archives, LArc's .LZS and PMarc's .PMA:
// one container): the chain of member headers walked once from the first
// (at offset 0, or in a self-extracting file behind the program) to the
// 0x00 that ends it, each member kept with its header. A member's stored
// path is cleaned into the folders -x makes below its target and the name
// it writes there; directories and symbolic links are members that -x
// writes nothing of. Damage stops the walk and is kept as a problem of the
// archive, the members before it kept.
#pragma once

#include <memory>
#include <string>

#include "cli/archive/archive.h"

namespace zobrix::cli {

// Whether a sound LZH header stands at offset 0. It is strict enough to go
// before ARC's check, which takes a level-0 header that begins 1A 02.
bool looksLikeLzh(const ByteSource& source);
std::unique_ptr<Archive> openLzhArchive(ByteSource source, std::string& failure);

// Whether the bytes hold an LZH archive behind a program: the last bid,
// since it searches the first 256 KiB, and made only where the bidding
// allows (Bidding::selfExtracting).
bool looksLikeSelfExtractingLzh(const ByteSource& source);
std::unique_ptr<Archive> openSelfExtractingLzhArchive(ByteSource source, std::string& failure);

}  // namespace zobrix::cli
