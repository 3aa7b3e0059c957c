#include "codec/lzh_recognition.h"

#include <algorithm>
#include <array>

namespace zobrix::codec {
namespace {

// Amiga LhASFX: a hunk file, "SFX!" at 44, the real archive's offset at 0x34.
constexpr std::array<std::uint8_t, 4> kHunkFile = {0x00, 0x00, 0x03, 0xF3};
constexpr std::array<std::uint8_t, 4> kAmigaSfx = {'S', 'F', 'X', '!'};
constexpr std::size_t kAmigaSfxAt = 44;
constexpr std::size_t kAmigaArchiveOffsetAt = 0x34;

// Whether the header at `at` reads whole and sound; with `dataInFile`, its
// data must also end inside the file.
LzhRecognition headerAt(std::span<const std::uint8_t> bytes, std::size_t at, std::uint64_t fileSize, bool dataInFile) {
  LzhHeader header;
  const LzhHeaderRead read = parseLzhHeader(bytes.subspan(at), header);
  if (read == LzhHeaderRead::truncated) {
    // The file may hold the rest of the header beyond the bytes given.
    if (at + std::uint64_t{header.size} <= fileSize) return {LzhVerdict::moreBytes, 0, at + header.size, read};
    return {LzhVerdict::noArchive, 0, 0, read};
  }
  if (read != LzhHeaderRead::ok) return {LzhVerdict::noArchive, 0, 0, read};
  if (dataInFile && at + header.next() > fileSize) return {LzhVerdict::noArchive, 0, 0, read};
  return {LzhVerdict::archive, at, 0, read};
}

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t at, std::span<const std::uint8_t> expected) {
  return bytes.size() >= at + expected.size() && std::equal(expected.begin(), expected.end(), bytes.begin() + at);
}

std::size_t bigEndianLong(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 | std::size_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

// "-lh?-", "-lz?-" or "-pm?-" at +2, but not PMsfx's own "-pms-".
bool candidateAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::uint8_t* m = bytes.data() + at + kLzhMethodAt;
  if (m[0] != '-' || m[4] != '-') return false;
  if (m[1] == 'l') return m[2] == 'h' || m[2] == 'z';
  return m[1] == 'p' && m[2] == 'm' && m[3] != 's';
}

}  // namespace

LzhRecognition recognizeLzh(std::span<const std::uint8_t> first, std::uint64_t fileSize) {
  if (fileSize == 0) return {LzhVerdict::emptyFile, 0, 0, LzhHeaderRead::endOfFile};
  first = first.first(static_cast<std::size_t>(std::min<std::uint64_t>(first.size(), fileSize)));
  return headerAt(first, 0, fileSize, false);
}

LzhRecognition findSelfExtractingLzh(std::span<const std::uint8_t> first, std::uint64_t fileSize) {
  if (fileSize == 0) return {LzhVerdict::emptyFile, 0, 0, LzhHeaderRead::endOfFile};
  first = first.first(static_cast<std::size_t>(std::min<std::uint64_t>(first.size(), fileSize)));
  if (startsWith(first, 0, kHunkFile) && startsWith(first, kAmigaSfxAt, kAmigaSfx) &&
      first.size() >= kAmigaArchiveOffsetAt + 4) {
    // Trusted only inside the range the search covers anyway.
    const std::size_t at = bigEndianLong(first, kAmigaArchiveOffsetAt);
    if (at <= kLzhSearchLimit && at < fileSize) {
      if (at >= first.size())
        return {LzhVerdict::moreBytes, 0,
                static_cast<std::size_t>(std::min<std::uint64_t>(at + kLzhRecognitionBytes, fileSize)),
                LzhHeaderRead::ok};
      const LzhRecognition pointed = headerAt(first, at, fileSize, true);
      if (pointed.verdict != LzhVerdict::noArchive) return pointed;
    }
  }
  // The last offset a candidate's method can be read at, and whether the
  // bytes given reach it.
  const std::uint64_t searched = std::min<std::uint64_t>(kLzhSearchLimit + 1, fileSize);
  for (std::size_t at = 0; at < searched; ++at) {
    if (at + kLzhMethodAt + kLzhMethodSize > first.size()) {
      if (first.size() < fileSize)
        return {LzhVerdict::moreBytes, 0, static_cast<std::size_t>(std::min<std::uint64_t>(kLzhSearchBytes, fileSize)),
                LzhHeaderRead::ok};
      break;
    }
    if (!candidateAt(first, at)) continue;
    const LzhRecognition found = headerAt(first, at, fileSize, true);
    if (found.verdict != LzhVerdict::noArchive) return found;
  }
  return {LzhVerdict::noArchive, 0, 0, LzhHeaderRead::ok};
}

}  // namespace zobrix::codec
