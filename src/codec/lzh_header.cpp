#include "codec/lzh_header.h"

#include <algorithm>
#include <cstdio>

#include "codec/crc16_arc.h"

namespace zobrix::codec {
namespace {

constexpr std::size_t kCompressedSizeAt = 7;
constexpr std::size_t kOriginalSizeAt = 11;
constexpr std::size_t kTimeAt = 15;
constexpr std::size_t kAttributeAt = 19;
constexpr std::size_t kNameLengthAt = 21;
constexpr std::size_t kNameAt = 22;

// Level 0: the name and CRC after the common bytes; H counts from offset 2.
constexpr std::size_t kSizeCountedFrom = 2;
constexpr std::size_t kLevel0LeastH = 22;  // a name of no bytes
// Level 1: the CRC, the OS byte and the first extended size follow the name.
constexpr std::size_t kLevel1LeastH = 25;
// Level 2: CRC at 21, OS at 23, first extended size at 24, the chain from 26.
constexpr std::size_t kWideCrcAt = 21;
constexpr std::size_t kWideOsAt = 23;
constexpr std::size_t kLevel2FirstSizeAt = 24;
constexpr std::size_t kLevel2LeastT = 26;
// LHa for OS-9/68k writes a level-2 T two bytes short.
constexpr std::uint8_t kOs9_68k = 'K';
constexpr std::size_t kOs9_68kShortfall = 2;
// Level 3: T at 24, first extended size at 28, the chain from 32.
constexpr std::uint16_t kLevel3WordSize = 4;
constexpr std::size_t kLevel3SizeAt = 24;
constexpr std::size_t kLevel3FirstSizeAt = 28;
constexpr std::size_t kLevel3LeastT = 32;

// An extended header's own bytes besides its data: the type and the next size.
constexpr std::size_t kExtendedTypeSize = 1;

enum ExtendedType : std::uint8_t {
  kCommon = 0x00,         // the header CRC
  kFileName = 0x01,
  kDirectory = 0x02,
  kComment = 0x3F,
  kDosAttributes = 0x40,
  kWindowsTimes = 0x41,   // creation, last change, last access
  kWideSizes = 0x42,      // compressed and original size, 64 bits each
  kCodePage = 0x46,
  kUnixMode = 0x50,
  kUnixOwner = 0x51,      // GID, then UID
  kUnixTime = 0x54,
  kMorphOsComment = 0x71,
};

// The level-0 areas that name their writer by their first byte.
constexpr std::uint8_t kUnixArea = 'U';   // U, 0, mtime, mode, UID, GID
constexpr std::size_t kUnixAreaSize = 12;
constexpr std::uint8_t kOsk68Area = 'K';  // K, 0, mtime, mtime, mode, UID, GID
constexpr std::size_t kOsk68AreaSize = 16;
constexpr std::uint8_t kOs9Area = '9';    // OS-9 attributes
constexpr std::size_t kOs9AreaSize = 22;
constexpr std::size_t kAreaTimeAt = 2;

std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t longWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return word(bytes, at) | std::uint32_t{word(bytes, at + 2)} << 16;
}

std::uint64_t quadWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return longWord(bytes, at) | std::uint64_t{longWord(bytes, at + 4)} << 32;
}

std::uint32_t sizeField(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  return width == 2 ? word(bytes, at) : longWord(bytes, at);
}

std::string text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

bool isMethod(const LzhHeader& header, std::string_view method) { return header.methodText() == method; }

bool isPmarcMethod(const LzhHeader& header) { return header.method[1] == 'p' && header.method[2] == 'm'; }

// A NUL ends a stored name; what follows it is a comment (MorphOS LhA).
void takeCommentAfterNul(LzhHeader& header) {
  const std::size_t nul = header.name.find('\0');
  if (nul != std::string::npos && header.comment.empty()) header.comment = header.name.substr(nul + 1);
}

void readLevel0Area(std::span<const std::uint8_t> area, LzhHeader& header) {
  if (area.empty()) return;
  // PMarc keeps a comment here, whatever its first byte is.
  if (isPmarcMethod(header)) {
    header.comment = text(area);
    return;
  }
  const std::uint8_t writer = area[0];
  if (writer == kUnixArea && area.size() >= kUnixAreaSize) {
    header.os = writer;
    header.times.unixTime = longWord(area, kAreaTimeAt);
    header.owner.unixMode = word(area, 6);
    header.owner.uid = word(area, 8);
    header.owner.gid = word(area, 10);
  } else if (writer == kOsk68Area && area.size() >= kOsk68AreaSize) {
    // Mode, UID and GID are the area's last six bytes.
    header.os = writer;
    header.times.unixTime = longWord(area, kAreaTimeAt);
    header.owner.unixMode = word(area, area.size() - 6);
    header.owner.uid = word(area, area.size() - 4);
    header.owner.gid = word(area, area.size() - 2);
  } else if (writer == kOs9Area && area.size() >= kOs9AreaSize) {
    header.os = writer;
  }
  // Any other area is a writer's own: passed over.
}

// One extended header's data; where the common header's CRC sits is kept
// for the check over the whole header. A known type too short for its
// fields is passed over like an unknown one.
void readExtended(std::uint8_t type, std::span<const std::uint8_t> data, std::size_t dataAt, LzhHeader& header,
                  std::optional<std::size_t>& crcAt) {
  switch (type) {
    case kCommon:
      if (data.size() >= 2) {
        header.headerCrc = word(data, 0);
        crcAt = dataAt;
      }
      break;
    case kFileName: header.name = text(data); break;
    case kDirectory: header.directory = text(data); break;
    case kComment:
    case kMorphOsComment:
      if (header.comment.empty()) header.comment = text(data);
      break;
    case kDosAttributes:
      if (data.size() >= 2) header.owner.dosAttributes = word(data, 0);
      break;
    case kWindowsTimes:
      if (data.size() >= 16) header.times.fileTime = static_cast<std::int64_t>(quadWord(data, 8));
      break;
    case kWideSizes:
      if (data.size() >= 16) {
        header.compressedSize = quadWord(data, 0);
        header.originalSize = quadWord(data, 8);
        header.hasWideSizes = true;
      }
      break;
    case kCodePage:
      if (data.size() >= 4) header.codePage = longWord(data, 0);
      break;
    case kUnixMode:
      if (data.size() >= 2) header.owner.unixMode = word(data, 0);
      break;
    case kUnixOwner:
      if (data.size() >= 4) {
        header.owner.gid = word(data, 0);
        header.owner.uid = word(data, 2);
      }
      break;
    case kUnixTime:
      if (data.size() >= 4) header.times.unixTime = longWord(data, 0);
      break;
    default: break;  // an open set: unknown types are skipped by their size
  }
}

// The chain of extended headers from `at`, the first one `first` bytes
// long, each size field `width` bytes. At levels 2 and 3 every one must lie
// before `limit` (T); at level 1 the chain is bounded only by the bytes and
// kLzhHeaderMax. `end` is where the chain stops.
struct Chain {
  std::size_t at;
  std::uint32_t first;
  std::size_t width;
  std::optional<std::size_t> limit;
};

LzhHeaderRead walkChain(std::span<const std::uint8_t> bytes, const Chain& chain, LzhHeader& header,
                        std::optional<std::size_t>& crcAt, std::size_t& end) {
  std::size_t at = chain.at;
  std::uint64_t size = chain.first;
  const std::size_t least = kExtendedTypeSize + chain.width;  // no data: 3 bytes, 5 at level 3
  while (size != 0) {
    if (size < least) return LzhHeaderRead::extendedHeaderTooSmall;
    const std::uint64_t after = at + size;
    if (chain.limit && after > *chain.limit) return LzhHeaderRead::extendedHeaderPastEnd;
    if (after > kLzhHeaderMax) return LzhHeaderRead::headerTooLarge;
    if (after > bytes.size()) {
      header.size = static_cast<std::size_t>(after);
      return LzhHeaderRead::truncated;
    }
    const std::size_t next = static_cast<std::size_t>(after) - chain.width;
    const std::size_t dataAt = at + kExtendedTypeSize;
    readExtended(bytes[at], bytes.subspan(dataAt, next - dataAt), dataAt, header, crcAt);
    size = sizeField(bytes, next, chain.width);
    at = static_cast<std::size_t>(after);
  }
  end = at;
  return LzhHeaderRead::ok;
}

// The CRC-16/ARC of the whole header with the stored CRC taken as 0.
bool headerCrcAgrees(std::span<const std::uint8_t> whole, std::size_t crcAt, std::uint16_t stored) {
  constexpr std::uint8_t kZeros[2] = {0, 0};
  std::uint16_t crc = crc16ArcUpdate(0, whole.first(crcAt));
  crc = crc16ArcUpdate(crc, kZeros);
  crc = crc16ArcUpdate(crc, whole.subspan(crcAt + 2));
  return crc == stored;
}

LzhHeaderRead truncatedAt(LzhHeader& header, std::size_t needed) {
  header.size = needed;
  return LzhHeaderRead::truncated;
}

// Levels 0 and 1 open alike: H, the checksum over bytes 2 to H+1, the name.
LzhHeaderRead readSmallHeader(std::span<const std::uint8_t> bytes, std::size_t leastH, std::size_t afterName,
                              LzhHeader& header) {
  const std::size_t h = bytes[0];
  if (h < leastH) return LzhHeaderRead::headerTooSmall;
  const std::size_t n = bytes[kNameLengthAt];
  if (kNameAt + n + afterName > h + kSizeCountedFrom) return LzhHeaderRead::nameTooLong;
  const std::size_t base = h + kSizeCountedFrom;
  if (bytes.size() < base) return truncatedAt(header, base);
  unsigned sum = 0;
  for (std::size_t i = kSizeCountedFrom; i < base; ++i) sum += bytes[i];
  header.name = text(bytes.subspan(kNameAt, n));
  header.crc = word(bytes, kNameAt + n);
  if ((sum & 0xFF) != bytes[1]) return LzhHeaderRead::badChecksum;
  return LzhHeaderRead::ok;
}

LzhHeaderRead readLevel0(std::span<const std::uint8_t> bytes, LzhHeader& header) {
  // The name and the 2-byte CRC fit in the H + 2 bytes.
  const LzhHeaderRead read = readSmallHeader(bytes, kLevel0LeastH, 2, header);
  if (read != LzhHeaderRead::ok) return read;
  const std::size_t base = std::size_t{bytes[0]} + kSizeCountedFrom;
  const std::size_t areaAt = kNameAt + bytes[kNameLengthAt] + 2;
  readLevel0Area(bytes.subspan(areaAt, base - areaAt), header);
  header.size = base;
  return LzhHeaderRead::ok;
}

LzhHeaderRead readLevel1(std::span<const std::uint8_t> bytes, LzhHeader& header,
                         std::optional<std::size_t>& crcAt) {
  // The CRC, the OS byte and the 2-byte first extended size follow the name.
  const LzhHeaderRead read = readSmallHeader(bytes, kLevel1LeastH, 5, header);
  if (read != LzhHeaderRead::ok) return read;
  const std::size_t h = bytes[0];
  header.os = bytes[kNameAt + bytes[kNameLengthAt] + 2];
  std::size_t end = 0;
  const LzhHeaderRead chain = walkChain(bytes, {h + kSizeCountedFrom, word(bytes, h), 2, std::nullopt}, header, crcAt, end);
  if (chain != LzhHeaderRead::ok) return chain;
  // The compressed size counts the extended headers; the data is the rest.
  const std::uint64_t extended = end - (h + kSizeCountedFrom);
  if (extended > header.compressedSize) return LzhHeaderRead::extendedHeadersPastData;
  header.compressedSize -= extended;
  header.size = end;
  return LzhHeaderRead::ok;
}

LzhHeaderRead readLevel2(std::span<const std::uint8_t> bytes, LzhHeader& header,
                         std::optional<std::size_t>& crcAt) {
  if (bytes.size() < kLevel2LeastT) return truncatedAt(header, kLevel2LeastT);
  header.crc = word(bytes, kWideCrcAt);
  header.os = bytes[kWideOsAt];
  std::size_t t = word(bytes, 0);
  if (header.os == kOs9_68k) t += kOs9_68kShortfall;
  if (t < kLevel2LeastT) return LzhHeaderRead::headerTooSmall;
  if (bytes.size() < t) return truncatedAt(header, t);
  std::size_t end = 0;
  const LzhHeaderRead chain =
      walkChain(bytes, {kLevel2LeastT, word(bytes, kLevel2FirstSizeAt), 2, t}, header, crcAt, end);
  if (chain != LzhHeaderRead::ok) return chain;
  header.size = t;  // the bytes after the chain up to T are the writer's padding
  return LzhHeaderRead::ok;
}

LzhHeaderRead readLevel3(std::span<const std::uint8_t> bytes, LzhHeader& header,
                         std::optional<std::size_t>& crcAt) {
  if (word(bytes, 0) != kLevel3WordSize) return LzhHeaderRead::badWordSize;
  if (bytes.size() < kLevel3LeastT) return truncatedAt(header, kLevel3LeastT);
  header.crc = word(bytes, kWideCrcAt);
  header.os = bytes[kWideOsAt];
  const std::uint32_t t = longWord(bytes, kLevel3SizeAt);
  if (t < kLevel3LeastT) return LzhHeaderRead::headerTooSmall;
  if (t > kLzhHeaderMax) return LzhHeaderRead::headerTooLarge;
  if (bytes.size() < t) return truncatedAt(header, t);
  std::size_t end = 0;
  const LzhHeaderRead chain =
      walkChain(bytes, {kLevel3LeastT, longWord(bytes, kLevel3FirstSizeAt), 4, t}, header, crcAt, end);
  if (chain != LzhHeaderRead::ok) return chain;
  header.size = t;
  return LzhHeaderRead::ok;
}

// Directories, links and Amiga LhA's directories stored as empty "-lh0-".
LzhKind kindOf(const LzhHeader& header) {
  constexpr std::uint16_t kFileTypeBits = 0xF000;
  constexpr std::uint16_t kSymlinkType = 0xA000;
  constexpr std::uint8_t kAmiga = 'A';
  if (isMethod(header, "-lhd-")) {
    const bool link = header.owner.unixMode && (*header.owner.unixMode & kFileTypeBits) == kSymlinkType;
    return link ? LzhKind::symlink : LzhKind::directory;
  }
  if (header.os == kAmiga && isMethod(header, "-lh0-") && header.compressedSize == 0 && header.originalSize == 0 &&
      header.name.empty())
    return LzhKind::directory;
  return LzhKind::file;
}

// A 0x00 could be the low byte of a level-2 T that is a multiple of 256;
// only then is the rest worth reading as such a header.
bool mayBeLevel2AtPageSize(std::span<const std::uint8_t> bytes) {
  return bytes.size() > kLzhLevelAt && bytes[1] != 0 && bytes[kLzhLevelAt] == 2 &&
         lzhMethodShape(bytes.subspan(kLzhMethodAt, kLzhMethodSize));
}

bool isLetterOrDigit(std::uint8_t byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

LzhHeaderRead readHeader(std::span<const std::uint8_t> bytes, LzhHeader& header) {
  if (bytes.size() >= kLzhMethodAt + kLzhMethodSize && !lzhMethodShape(bytes.subspan(kLzhMethodAt, kLzhMethodSize)))
    return LzhHeaderRead::notAHeader;
  if (bytes.size() > kLzhLevelAt && bytes[kLzhLevelAt] > 3) return LzhHeaderRead::badLevel;
  if (bytes.size() < kLzhCommonSize) return truncatedAt(header, kLzhCommonSize);
  std::copy_n(bytes.begin() + kLzhMethodAt, kLzhMethodSize, header.method.begin());
  header.level = bytes[kLzhLevelAt];
  header.compressedSize = longWord(bytes, kCompressedSizeAt);
  header.originalSize = longWord(bytes, kOriginalSizeAt);
  header.times.headerTime = longWord(bytes, kTimeAt);
  header.attribute = bytes[kAttributeAt];
  std::optional<std::size_t> crcAt;
  const LzhHeaderRead read = header.level == 0   ? readLevel0(bytes, header)
                             : header.level == 1 ? readLevel1(bytes, header, crcAt)
                             : header.level == 2 ? readLevel2(bytes, header, crcAt)
                                                 : readLevel3(bytes, header, crcAt);
  if (read != LzhHeaderRead::ok) return read;
  if (header.compressedSize >= kLzhSizeLimit || header.originalSize >= kLzhSizeLimit)
    return LzhHeaderRead::sizeTooLarge;
  takeCommentAfterNul(header);
  header.kind = kindOf(header);
  if (crcAt && !headerCrcAgrees(bytes.first(header.size), *crcAt, *header.headerCrc))
    return LzhHeaderRead::badHeaderCrc;
  return LzhHeaderRead::ok;
}

}  // namespace

bool lzhMethodShape(std::span<const std::uint8_t> method) {
  return method.size() == kLzhMethodSize && method[0] == '-' && method[4] == '-' &&
         std::all_of(method.begin() + 1, method.begin() + 4, isLetterOrDigit);
}

LzhHeaderRead parseLzhHeader(std::span<const std::uint8_t> bytes, LzhHeader& header) {
  header = LzhHeader{};
  if (bytes.empty()) return LzhHeaderRead::endOfFile;
  if (bytes[0] != 0) return readHeader(bytes, header);
  // A 0x00 ends the archive, unless a whole and sound level-2 header of
  // 256, 512, ... bytes starts there; the padding after the end is never read as one.
  if (!mayBeLevel2AtPageSize(bytes)) return LzhHeaderRead::endMarker;
  const LzhHeaderRead read = readHeader(bytes, header);
  if (read == LzhHeaderRead::ok || read == LzhHeaderRead::truncated) return read;
  header = LzhHeader{};
  return LzhHeaderRead::endMarker;
}

std::string_view lzhOsName(std::uint8_t os) {
  switch (os) {
    case 'M': return "MS-DOS";
    case 'U': return "Unix";
    case 'A': return "Amiga";
    case '2': return "OS/2";
    case 'm': return "Macintosh";
    case 'H': return "Human68K";
    case 'K': return "OS-9/68k";
    case '9': return "OS-9";
    case 'a': return "Atari ST";
    case 'w': return "Windows 95/98";
    case 'W': return "Windows NT";
    case ' ': return "unspecified";
    case 'J': return "Java";
    case 'C': return "CP/M";
    case 'F': return "FLEX";
    case 'R': return "Runser";
    case 'T': return "TownsOS";
    case '3': return "OS/386";
    case 'X': return "XOSK";
    default: return "unknown";  // 0x00 and every byte no writer uses: an open set
  }
}

std::string lzhOsId(std::uint8_t os) {
  constexpr std::uint8_t kFirstPrintable = 0x20;
  constexpr std::uint8_t kLastPrintable = 0x7E;
  if (os == kLzhNoOs) return "None";
  if (os >= kFirstPrintable && os <= kLastPrintable) return std::string(1, static_cast<char>(os));
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", os);
  return hex;
}

}  // namespace zobrix::codec
