/*
 * Fills an LzHeader one byte at a time, then judges from its fields which method applies and
 * whether the kept bytes settle the name.
 */
#include "codec/lz_header.h"

#include <algorithm>

namespace zobrix::codec {
namespace {

constexpr std::uint8_t kGenerationMask = 0xF0;
constexpr std::uint8_t kFirstGeneration = 0x10;
constexpr std::uint8_t kSecondGeneration = 0x20;

}  // namespace

Method LzHeader::method() const {
  std::uint8_t generation = significantRevision & kGenerationMask;
  bool crunched = family == Family::crunched;
  if (family != Family::crunched && family != Family::crlzh) return Method::stored;
  if (generation == kFirstGeneration) return crunched ? Method::crunched1 : Method::crlzh1;
  if (generation == kSecondGeneration) return crunched ? Method::crunched2 : Method::crlzh2;
  return Method::stored;
}

bool LzHeader::nameKnownWhole() const {
  if (fieldLength <= keptLength) return true;
  std::array<std::uint8_t, kNameFieldKept + 1> longer{};
  std::copy(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(keptLength), longer.begin());
  // The probe byte ends no name by itself: after "AB" it gives "ABX", so the name was still open;
  // after "A.TXT" it changes nothing.
  longer[keptLength] = 'X';
  return parseNameField({longer.data(), keptLength + 1}).name == nameField().name;
}

LzHeaderParser::Step LzHeaderParser::feed(std::uint8_t byte) {
  if (!inInfo_) {
    if (byte == 0) {
      inInfo_ = true;
      return Step::nameEnd;
    }
    // Once `kept` is full, further bytes only raise fieldLength, and nameKnownWhole relies on that
    // difference.
    if (header_.keptLength < header_.kept.size()) header_.kept[header_.keptLength++] = byte;
    ++header_.fieldLength;
    return Step::nameByte;
  }
  // The fourth byte brings the count to 4, so complete() turns true together with Step::complete;
  // a fifth would make it false again.
  switch (infoTaken_++) {
    case 0: header_.referenceRevision = byte; break;
    case 1: header_.significantRevision = byte; break;
    case 2: header_.errorDetection = byte; break;
    default: header_.spare = byte; return Step::complete;
  }
  return Step::infoByte;
}

}  // namespace zobrix::codec
