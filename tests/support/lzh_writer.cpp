/*
 * Turns member plans into LZH header bytes and joins them with their data into an archive image
 * held in memory. lzhHeaderBytes picks one of two layouts by level; where a level has extended
 * headers, their chain is built first, because size fields ahead of it depend on its length. A
 * value set in the plan replaces the computed one. Checksum and header CRC come last, once the
 * bytes they cover are in place. LzhWriter only appends, so its calls must follow the order of the
 * archive.
 */
#include "support/lzh_writer.h"

#include <stdexcept>

#include "support/arc_writer.h"

namespace zobrix::testing {
namespace {

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Overwrites in place and never grows `out`, which must already reach at + value.size().
void put(Bytes& out, std::size_t at, const Bytes& value) {
  for (std::size_t i = 0; i < value.size(); ++i) out[at + i] = value[i];
}

// The chain of extended headers, the common one first when asked for;
// `crcAt` is where its CRC goes, from the chain's start. Each size field
// announces the next header and is `width` bytes; the first size is returned.
Bytes chainBytes(const LzhMemberPlan& plan, std::size_t width, uint32_t& firstSize,
                 std::optional<std::size_t>& crcAt) {
  std::vector<LzhExtended> all;
  // The two zero bytes hold the CRC's place: callers compute the CRC with the slot at zero, then
  // fill it.
  if (plan.headerCrc || plan.headerCrcValue) all.push_back({0x00, {0, 0}});
  all.insert(all.end(), plan.extended.begin(), plan.extended.end());
  Bytes chain;
  firstSize = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Type, data and the size field behind them: a 5-byte name with 2-byte fields makes 8.
    const std::size_t size = 1 + all[i].data.size() + width;
    if (i == 0) firstSize = static_cast<uint32_t>(size);
    if (all[i].type == 0x00 && i == 0 && (plan.headerCrc || plan.headerCrcValue)) crcAt = chain.size() + 1;
    chain.push_back(all[i].type);
    append(chain, all[i].data);
    // The last header announces 0, which ends the chain. With no headers at all, firstSize stays 0
    // and says the same from the fixed part.
    const std::size_t next = i + 1 < all.size() ? 1 + all[i + 1].data.size() + width : 0;
    append(chain, width == 2 ? le16(static_cast<uint32_t>(next)) : le32(static_cast<uint32_t>(next)));
  }
  return chain;
}

// Bytes 2-20 of every level: method, sizes, time, attribute, level.
Bytes commonBytes(const LzhMemberPlan& plan, uint32_t compressed) {
  if (plan.method.size() != 5) throw std::invalid_argument("a method is 5 bytes");
  Bytes out = plan.method;
  append(out, le32(compressed));
  append(out, le32(plan.originalSize));
  append(out, le32(plan.time));
  out.push_back(plan.attribute);
  out.push_back(static_cast<uint8_t>(plan.level));
  return out;
}

// Leaves out the size and checksum bytes themselves; the sum is kept modulo 256.
uint8_t sumFrom2(const Bytes& header) {
  unsigned sum = 0;
  for (std::size_t i = 2; i < header.size(); ++i) sum += header[i];
  return static_cast<uint8_t>(sum);
}

Bytes smallHeader(const LzhMemberPlan& plan) {
  const bool level1 = plan.level == 1;
  uint32_t firstSize = 0;
  std::optional<std::size_t> crcAt;
  const Bytes chain = level1 ? chainBytes(plan, 2, firstSize, crcAt) : Bytes{};
  // Counts what follows the first two bytes: a 10-byte name at level 0 without an area gives 32,
  // for a header of 34 bytes. Only the low 8 bits are written.
  const std::size_t h = 22 + plan.name.size() + plan.area.size() + (level1 ? 3 : 0);
  const uint32_t compressed =
      plan.compressedSize.value_or(static_cast<uint32_t>(plan.data.size() + (level1 ? chain.size() : 0)));
  Bytes out{static_cast<uint8_t>(plan.sizeField.value_or(static_cast<uint32_t>(h))), 0};
  append(out, commonBytes(plan, compressed));
  out.push_back(static_cast<uint8_t>(plan.name.size()));
  append(out, plan.name);
  append(out, le16(plan.crc));
  if (level1) out.push_back(plan.os);
  append(out, plan.area);
  if (level1) append(out, le16(plan.firstExtendedSize.value_or(firstSize)));
  // Taken before the chain is appended, so the chain stays outside the checksum and filling in the
  // header CRC later cannot spoil it.
  out[1] = plan.checksum.value_or(sumFrom2(out));
  const std::size_t base = out.size();
  append(out, chain);
  if (crcAt) {
    // The CRC runs over the complete header, checksum included, while its own slot is still zero.
    put(out, base + *crcAt, le16(plan.headerCrcValue.value_or(arcCrc(out))));
  }
  return out;
}

Bytes wideHeader(const LzhMemberPlan& plan) {
  const bool level3 = plan.level == 3;
  const std::size_t width = level3 ? 4 : 2;
  uint32_t firstSize = 0;
  std::optional<std::size_t> crcAt;
  const Bytes chain = chainBytes(plan, width, firstSize, crcAt);
  const std::size_t fixed = level3 ? 32 : 26;
  // Unlike the level 0/1 size, T counts the whole header with its own size field: at level 2 an
  // 8-byte chain gives 34.
  const std::size_t t = fixed + chain.size() + plan.padding.size();
  Bytes out = level3 ? le16(plan.sizeField.value_or(4)) : le16(plan.sizeField.value_or(static_cast<uint32_t>(t)));
  append(out, commonBytes(plan, plan.compressedSize.value_or(static_cast<uint32_t>(plan.data.size()))));
  append(out, le16(plan.crc));
  out.push_back(plan.os);
  if (level3) {
    append(out, le32(plan.level3Size.value_or(static_cast<uint32_t>(t))));
    append(out, le32(plan.firstExtendedSize.value_or(firstSize)));
  } else {
    append(out, le16(plan.firstExtendedSize.value_or(firstSize)));
  }
  append(out, chain);
  append(out, plan.padding);
  // Must follow the padding, which the CRC covers too.
  if (crcAt) put(out, fixed + *crcAt, le16(plan.headerCrcValue.value_or(arcCrc(out))));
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

LzhMemberPlan lzhMember(int level, std::string_view method, std::string_view name, const Bytes& file) {
  LzhMemberPlan plan;
  plan.level = level;
  plan.method = toBytes(method);
  if (level <= 1)
    plan.name = toBytes(name);
  else
    plan.extended.push_back({0x01, toBytes(name)});
  plan.data = file;
  plan.originalSize = static_cast<uint32_t>(file.size());
  plan.crc = arcCrc(file);
  return plan;
}

Bytes lzhHeaderBytes(const LzhMemberPlan& plan) {
  // Values other than 0, 1 and 3 get the level-2 layout with the level byte as given, so a test
  // can write an unknown level.
  return plan.level == 0 || plan.level == 1 ? smallHeader(plan) : wideHeader(plan);
}

Bytes lzhLevel0Member(const std::string& method, const std::string& name, const Bytes& data,
                      std::uint32_t originalSize, std::uint16_t crc) {
  // The size byte holds 22 + n, so 200 gives 222 and still fits.
  if (name.size() > 200) throw std::invalid_argument("no such level-0 header");
  LzhMemberPlan plan;
  plan.method = toBytes(method);
  plan.name = toBytes(name);
  plan.data = data;
  plan.originalSize = originalSize;
  plan.crc = crc;
  plan.time = lzhDosTime(2001, 2, 28, 12, 0, 0);
  return LzhWriter().member(plan).build();
}

Bytes lzhArchive(std::initializer_list<Bytes> members) { return LzhWriter().raw(concat(members)).end().build(); }

LzhWriter& LzhWriter::lead(const Bytes& bytes) { return raw(bytes); }

LzhWriter& LzhWriter::member(const LzhMemberPlan& plan) {
  append(image_, lzhHeaderBytes(plan));
  // The data goes in whole even when the plan states another compressed size; only the field
  // changes.
  append(image_, plan.data);
  return *this;
}

LzhWriter& LzhWriter::end() { return raw({0x00}); }

LzhWriter& LzhWriter::raw(const Bytes& bytes) {
  append(image_, bytes);
  return *this;
}

}  // namespace zobrix::testing
