// Whether a file is an ARC archive, from its first bytes and its size
// alone. The marker 0x1A must be at offset 0, or at 1, 2 or 3 behind the
// short jump a self-extracting .COM file starts with; the first 0x1A
// found there decides, and no further one is looked for. The first header
// must then look real: a method that can start an archive (0, an empty
// archive, only at offset 0; 1-11, 20-22, 30), a name whose bytes up to
// its NUL are all at least 0x20 (the first one included), and header and
// data within the file. What follows the first member is not looked at:
// damage there is the reader's to report, with the members before it kept.
//
// A caller tells the other compressed forms (an LBR, a standalone
// squeezed, crunched or CrLZH file) first: this only says "ARC or not".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/arc_header.h"

namespace zobrix::codec {

constexpr std::size_t kArcLeadMax = 3;
// The file's first bytes that recognition may look at.
constexpr std::size_t kArcRecognitionBytes = kArcLeadMax + kArcHeaderSize;

enum class ArcVerdict : std::uint8_t {
  archive,             // an archive starting at `start`
  emptyFile,           // the file has no bytes
  noMarker,            // no 0x1A in the first 4 bytes
  implausibleMethod,   // the first method byte cannot start an archive
  implausibleName,     // the first name is empty or holds a control byte
  firstMemberPastEnd,  // the first header, or its data, runs past the end of the file
};

struct ArcRecognition {
  ArcVerdict verdict = ArcVerdict::noMarker;
  std::size_t start = 0;  // where the archive's first header is (archive only)
};

// `first` is the file's first bytes, as many as it has up to
// kArcRecognitionBytes; `fileSize` its whole size.
ArcRecognition recognizeArc(std::span<const std::uint8_t> first, std::uint64_t fileSize);

}  // namespace zobrix::codec
