// The member header of an LZH archive (LHarc, LHA, LArc's .LZS and
// PMarc's .PMA share the container). A member is a header, then exactly
// its compressed data, then the next header; a byte 0x00 where a header
// would start ends the archive. The first 22 bytes have one layout at
// every level, byte 20 telling the level:
//
//   off size
//    0   2   level 0/1: header size H from offset 2, checksum byte;
//            level 2: total header size T; level 3: the word size, 4
//    2   5   method, "-lh5-" and the like (the layout never depends on it)
//    7   4   compressed size (level 1: the extended headers too)
//   11   4   original size
//   15   4   level 0/1: DOS time (low word) and date; level 2/3: Unix time
//   19   1   attribute
//   20   1   level, 0 to 3
//   21       level 0/1: name length n, the name, the file's CRC-16/ARC;
//            level 1 then the OS byte, then at H the first extended
//            header's size. Level 2: CRC at 21, OS at 23, first extended
//            size at 24 (LE16). Level 3: CRC at 21, OS at 23, T at 24
//            (LE32), first extended size at 28 (LE32).
//
// An extended header is its type byte, its data and the size of the next
// one (2 bytes, 4 at level 3; 0 ends the chain); its own size counts all
// three. Level 0 has no chain, only an optional area after the CRC whose
// first byte tells its writer ('U', 'K', '9'), and which PMarc uses for a
// comment. Numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zobrix::codec {

constexpr std::size_t kLzhMethodAt = 2;
constexpr std::size_t kLzhMethodSize = 5;
constexpr std::size_t kLzhLevelAt = 20;
// The bytes every level shares, the level's own byte 21 included.
constexpr std::size_t kLzhCommonSize = 22;
// No header may be larger, extended headers included: far more than any
// writer makes, and a bound on what a reader must hold to judge one.
constexpr std::size_t kLzhHeaderMax = std::size_t{1} << 20;
// No size from 0x42 may reach this: no file is so large, and every offset
// plus a size stays far from overflowing.
constexpr std::uint64_t kLzhSizeLimit = std::uint64_t{1} << 62;

// The OS byte's value where the header has none (level 0).
constexpr std::uint8_t kLzhNoOs = 0x00;

// How reading a header went, each fault its own value for the reader to word.
enum class LzhHeaderRead : std::uint8_t {
  ok,                       // a whole and sound header
  endMarker,                // a 0x00 where the header would start (and no sound level-2 header of 256 k bytes): the end
  endOfFile,                // no bytes at all: the archive ends without its 0x00
  truncated,                // the bytes end inside the header (`size` says how many it needs)
  notAHeader,               // bytes 2-6 are not "-", three letters or digits, "-"
  badLevel,                 // byte 20 is not 0 to 3
  headerTooSmall,           // H, T or the level-3 T below its level's least size
  nameTooLong,              // level 0/1: the name runs past H
  badWordSize,              // level 3: bytes 0-1 are not 4
  headerTooLarge,           // past kLzhHeaderMax
  badChecksum,              // level 0/1: the sum of bytes 2 to H+1
  badHeaderCrc,             // the CRC in a common (0x00) extended header
  extendedHeaderTooSmall,   // a size below 3 (5 at level 3)
  extendedHeaderPastEnd,    // level 2/3: an extended header runs past T
  extendedHeadersPastData,  // level 1: the extended headers count more than the compressed size
  sizeTooLarge,             // 0x42 gives a size of kLzhSizeLimit or more
};

// The kind of member a header describes.
enum class LzhKind : std::uint8_t {
  file,
  directory,  // "-lhd-" (or Amiga LhA's nameless empty "-lh0-"): no data, nothing of its own to write
  symlink,    // a "-lhd-" whose Unix mode says link: its name is "path|target"
};

// A DOS attribute word, a Unix mode and owner: what the header records,
// each where it is present.
struct LzhOwner {
  std::optional<std::uint16_t> unixMode;  // 0x50 or a level-0 'U'/'K' area
  std::optional<std::uint16_t> uid;       // 0x51 or a level-0 area
  std::optional<std::uint16_t> gid;
  std::optional<std::uint16_t> dosAttributes;  // 0x40
};

// The time fields a header may carry; lzh_time.h says which one wins.
struct LzhTimes {
  std::uint32_t headerTime = 0;                // bytes 15-18: DOS (levels 0/1) or Unix (2/3)
  std::optional<std::uint32_t> unixTime;       // 0x54, or the mtime of a level-0 'U'/'K' area
  std::optional<std::int64_t> fileTime;        // 0x41: the last change as a Windows FILETIME
};

struct LzhHeader {
  std::uint8_t level = 0;
  std::array<std::uint8_t, kLzhMethodSize> method{};  // bytes 2-6 as stored
  std::uint64_t compressedSize = 0;  // the data bytes only, at every level
  std::uint64_t originalSize = 0;
  std::uint16_t crc = 0;             // CRC-16/ARC of the decoded file
  std::uint8_t os = kLzhNoOs;        // the writer's system (lzhOsName); a level-0 area may name one
  std::uint8_t attribute = 0;        // byte 19
  std::size_t size = 0;              // header bytes, extended headers included: the data starts here
  LzhTimes times;
  LzhOwner owner;
  std::string name;                  // the name field or 0x01, as stored (a level-0/1 field may hold a path)
  std::string directory;             // 0x02 as stored, 0xFF between components
  std::string comment;               // PMarc's area, 0x3F, 0x71, or what follows a NUL in the name
  std::optional<std::uint16_t> headerCrc;  // the common (0x00) extended header's CRC, when there is one
  bool hasWideSizes = false;         // 0x42 gave both sizes
  std::optional<std::uint32_t> codePage;  // 0x46: the names' Windows code page
  LzhKind kind = LzhKind::file;

  std::string_view methodText() const { return {reinterpret_cast<const char*>(method.data()), method.size()}; }
  // Where the next header starts, counted from this one's first byte.
  std::uint64_t next() const { return size + compressedSize; }
};

// Reads the header at the start of `bytes`; bytes past its size are not
// looked at. Every check of the header is made here (sizes, checksum,
// header CRC, the chain of extended headers); whether the data fits in the
// file is the caller's to judge (next()). On `truncated`, `header.size` is
// how many bytes the header needs at least, so that a caller that holds
// only a window of the file can give more and ask again; the other faults
// leave the fields read so far.
LzhHeaderRead parseLzhHeader(std::span<const std::uint8_t> bytes, LzhHeader& header);

// Whether bytes 2-6 read "-", three letters or digits, "-", the shape of
// every method name (unknown ones included).
bool lzhMethodShape(std::span<const std::uint8_t> method);

// The system an OS byte names: "MS-DOS", "Unix", "CP/M", ... ; "unknown"
// for 0x00 and any byte no writer is known to use.
std::string_view lzhOsName(std::uint8_t os);

// The OS byte as the fixtures' manifest spells it: the character itself,
// "None" for 0x00 (no OS byte), and \xNN for a byte that is no printable
// character.
std::string lzhOsId(std::uint8_t os);

}  // namespace zobrix::codec
