/*
 * Decodes an ARC member header from raw bytes. The method byte is classified first, since it fixes
 * how many bytes must be present before any field is read.
 */
#include "codec/arc_header.h"

namespace zobrix::codec {
namespace {

constexpr std::size_t kNameAt = 2;
constexpr std::size_t kCompressedSizeAt = 15;
constexpr std::size_t kDateAt = 19;
constexpr std::size_t kTimeAt = 21;
constexpr std::size_t kCrcAt = 23;
constexpr std::size_t kOriginalSizeAt = 25;
constexpr std::uint8_t kHighBit = 0x80;

// Does no bounds check, so callers must ensure at + 1 is inside the span. Bytes 34 12 give 0x1234.
std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t longWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return word(bytes, at) | std::uint32_t{word(bytes, at + 2)} << 16;
}

}  // namespace

ArcName arcName(std::span<const std::uint8_t> field) {
  ArcName name;
  for (std::size_t i = 0; i < field.size() && i < kArcNameMax && field[i] != 0; ++i) {
    if ((field[i] & kHighBit) != 0) name.highBitsCleared = true;
    name.text[name.length++] = static_cast<char>(field[i] & ~kHighBit);
  }
  return name;
}

ArcHeaderRead parseArcHeader(std::span<const std::uint8_t> bytes, ArcHeader& header) {
  header = ArcHeader{};
  // A lone byte other than the marker falls through to badMarker, so bytes[1] exists once both
  // checks pass.
  if (bytes.empty() || (bytes.size() == 1 && bytes[0] == kArcMarker)) return ArcHeaderRead::noHeader;
  if (bytes[0] != kArcMarker) return ArcHeaderRead::badMarker;
  header.methodByte = bytes[1];
  header.method = classifyArcMethod(header.methodByte);
  header.size = arcHeaderSize(header.method);
  // Two-byte kinds succeed here with name, sizes and dates left at their defaults.
  if (header.size == kArcShortHeaderSize) return ArcHeaderRead::ok;
  if (bytes.size() < header.size) return ArcHeaderRead::truncated;
  for (std::size_t i = 0; i < kArcNameField; ++i) header.field[i] = bytes[kNameAt + i];
  header.name = arcName(header.field);
  header.compressedSize = longWord(bytes, kCompressedSizeAt);
  header.date = word(bytes, kDateAt);
  header.time = word(bytes, kTimeAt);
  header.crc = word(bytes, kCrcAt);
  // The old header ends at offset 25, so reading an original size there would pass the length
  // checked above.
  header.originalSize = header.size == kArcOldHeaderSize ? header.compressedSize : longWord(bytes, kOriginalSizeAt);
  return ArcHeaderRead::ok;
}

}  // namespace zobrix::codec
