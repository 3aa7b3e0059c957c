/*
 * Decides from a file's leading bytes and total size whether it is an archive, by a chain of
 * checks in which the first failure picks the verdict. The marker search fixes where the header
 * starts; the method byte is judged before the header is parsed, and the parsed name and sizes
 * after it. No state is kept between calls.
 */
#include "codec/arc_recognition.h"

#include <algorithm>

namespace zobrix::codec {
namespace {

constexpr std::uint8_t kLowestNameByte = 0x20;

bool canStartArchive(std::uint8_t methodByte, std::size_t start) {
  switch (classifyArcMethod(methodByte)) {
    case ArcMethod::end: return start == 0;
    case ArcMethod::storedOld:
    case ArcMethod::stored:
    case ArcMethod::packed:
    case ArcMethod::squeezed:
    case ArcMethod::crunched5:
    case ArcMethod::crunched6:
    case ArcMethod::crunched7:
    case ArcMethod::crunched8:
    case ArcMethod::squashed:
    case ArcMethod::unsupported:
    case ArcMethod::subdirectory: return true;
    // Only the three records ARC 6 defines share the 29-byte header for sure.
    case ArcMethod::information: return methodByte <= 22;
    case ArcMethod::subdirectoryEnd:
    case ArcMethod::unknown:
    case ArcMethod::acorn: return false;
  }
  return false;
}

bool plausibleName(const std::array<std::uint8_t, kArcNameField>& field) {
  // An empty name needs its own test, since all_of over an empty range is true.
  if (field[0] == 0) return false;
  // Without a NUL the find gives the field's end, so the whole field is checked.
  const auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
  return std::all_of(field.begin(), nul, [](std::uint8_t byte) { return byte >= kLowestNameByte; });
}

}  // namespace

ArcRecognition recognizeArc(std::span<const std::uint8_t> first, std::uint64_t fileSize) {
  if (fileSize == 0) return {ArcVerdict::emptyFile, 0};
  first = first.first(std::min<std::size_t>({first.size(), kArcRecognitionBytes, fileSize}));
  const std::size_t searched = std::min(first.size(), kArcLeadMax + 1);
  const auto marker = std::find(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(searched), kArcMarker);
  if (marker == first.begin() + static_cast<std::ptrdiff_t>(searched)) return {ArcVerdict::noMarker, 0};
  const auto start = static_cast<std::size_t>(marker - first.begin());
  const std::span<const std::uint8_t> header = first.subspan(start);
  if (header.size() < kArcShortHeaderSize) return {ArcVerdict::firstMemberPastEnd, 0};
  if (!canStartArchive(header[1], start)) return {ArcVerdict::implausibleMethod, 0};
  ArcHeader parsed;
  if (parseArcHeader(header, parsed) != ArcHeaderRead::ok) return {ArcVerdict::firstMemberPastEnd, 0};
  // An end record returns here, before the name and size checks; canStartArchive has let it
  // through only at offset 0.
  if (parsed.method == ArcMethod::end) return {ArcVerdict::archive, start};
  if (!plausibleName(parsed.field)) return {ArcVerdict::implausibleName, 0};
  // Data ending exactly at the file's end passes: start 3, a 29-byte header and 100 data bytes
  // need a fileSize of at least 132.
  if (start + parsed.size + std::uint64_t{parsed.compressedSize} > fileSize)
    return {ArcVerdict::firstMemberPastEnd, 0};
  return {ArcVerdict::archive, start};
}

}  // namespace zobrix::codec
