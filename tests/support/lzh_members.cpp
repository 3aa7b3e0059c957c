/*
 * Finds the first header, then steps from member to member by the sizes alone, for header levels 0
 * to 3. Each level's case sets the data's start and, at level 1, reduces the compressed size;
 * their sum is the next header's place. A header that fails the test ends the list without an
 * exception, keeping the members already found. The writers below produce level-0 members that
 * this walk can read back.
 */
#include "support/lzh_members.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace zobrix::testing {

namespace {

constexpr std::size_t kCommonBytes = 22;       // the fields every level shares, through byte 21
constexpr std::size_t kSelfExtractorScan = 256 * 1024;

// Goes from the highest byte down, so 34 12 at width 2 becomes 0x12, then 0x1234. The caller must
// ensure that `width` bytes exist at `at`.
std::uint32_t le(const Bytes& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int n = width - 1; n >= 0; --n) value = value << 8 | bytes[at + static_cast<std::size_t>(n)];
  return value;
}

bool looksLikeHeader(const Bytes& bytes, std::size_t at) {
  if (at + kCommonBytes > bytes.size()) return false;
  if (bytes[at + 2] != '-' || bytes[at + 6] != '-' || bytes[at + 20] > 3) return false;
  const std::string method(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 7));
  if (method == "-pms-") return false;
  // Levels 2 and 3 have no checksum byte at offset 1, so they pass on the method's dashes and the
  // level alone.
  if (bytes[at + 20] >= 2) return true;
  const std::size_t size = bytes[at];
  if (at + 2 + size > bytes.size()) return false;
  unsigned sum = 0;
  for (std::size_t n = 0; n < size; ++n) sum += bytes[at + 2 + n];
  return (sum & 0xFF) == bytes[at + 1];
}

std::size_t firstHeader(const Bytes& bytes) {
  // Limits where a header may start, not where it may end; the test checks its own reads against
  // the whole file.
  const std::size_t last = std::min(bytes.size(), kSelfExtractorScan);
  for (std::size_t at = 0; at < last; ++at) {
    if (looksLikeHeader(bytes, at)) return at;
  }
  return bytes.size();
}

}  // namespace

std::vector<LzhMember> lzhMembers(const Bytes& bytes) {
  std::vector<LzhMember> members;
  std::size_t at = firstHeader(bytes);
  // The same test used for the scan is applied to each header, so the switch below sees only
  // levels 0 to 3.
  while (at < bytes.size() && bytes[at] != 0 && looksLikeHeader(bytes, at)) {
    LzhMember member;
    member.headerAt = at;
    member.method.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 7));
    member.level = bytes[at + 20];
    std::uint64_t compressed = le(bytes, at + 7, 4);
    member.originalSize = le(bytes, at + 11, 4);
    std::size_t dataAt = 0;
    switch (member.level) {
      case 0:
      case 1: {
        const std::size_t size = bytes[at];
        const std::size_t name = bytes[at + 21];
        member.name.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 22),
                           bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 22 + name, bytes.size())));
        member.crc = static_cast<std::uint16_t>(le(bytes, at + 22 + name, 2));
        dataAt = at + 2 + size;
        if (member.level == 1) {
          // The OS byte follows the name and the 2-byte CRC: 22 + name + 2.
          member.os = bytes[at + 24 + name];
          // The extended headers, which the level-1 compressed size counts.
          std::size_t next = le(bytes, at + size, 2);
          // Stops at a size of 0 or at an extended header that would pass the end. Each one moves
          // the data's start forward and shrinks the data equally, so the member's end stays put.
          while (next != 0 && dataAt + next <= bytes.size()) {
            compressed -= next;
            dataAt += next;
            next = le(bytes, dataAt - 2, 2);
          }
        }
        break;
      }
      case 2:
        member.crc = static_cast<std::uint16_t>(le(bytes, at + 21, 2));
        member.os = bytes[at + 23];
        // With OS byte 'K' the data starts two bytes after the stated header size: a size of 50
        // puts it at `at + 52`.
        dataAt = at + le(bytes, at, 2) + (member.os == 'K' ? 2 : 0);
        break;
      default:
        member.crc = static_cast<std::uint16_t>(le(bytes, at + 21, 2));
        member.os = bytes[at + 23];
        // Level 3 states its whole header size in 32 bits at offset 24, not in the first two
        // bytes.
        dataAt = at + le(bytes, at + 24, 4);
        break;
    }
    // A start beyond the file would make an invalid range for the copy below, so this member is
    // dropped and the walk ends.
    if (dataAt > bytes.size()) break;
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(dataAt + compressed, bytes.size()));
    member.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(dataAt), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    members.push_back(std::move(member));
    // Advances by the full stated size; after a member cut short this lies past the end and the
    // loop finishes.
    at = dataAt + compressed;
  }
  return members;
}

Bytes lzhLevel0Member(const std::string& method, const std::string& name, const Bytes& data,
                      std::uint32_t originalSize, std::uint16_t crc) {
  if (method.size() != 5 || name.size() > 200) throw std::invalid_argument("no such level-0 header");
  Bytes header{0, 0};
  header.insert(header.end(), method.begin(), method.end());
  const auto put32 = [&](std::uint32_t value) {
    for (int n = 0; n < 4; ++n) header.push_back(static_cast<std::uint8_t>(value >> (8 * n)));
  };
  put32(static_cast<std::uint32_t>(data.size()));
  put32(originalSize);
  put32(0x2A5C6000);  // 2001-02-28 12:00:00, DOS time in the low word
  header.push_back(0x20);
  header.push_back(0);
  header.push_back(static_cast<std::uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  header.push_back(static_cast<std::uint8_t>(crc));
  header.push_back(static_cast<std::uint8_t>(crc >> 8));
  // Excludes the size and checksum bytes themselves, giving 22 plus the name's length; the
  // 200-byte limit keeps that within one byte.
  header[0] = static_cast<std::uint8_t>(header.size() - 2);
  unsigned sum = 0;
  for (std::size_t n = 2; n < header.size(); ++n) sum += header[n];
  header[1] = static_cast<std::uint8_t>(sum);
  header.insert(header.end(), data.begin(), data.end());
  return header;
}

Bytes lzhArchive(std::initializer_list<Bytes> members) {
  Bytes archive = concat(members);
  // A 0 where the next header would start is what ends the walk in lzhMembers.
  archive.push_back(0);
  return archive;
}

}  // namespace zobrix::testing
