#include "support/lzh_writer.h"

#include <stdexcept>

#include "support/arc_writer.h"

namespace zobrix::testing {
namespace {

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void put(Bytes& out, std::size_t at, const Bytes& value) {
  for (std::size_t i = 0; i < value.size(); ++i) out[at + i] = value[i];
}

// The chain of extended headers, the common one first when asked for;
// `crcAt` is where its CRC goes, from the chain's start. Each size field
// announces the next header and is `width` bytes; the first size is returned.
Bytes chainBytes(const LzhMemberSpec& spec, std::size_t width, uint32_t& firstSize,
                 std::optional<std::size_t>& crcAt) {
  std::vector<LzhExtended> all;
  if (spec.headerCrc || spec.headerCrcValue) all.push_back({0x00, {0, 0}});
  all.insert(all.end(), spec.extended.begin(), spec.extended.end());
  Bytes chain;
  firstSize = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::size_t size = 1 + all[i].data.size() + width;
    if (i == 0) firstSize = static_cast<uint32_t>(size);
    if (all[i].type == 0x00 && i == 0 && (spec.headerCrc || spec.headerCrcValue)) crcAt = chain.size() + 1;
    chain.push_back(all[i].type);
    append(chain, all[i].data);
    const std::size_t next = i + 1 < all.size() ? 1 + all[i + 1].data.size() + width : 0;
    append(chain, width == 2 ? le16(static_cast<uint32_t>(next)) : le32(static_cast<uint32_t>(next)));
  }
  return chain;
}

// Bytes 2-20 of every level: method, sizes, time, attribute, level.
Bytes commonBytes(const LzhMemberSpec& spec, uint32_t compressed) {
  if (spec.method.size() != 5) throw std::invalid_argument("a method is 5 bytes");
  Bytes out = spec.method;
  append(out, le32(compressed));
  append(out, le32(spec.originalSize));
  append(out, le32(spec.time));
  out.push_back(spec.attribute);
  out.push_back(static_cast<uint8_t>(spec.level));
  return out;
}

uint8_t sumFrom2(const Bytes& header) {
  unsigned sum = 0;
  for (std::size_t i = 2; i < header.size(); ++i) sum += header[i];
  return static_cast<uint8_t>(sum);
}

Bytes smallHeader(const LzhMemberSpec& spec) {
  const bool level1 = spec.level == 1;
  uint32_t firstSize = 0;
  std::optional<std::size_t> crcAt;
  const Bytes chain = level1 ? chainBytes(spec, 2, firstSize, crcAt) : Bytes{};
  const std::size_t h = 22 + spec.name.size() + spec.area.size() + (level1 ? 3 : 0);
  const uint32_t compressed =
      spec.compressedSize.value_or(static_cast<uint32_t>(spec.data.size() + (level1 ? chain.size() : 0)));
  Bytes out{static_cast<uint8_t>(spec.sizeField.value_or(static_cast<uint32_t>(h))), 0};
  append(out, commonBytes(spec, compressed));
  out.push_back(static_cast<uint8_t>(spec.name.size()));
  append(out, spec.name);
  append(out, le16(spec.crc));
  if (level1) out.push_back(spec.os);
  append(out, spec.area);
  if (level1) append(out, le16(spec.firstExtendedSize.value_or(firstSize)));
  out[1] = spec.checksum.value_or(sumFrom2(out));
  const std::size_t base = out.size();
  append(out, chain);
  if (crcAt) {
    put(out, base + *crcAt, le16(spec.headerCrcValue.value_or(arcCrc(out))));
  }
  return out;
}

Bytes wideHeader(const LzhMemberSpec& spec) {
  const bool level3 = spec.level == 3;
  const std::size_t width = level3 ? 4 : 2;
  uint32_t firstSize = 0;
  std::optional<std::size_t> crcAt;
  const Bytes chain = chainBytes(spec, width, firstSize, crcAt);
  const std::size_t fixed = level3 ? 32 : 26;
  const std::size_t t = fixed + chain.size() + spec.padding.size();
  Bytes out = level3 ? le16(spec.sizeField.value_or(4)) : le16(spec.sizeField.value_or(static_cast<uint32_t>(t)));
  append(out, commonBytes(spec, spec.compressedSize.value_or(static_cast<uint32_t>(spec.data.size()))));
  append(out, le16(spec.crc));
  out.push_back(spec.os);
  if (level3) {
    append(out, le32(spec.level3Size.value_or(static_cast<uint32_t>(t))));
    append(out, le32(spec.firstExtendedSize.value_or(firstSize)));
  } else {
    append(out, le16(spec.firstExtendedSize.value_or(firstSize)));
  }
  append(out, chain);
  append(out, spec.padding);
  if (crcAt) put(out, fixed + *crcAt, le16(spec.headerCrcValue.value_or(arcCrc(out))));
  return out;
}

}  // namespace

Bytes le16(uint32_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

Bytes le32(uint32_t value) { return concat({le16(value & 0xFFFF), le16(value >> 16)}); }

Bytes le64(uint64_t value) {
  return concat({le32(static_cast<uint32_t>(value)), le32(static_cast<uint32_t>(value >> 32))});
}

uint32_t lzhDosTime(int year, int month, int day, int hour, int minute, int second) {
  return dosTime(hour, minute, second) | uint32_t{dosDate(year, month, day)} << 16;
}

Bytes lzhUnixArea(uint32_t mtime, uint16_t mode, uint16_t uid, uint16_t gid) {
  return concat({{'U', 0}, le32(mtime), le16(mode), le16(uid), le16(gid)});
}

LzhMemberSpec lzhMember(int level, std::string_view method, std::string_view name, const Bytes& file) {
  LzhMemberSpec spec;
  spec.level = level;
  spec.method = toBytes(method);
  if (level <= 1)
    spec.name = toBytes(name);
  else
    spec.extended.push_back({0x01, toBytes(name)});
  spec.data = file;
  spec.originalSize = static_cast<uint32_t>(file.size());
  spec.crc = arcCrc(file);
  return spec;
}

Bytes lzhHeaderBytes(const LzhMemberSpec& spec) {
  return spec.level == 0 || spec.level == 1 ? smallHeader(spec) : wideHeader(spec);
}

LzhWriter& LzhWriter::lead(const Bytes& bytes) { return raw(bytes); }

LzhWriter& LzhWriter::member(const LzhMemberSpec& spec) {
  append(image_, lzhHeaderBytes(spec));
  append(image_, spec.data);
  return *this;
}

LzhWriter& LzhWriter::end() { return raw({0x00}); }

LzhWriter& LzhWriter::raw(const Bytes& bytes) {
  append(image_, bytes);
  return *this;
}

}  // namespace zobrix::testing
