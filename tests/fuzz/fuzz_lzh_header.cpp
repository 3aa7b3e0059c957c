// Arbitrary bytes as a file that may be an LZH archive: recognition at
// offset 0 and the self-extractor search, each given first the bytes it
// asks for and then every byte (the answers must agree), then the header
// walk from where the archive starts, every header checked against the
// rules it must keep and read from a copy of exactly the bytes it was
// given, so that a read past them is caught. Every step of the walk
// advances.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "codec/lzh_header.h"
#include "codec/lzh_path.h"
#include "codec/lzh_recognition.h"
#include "codec/lzh_time.h"

namespace {

using namespace zobrix::codec;

void check(bool rule) {
  if (!rule) std::abort();
}

// Asks as a reader would: the first `first` bytes, then as many as it wants.
template <typename Recognize>
LzhRecognition asked(std::span<const std::uint8_t> file, std::size_t first, Recognize recognize) {
  std::size_t given = std::min(first, file.size());
  for (;;) {
    const std::vector<std::uint8_t> copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(given));
    const LzhRecognition got = recognize(std::span<const std::uint8_t>(copy), file.size());
    if (got.verdict != LzhVerdict::moreBytes) return got;
    check(got.needed > given && got.needed <= file.size());
    given = got.needed;
  }
}

void checkHeader(const LzhHeader& header, std::size_t given) {
  check(header.level <= 3 && lzhMethodShape(header.method));
  check(header.size >= kLzhCommonSize && header.size <= given && header.size <= kLzhHeaderMax);
  check(header.next() > 0);
  check(header.kind != LzhKind::symlink || header.methodText() == "-lhd-");
  const LzhPath path = lzhPath(header);
  check(path.joined.find('\0') == std::string::npos);
  for (const std::string& component : path.components)
    check(!component.empty() && component != "." && component != ".." && component.find('/') == std::string::npos);
  check(header.kind == LzhKind::symlink || path.linkTarget.empty());
  const LzhTime time = lzhTime(header);
  (void)shownLzhTime(time);
  (void)lzhFileTime(time);
  (void)lzhOsName(header.os);
  (void)lzhOsId(header.os);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  LzhRecognition found = asked(file, kLzhRecognitionBytes, recognizeLzh);
  check(recognizeLzh(file, size).verdict == found.verdict);
  if (found.verdict == LzhVerdict::noArchive) {
    found = asked(file, kLzhSearchBytes, findSelfExtractingLzh);
    const LzhRecognition whole = findSelfExtractingLzh(file, size);
    check(whole.verdict == found.verdict && whole.start == found.start);
    if (found.verdict == LzhVerdict::archive) check(found.start <= kLzhSearchLimit);
  }
  if (found.verdict != LzhVerdict::archive) return 0;
  std::uint64_t at = found.start;
  while (at < size) {
    // A window of the rest, grown as the header asks, as a reader holds it.
    std::size_t given = std::min<std::size_t>(size - static_cast<std::size_t>(at), kLzhRecognitionBytes);
    LzhHeader header;
    LzhHeaderRead read;
    for (;;) {
      const std::vector<std::uint8_t> window(file.begin() + static_cast<std::ptrdiff_t>(at),
                                             file.begin() + static_cast<std::ptrdiff_t>(at + given));
      read = parseLzhHeader(window, header);
      if (read != LzhHeaderRead::truncated || at + header.size > size) break;
      check(header.size > given);
      given = header.size;
    }
    if (read != LzhHeaderRead::ok) break;
    checkHeader(header, given);
    check(header.compressedSize < kLzhSizeLimit);
    at += header.next();
  }
  return 0;
}
