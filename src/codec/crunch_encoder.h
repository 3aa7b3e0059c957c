// The cruncher: a whole file in the second crunched format (0x76 0xFE),
// which CrunchDecoder and the 2.x uncrunchers read. The name field as the
// caller gives it, the info bytes 24 20 00 05 that CRUNCH 2.4 writes
// (encoder 2.4, format 2.x, a checksum follows, spare 5), then LZW codes,
// high bit first, over the repeat layer (rle90_encoder.h), the end code,
// and the 16-bit sum of the original bytes on the byte after the end
// code's last bit.
//
// The encoder keeps the code table exactly as the decoder will hold it on
// reading each code, one entry behind the classic LZW encoder: entries
// from 260 on, the first code after the start adding none, codes 9 to 12
// bits wide, growing one entry early. Each code is the longest string
// that table holds at that place, or the string the decoder is about to
// define (the last string and its own first byte) when that is what comes
// and is longer. Once all 4,096 entries are in use it goes on as the
// decoder does, reading each code as a use of its entry and giving the
// new string to an entry never used as a code, found through the
// decoder's 5,003-slot hash table. It never resets the table (the real
// 2.x files, re-crunched so, come out within a few bytes in a thousand of
// their size) and writes no filler codes.
//
// crunchFile looks strings up in a small hash table and resumes each reuse
// search where the last one with the same start stopped, as the decoder
// does; crunchFileReference looks them up in an ordered map and searches
// from the start every time, the obvious way, and gives the same bytes
// (the tests hold them to it). Deterministic; memory is the repeat layer's
// symbols, the output and tables of about 70 KiB, whatever the input.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "codec/header_writer.h"

namespace zobrix::codec {

constexpr LzInfo kCrunchInfo{0x24, 0x20, 0x00, 0x05};

// The name is written as given, up to a zero byte it may hold.
std::vector<std::uint8_t> crunchFile(std::span<const std::uint8_t> data, std::string_view storedName);
std::vector<std::uint8_t> crunchFileReference(std::span<const std::uint8_t> data, std::string_view storedName);

}  // namespace zobrix::codec
