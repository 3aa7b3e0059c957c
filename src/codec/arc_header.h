// The member header of an ARC (or ARK) archive, and what each method byte
// means. A member is a header and then exactly `compressed size` data
// bytes; the 2 bytes 1A 00 end the archive. Every header starts with the
// marker 0x1A; the method byte after it also gives the header's layout:
//
//   off size
//    0   1   marker 0x1A
//    1   1   method byte
//    2  13   name field: the name up to a NUL (at most 12 bytes), then junk
//   15   4   compressed size (the data bytes that follow the header)
//   19   2   DOS date      21  2  DOS time      23  2  CRC-16/ARC of the file
//   25   4   original size (absent for method 1, whose header ends at 25
//            and whose original size is its compressed size)
//
// Numbers are little-endian. Only the two bytes 1A 00 end the archive; the
// end of a subdirectory (1A 1F) is also two bytes long. An unknown method
// byte or an Acorn Spark member (bit 7 set) gives a header whose layout
// cannot be trusted: only its first two bytes are read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zobrix::codec {

constexpr std::uint8_t kArcMarker = 0x1A;
constexpr std::size_t kArcHeaderSize = 29;
constexpr std::size_t kArcOldHeaderSize = 25;  // method 1: no original size
constexpr std::size_t kArcShortHeaderSize = 2;  // marker and method byte only
constexpr std::size_t kArcNameField = 13;
constexpr std::size_t kArcNameMax = 12;  // byte 13 always ends the name

// What a method byte says, one value for each way a reader must treat it.
enum class ArcMethod : std::uint8_t {
  end,              // 0: the end of the archive
  storedOld,        // 1: stored, with the old 25-byte header
  stored,           // 2
  packed,           // 3: the repeat layer only
  squeezed,         // 4: Huffman codes over the repeat layer
  crunched5,        // 5: 12-bit hashed LZW (ARC 4.0)
  crunched6,        // 6: the repeat layer, then 12-bit hashed LZW (ARC 4.1)
  crunched7,        // 7: as 6 with another hash (ARC 4.6)
  crunched8,        // 8: the repeat layer, then 9- to 12-bit LZW (ARC 5.0)
  squashed,         // 9: 9- to 13-bit LZW, no repeat layer
  unsupported,      // 10, 11: later compression (trimmed, crushed, distilled); data skippable
  information,      // 20-29: ARC 6 information records, not files; data skippable
  subdirectory,     // 30: its data is a nested archive; data skippable
  subdirectoryEnd,  // 31: ends a subdirectory; 2 bytes like the end marker
  unknown,          // 12-19, 32-127: the header's layout is unknown
  acorn,            // 128-255: an Acorn Spark member, a longer header
};

constexpr ArcMethod classifyArcMethod(std::uint8_t methodByte) {
  constexpr std::uint8_t kFirstAcorn = 0x80;
  if (methodByte >= kFirstAcorn) return ArcMethod::acorn;
  switch (methodByte) {
    case 0: return ArcMethod::end;
    case 1: return ArcMethod::storedOld;
    case 2: return ArcMethod::stored;
    case 3: return ArcMethod::packed;
    case 4: return ArcMethod::squeezed;
    case 5: return ArcMethod::crunched5;
    case 6: return ArcMethod::crunched6;
    case 7: return ArcMethod::crunched7;
    case 8: return ArcMethod::crunched8;
    case 9: return ArcMethod::squashed;
    case 10:
    case 11: return ArcMethod::unsupported;
    case 30: return ArcMethod::subdirectory;
    case 31: return ArcMethod::subdirectoryEnd;
    default: break;
  }
  if (methodByte >= 20 && methodByte <= 29) return ArcMethod::information;
  return ArcMethod::unknown;
}

// The words -l and the JSON name a method by: "stored" (1 and 2),
// "packed", "squeezed", "crunched-5" to "crunched-8", "squashed"; empty for
// a method that has no name of its own, which is named by its number.
constexpr std::string_view arcMethodName(ArcMethod method) {
  switch (method) {
    case ArcMethod::storedOld:
    case ArcMethod::stored: return "stored";
    case ArcMethod::packed: return "packed";
    case ArcMethod::squeezed: return "squeezed";
    case ArcMethod::crunched5: return "crunched-5";
    case ArcMethod::crunched6: return "crunched-6";
    case ArcMethod::crunched7: return "crunched-7";
    case ArcMethod::crunched8: return "crunched-8";
    case ArcMethod::squashed: return "squashed";
    case ArcMethod::end:
    case ArcMethod::unsupported:
    case ArcMethod::information:
    case ArcMethod::subdirectory:
    case ArcMethod::subdirectoryEnd:
    case ArcMethod::unknown:
    case ArcMethod::acorn: return "";
  }
  return "";
}

// Methods 1 and 2 hold the file's bytes as they are: the data is the
// file, whatever the original size says.
constexpr bool isArcStored(ArcMethod method) { return method == ArcMethod::stored || method == ArcMethod::storedOld; }

// The bytes a header with this method takes, marker included.
constexpr std::size_t arcHeaderSize(ArcMethod method) {
  switch (method) {
    case ArcMethod::storedOld: return kArcOldHeaderSize;
    case ArcMethod::stored:
    case ArcMethod::packed:
    case ArcMethod::squeezed:
    case ArcMethod::crunched5:
    case ArcMethod::crunched6:
    case ArcMethod::crunched7:
    case ArcMethod::crunched8:
    case ArcMethod::squashed:
    case ArcMethod::unsupported:
    case ArcMethod::information:
    case ArcMethod::subdirectory: return kArcHeaderSize;
    case ArcMethod::end:
    case ArcMethod::subdirectoryEnd:
    case ArcMethod::unknown:
    case ArcMethod::acorn: return kArcShortHeaderSize;
  }
  return kArcShortHeaderSize;
}

// A DOS date and time as numbers, local time as the archive holds it.
struct DosDateTime {
  int year = 1980;  // 1980 to 2107
  int month = 0;    // 1 to 12 in a sane header; 0 to 15 as stored
  int day = 0;      // 1 to 31 in a sane header; 0 to 31 as stored
  int hour = 0;     // 0 to 31 as stored
  int minute = 0;   // 0 to 63 as stored
  int second = 0;   // even, 0 to 62 as stored
};

// Date: bits 15-9 the year less 1980, 8-5 the month, 4-0 the day. Time:
// bits 15-11 the hour, 10-5 the minute, 4-0 half the second.
constexpr DosDateTime dosDateTime(std::uint16_t date, std::uint16_t time) {
  return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

// A member's name as shown: the field's bytes before its first NUL, at
// most 12 of them, bit 7 cleared; the stored case is kept. It is never a
// path: it may hold '/', start with '-' or be empty.
struct ArcName {
  std::array<char, kArcNameMax> text{};  // the name's bytes; `length` of them filled
  std::size_t length = 0;
  bool highBitsCleared = false;  // some byte had bit 7 set

  std::string_view view() const { return {text.data(), length}; }
};

// The name a 13-byte field holds (a shorter span is read as far as it goes).
ArcName arcName(std::span<const std::uint8_t> field);

struct ArcHeader {
  std::uint8_t methodByte = 0;                    // as stored
  ArcMethod method = ArcMethod::end;              // what it says
  std::size_t size = kArcShortHeaderSize;         // bytes the header took, marker included
  std::array<std::uint8_t, kArcNameField> field{};  // the name field as stored, junk after the NUL included
  ArcName name;                                   // from the field
  std::uint32_t compressedSize = 0;               // the data bytes after the header
  std::uint16_t date = 0;                         // DOS layout
  std::uint16_t time = 0;                         // DOS layout
  std::uint16_t crc = 0;                          // CRC-16/ARC of the decoded file
  std::uint32_t originalSize = 0;                 // the decoded length; the compressed size for method 1

  DosDateTime dateTime() const { return dosDateTime(date, time); }
};

enum class ArcHeaderRead : std::uint8_t {
  ok,         // the header is whole (for the 2-byte kinds: its two bytes)
  noHeader,   // no bytes, or a lone marker: the archive just stops here
  badMarker,  // the first byte is not 0x1A: damage where a header should be
  truncated,  // the bytes end inside the header
};

// Reads a header from `bytes`, which start at its marker; bytes past the
// header's size are not looked at. A reader takes two bytes, learns the
// size from arcHeaderSize(classifyArcMethod(bytes[1])), then the rest.
ArcHeaderRead parseArcHeader(std::span<const std::uint8_t> bytes, ArcHeader& header);

}  // namespace zobrix::codec
