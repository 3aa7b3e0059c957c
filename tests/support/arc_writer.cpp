/*
 * Serialises ARC headers and appends them with their data to one growing image, in the order of
 * the calls. Members pass through memberField, which derives sizes and CRC, then through header,
 * which writes whatever it is given; raw does the appending. Nothing checks that the image is a
 * valid archive, so tests can build broken ones.
 */
#include "support/arc_writer.h"

#include <stdexcept>

namespace zobrix::testing {
namespace {

constexpr std::size_t kNameField = 13;

// Low byte first: 0x1234 becomes 34 12. putLong keeps that order across its two words.
void putWord(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void putLong(Bytes& out, uint32_t value) {
  putWord(out, value & 0xFFFF);
  putWord(out, value >> 16);
}

}  // namespace

Bytes arcNameField(std::string_view name, const Bytes& junk) {
  if (name.size() > kNameField) throw std::invalid_argument("name longer than 13 bytes");
  Bytes field = toBytes(name);
  // A name of exactly 13 bytes leaves no room for the NUL. Junk that doesn't fit is dropped.
  if (field.size() < kNameField) field.push_back(0);
  for (uint8_t byte : junk)
    if (field.size() < kNameField) field.push_back(byte);
  field.resize(kNameField, 0);
  return field;
}

// Seven bits of year since 1980, four of month, five of day: 1988-05-18 is 8 << 9 | 5 << 5 | 18 =
// 0x10B2. Ranges aren't checked, and an oversized day would spill into the month.
uint16_t dosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Seconds are stored halved, so an odd one is lost: 15:07:26 gives 0x78ED, with 13 in the low five
// bits.
uint16_t dosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

Bytes arcHeaderBytes(const ArcHeaderFields& fields) {
  Bytes out{kArcMark, fields.method};
  // Returns before the name field's length is checked, so these two methods accept any field.
  if (fields.method == 0 || fields.method == 31) return out;
  if (fields.nameField.size() != kNameField) throw std::invalid_argument("a name field is 13 bytes");
  out.insert(out.end(), fields.nameField.begin(), fields.nameField.end());
  putLong(out, fields.compressedSize);
  putWord(out, fields.date);
  putWord(out, fields.time);
  putWord(out, fields.crc);
  // The fields so far make 2 + 13 + 4 + 2 + 2 + 2 = 25 bytes; the original size brings them to 29.
  if (fields.method != 1) putLong(out, fields.originalSize);
  return out;
}

// Starts from 0 with no final inversion, so an empty file has CRC 0 and the single byte 01 gives
// 0xC0C1.
uint16_t arcCrc(const Bytes& bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

ArcWriter& ArcWriter::lead(const Bytes& bytes) { return raw(bytes); }

ArcWriter& ArcWriter::member(std::string_view name, uint8_t method, const Bytes& data, const Bytes& file) {
  return memberField(arcNameField(name), method, data, file);
}

// Date and time keep the defaults of ArcHeaderFields, so equal calls give equal bytes.
ArcWriter& ArcWriter::memberField(const Bytes& nameField, uint8_t method, const Bytes& data, const Bytes& file) {
  ArcHeaderFields fields;
  fields.method = method;
  fields.nameField = nameField;
  fields.compressedSize = static_cast<uint32_t>(data.size());
  fields.crc = arcCrc(file);
  fields.originalSize = static_cast<uint32_t>(file.size());
  return header(fields, data);
}

ArcWriter& ArcWriter::header(const ArcHeaderFields& fields, const Bytes& data) {
  raw(arcHeaderBytes(fields));
  return raw(data);
}

ArcWriter& ArcWriter::end() { return raw({kArcMark, 0x00}); }

ArcWriter& ArcWriter::raw(const Bytes& bytes) {
  image_.insert(image_.end(), bytes.begin(), bytes.end());
  return *this;
}

}  // namespace zobrix::testing
