/*
 * Walks an archive header by header, cutting out each member's fields and data, and builds single
 * level-0 members. Each level's branch has to work out where the data starts and how long it is,
 * because the next header is looked for at the sum of the two. A header it cannot follow throws
 * instead of ending the walk quietly.
 */
#include "support/lzh_member_data.h"

#include <algorithm>
#include <stdexcept>

namespace zobrix::testing {
namespace {

constexpr std::size_t kLevelAt = 20;
constexpr std::size_t kLevel01NameAt = 22;
constexpr std::size_t kLevel2BaseSize = 26;
constexpr std::uint8_t kNameExtension = 0x01;

// Low byte first: 34 12 reads as 0x1234. There is no bounds check, so callers must know that both
// bytes exist.
std::uint32_t le16(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t le32(const Bytes& bytes, std::size_t at) { return le16(bytes, at) | le16(bytes, at + 2) << 16; }

bool isMethodText(const Bytes& bytes, std::size_t at) {
  if (at + 7 > bytes.size() || bytes[at + 2] != '-' || bytes[at + 6] != '-') return false;
  const std::string family(bytes.begin() + static_cast<std::ptrdiff_t>(at + 3),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 5));
  // The character after the family is free, so -lh5- and -lhx- both pass; only an 's' after "pm"
  // is refused.
  return (family == "lh" || family == "lz" || family == "pm") && !(family == "pm" && bytes[at + 5] == 's');
}

// Levels 0 and 1: the H bytes from offset 2 sum to the checksum byte.
bool checksumAgrees(const Bytes& bytes, std::size_t at) {
  const std::size_t size = bytes[at];
  if (at + 2 + size > bytes.size()) return false;
  unsigned sum = 0;
  for (std::size_t n = 0; n < size; ++n) sum += bytes[at + 2 + n];
  // Only the low 8 bits count: a sum of 0x1234 agrees with a checksum byte of 0x34.
  return (sum & 0xFF) == bytes[at + 1];
}

bool looksLikeHeader(const Bytes& bytes, std::size_t at) {
  if (!isMethodText(bytes, at) || at + kLevel01NameAt > bytes.size()) return false;
  const std::uint8_t level = bytes[at + kLevelAt];
  // A level-2 header starts with a 16-bit size, leaving no checksum byte at offset 1 to test, so
  // the method text and level must suffice.
  return level == 2 || (level <= 1 && checksumAgrees(bytes, at));
}

std::size_t firstHeader(const Bytes& bytes) {
  if (looksLikeHeader(bytes, 0)) return 0;
  for (std::size_t at = 1; at + kLevel01NameAt <= bytes.size(); ++at)
    if (looksLikeHeader(bytes, at)) return at;
  // With no header found, the size itself is returned, which keeps the caller's loop from
  // starting.
  return bytes.size();
}

}  // namespace

std::vector<LzhMemberData> lzhMembers(const Bytes& archive) {
  std::vector<LzhMemberData> members;
  std::size_t at = firstHeader(archive);
  // Requiring 22 bytes keeps the fixed fields, read up to offset 21, inside the archive.
  while (at + kLevel01NameAt <= archive.size() && archive[at] != 0) {
    if (!isMethodText(archive, at)) throw std::runtime_error("no header at " + std::to_string(at));
    LzhMemberData member;
    member.headerAt = at;
    member.method.assign(archive.begin() + static_cast<std::ptrdiff_t>(at + 2),
                         archive.begin() + static_cast<std::ptrdiff_t>(at + 7));
    member.level = archive[at + kLevelAt];
    member.originalSize = le32(archive, at + 11);
    std::size_t dataSize = le32(archive, at + 7);
    std::size_t dataAt = 0;
    auto nameFrom = [&](std::size_t from, std::size_t size) {
      member.name.assign(archive.begin() + static_cast<std::ptrdiff_t>(from),
                         archive.begin() + static_cast<std::ptrdiff_t>(from + size));
    };
    if (member.level <= 1) {
      const std::size_t size = archive[at];
      const std::size_t nameSize = archive[at + 21];
      nameFrom(at + kLevel01NameAt, nameSize);
      member.crc = static_cast<std::uint16_t>(le16(archive, at + kLevel01NameAt + nameSize));
      dataAt = at + 2 + size;
      // The last two of the H bytes lie at `at + size` and hold the first extended header's size;
      // 0 there means none follow.
      if (member.level == 1) {
        // The extended headers, each ending in the next one's size.
        for (std::size_t next = le16(archive, at + size); next != 0; next = le16(archive, dataAt - 2)) {
          if (next < 3 || dataAt + next > archive.size()) throw std::runtime_error("an extended header past the end");
          dataAt += next;
          // A level-1 size of 100 with extended headers of 5 and 20 bytes leaves 75 bytes of data.
          dataSize -= next;
        }
      }
    } else if (member.level == 2) {
      member.crc = static_cast<std::uint16_t>(le16(archive, at + 21));
      dataAt = at + le16(archive, at);
      // The base's last two bytes, at offset 24, size the first extended header. Each size covers
      // a type byte, the content and the next size, so after the step `ext - 2` is the field that
      // ends the header just passed.
      for (std::size_t ext = at + kLevel2BaseSize, size = le16(archive, at + 24); size != 0;
           ext += size, size = le16(archive, ext - 2)) {
        if (size < 3 || ext + size > archive.size()) throw std::runtime_error("an extended header past the end");
        // Dropping the type byte and the trailing size leaves the name: a size of 12 gives 9
        // characters.
        if (archive[ext] == kNameExtension) nameFrom(ext + 1, size - 3);
      }
    } else {
      throw std::runtime_error("header level " + std::to_string(member.level) + " at " + std::to_string(at));
    }
    const std::size_t dataEnd = std::min(archive.size(), dataAt + dataSize);
    // When the data would start past the end of the archive, both bounds become the archive's size
    // and the data is empty.
    member.data.assign(archive.begin() + static_cast<std::ptrdiff_t>(std::min(dataAt, dataEnd)),
                       archive.begin() + static_cast<std::ptrdiff_t>(dataEnd));
    members.push_back(std::move(member));
    // Uses the stated size, not the cut one, so a truncated member puts `at` past the end and
    // stops the loop.
    at = dataAt + dataSize;
  }
  return members;
}

Bytes lzhLevel0Member(std::string_view name, std::string_view method, const Bytes& data, std::uint32_t originalSize,
                      std::uint16_t crc) {
  // H is 22 plus the name's length, so a 200-byte name gives 222, which still fits the single size
  // byte.
  if (method.size() != 5 || name.size() > 200) throw std::invalid_argument("a method of 5 bytes, a short name");
  auto le = [](Bytes& out, std::uint32_t value, int bytes) {
    for (int n = 0; n < bytes; ++n) out.push_back(static_cast<std::uint8_t>(value >> (8 * n)));
  };
  Bytes header = {0, 0};
  header.insert(header.end(), method.begin(), method.end());
  le(header, static_cast<std::uint32_t>(data.size()), 4);
  le(header, originalSize, 4);
  le(header, 0x14210000, 4);  // 1990-01-01 00:00:00, DOS time low, date high
  header.push_back(0x20);     // archive attribute
  header.push_back(0);        // level 0
  header.push_back(static_cast<std::uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  le(header, crc, 2);
  // The two placeholders are filled before the data is appended, because neither the size nor the
  // checksum covers it: a 5-byte name gives H = 27.
  header[0] = static_cast<std::uint8_t>(header.size() - 2);
  unsigned sum = 0;
  for (std::size_t n = 2; n < header.size(); ++n) sum += header[n];
  header[1] = static_cast<std::uint8_t>(sum);
  header.insert(header.end(), data.begin(), data.end());
  return header;
}

}  // namespace zobrix::testing
