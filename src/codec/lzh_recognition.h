// Whether a file is an LZH archive (LHarc, LHA, LArc's .LZS, PMarc's .PMA),
// from its first bytes and its size alone, and where its first header is.
//
// A plain archive has a header at offset 0 that reads whole and sound
// (parseLzhHeader: "-", three letters or digits, "-" at bytes 2-6, a level
// of 0 to 3, the level 0/1 checksum, the header CRC where there is one,
// the level-3 word size, every extended header in place). Its data may run
// past the end of the file: that is a truncated member, for the reader to
// report. This check is strict enough to come before ARC's, whose looser
// one accepts a level-0 header that begins 1A 02 (H = 26, checksum 2).
//
// A self-extracting file (.COM, .EXE) puts a program in front of the first
// header; the search for it is a separate call, which the caller makes
// last and only where it expects such a file. It takes the first offset
// up to kLzhSearchLimit where "-lh?-", "-lz?-" or "-pm?-" sits at +2 and a
// header reads whole and sound with its data inside the file. PMarc's
// CP/M extractor starts with a "-pms-" header of its own, which is passed
// over. An Amiga LhASFX file (a hunk file with "SFX!" at offset 44) holds
// a small decoy archive in its code; the offset of the real one is its
// big-endian word at 0x34, which is tried first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/lzh_header.h"

namespace zobrix::codec {

// The bytes that judge an ordinary header at offset 0; a longer header
// asks for more (LzhVerdict::moreBytes).
constexpr std::size_t kLzhRecognitionBytes = 4096;
// The last offset a self-extractor's first header is looked for at.
constexpr std::size_t kLzhSearchLimit = 256 * 1024;
// The bytes the search reads for the usual case.
constexpr std::size_t kLzhSearchBytes = kLzhSearchLimit + kLzhRecognitionBytes;

enum class LzhVerdict : std::uint8_t {
  archive,    // the first header is at `start`
  moreBytes,  // a header runs past the bytes given: give the file's first `needed` bytes and ask again
  emptyFile,  // the file has no bytes
  noArchive,  // no sound header at offset 0 (`fault` says why), or none found by the search
};

struct LzhRecognition {
  LzhVerdict verdict = LzhVerdict::noArchive;
  std::size_t start = 0;   // archive: where the first header is
  std::size_t needed = 0;  // moreBytes: how many of the file's first bytes to give
  LzhHeaderRead fault = LzhHeaderRead::ok;  // noArchive at offset 0: what the header read gave
};

// A header at offset 0. `first` is the file's first bytes, as many as it
// has up to kLzhRecognitionBytes (more may be given); `fileSize` its size.
LzhRecognition recognizeLzh(std::span<const std::uint8_t> first, std::uint64_t fileSize);

// The first header of a self-extracting file. `first` is the file's first
// bytes, as many as it has up to kLzhSearchBytes (more may be given).
LzhRecognition findSelfExtractingLzh(std::span<const std::uint8_t> first, std::uint64_t fileSize);

}  // namespace zobrix::codec
