// Arbitrary bytes as the start of a file that may be an ARC archive:
// recognition from its first bytes and its size, then the header walk from
// where it says the archive starts, every header parsed and checked
// against the rules it must keep. Nothing may crash or read outside the
// input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "codec/arc_header.h"
#include "codec/arc_recognition.h"

namespace {

using namespace zobrix::codec;

void check(bool rule) {
  if (!rule) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const ArcRecognition recognized = recognizeArc(file.first(std::min(size, kArcRecognitionBytes)), size);
  check(recognizeArc(file, size).verdict == recognized.verdict);
  if (recognized.verdict != ArcVerdict::archive) return 0;
  check(recognized.start <= kArcLeadMax && data[recognized.start] == kArcMarker);
  std::size_t at = recognized.start;
  while (at < size) {
    ArcHeader header;
    const ArcHeaderRead read = parseArcHeader(file.subspan(at), header);
    if (read != ArcHeaderRead::ok) break;
    check(header.size == arcHeaderSize(header.method) && header.method == classifyArcMethod(header.methodByte));
    check(header.name.length <= kArcNameMax);
    for (std::size_t i = 0; i < header.name.length; ++i)
      check((static_cast<unsigned char>(header.name.text[i]) & 0x80) == 0 && header.field[i] != 0);
    if (header.size == kArcShortHeaderSize) break;
    at += header.size + header.compressedSize;
  }
  return 0;
}
