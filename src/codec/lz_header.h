// The header shared by crunched (0x76 0xFE) and CrLZH (0x76 0xFD) members,
// read after its two marks: the name field up to its zero byte, then four
// info bytes (reference revision, significant revision, error-detection
// type, spare). The significant revision names the generation (0x1X the
// first, 0x2X the second); any other value makes the member no compressed
// member at all, to be handled as stored. An error-detection type of 0
// means a checksum follows the data.
//
// Only the first kNameFieldKept bytes of the name field are kept; the rest
// are still read, up to the zero byte, so a huge field costs no memory. A
// field longer than that may still give its whole name: the name ends
// before the comment and any stamp.
//
// LzHeaderParser takes the bytes one at a time and says what each was, for
// a caller that shows the name as it is read; readLzHeader drives it from
// a Source, with an optional call for each name byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/codec.h"
#include "codec/magic.h"
#include "codec/name_field.h"

namespace zobrix::codec {

constexpr std::size_t kNameFieldKept = kNameBytesKept;
constexpr std::size_t kInfoBytes = 4;

struct LzHeader {
  Family family = Family::crunched;              // crunched or crlzh, as the marks said
  std::array<std::uint8_t, kNameFieldKept> kept{};  // the field's first bytes, as stored
  std::size_t keptLength = 0;                    // how many of `kept` are filled
  std::size_t fieldLength = 0;                   // bytes of the whole field, its zero byte not counted
  std::uint8_t referenceRevision = 0;            // the encoder's version
  std::uint8_t significantRevision = 0;          // the format generation
  std::uint8_t errorDetection = 0;               // 0: a checksum follows the data
  std::uint8_t spare = 0;

  std::span<const std::uint8_t> nameBytes() const { return {kept.data(), keptLength}; }
  NameField nameField() const { return parseNameField(nameBytes()); }
  // Whether the kept bytes hold the whole name: they do unless the field
  // runs on past them and one more byte would still change the name.
  bool nameKnownWhole() const;
  // crunched1/crunched2 or crlzh1/crlzh2; stored for any other revision.
  Method method() const;
  bool checksumPresent() const { return errorDetection == 0; }
};

class LzHeaderParser {
 public:
  enum class Step : std::uint8_t {
    nameByte,  // the byte was part of the name field
    nameEnd,   // it was the field's zero byte
    infoByte,  // it was one of the first three info bytes
    complete,  // it was the last info byte: the header is whole
  };

  explicit LzHeaderParser(Family family) { header_.family = family; }

  // Takes the header's next byte; not to be called once complete.
  Step feed(std::uint8_t byte);
  bool complete() const { return infoTaken_ == kInfoBytes; }
  const LzHeader& header() const { return header_; }

 private:
  LzHeader header_;
  bool inInfo_ = false;       // the name field's zero byte has come
  std::size_t infoTaken_ = 0;  // info bytes taken
};

enum class HeaderRead : std::uint8_t { complete, endsEarly };

// Reads the header from the byte after the marks; onNameByte(byte) sees
// each byte of the name field, as stored, when it is read.
template <Source In, class OnNameByte>
HeaderRead readLzHeader(Family family, In& source, LzHeader& header, OnNameByte&& onNameByte) {
  LzHeaderParser parser(family);
  std::uint8_t byte = 0;
  while (!parser.complete()) {
    if (!source.nextByte(byte)) {
      header = parser.header();
      return HeaderRead::endsEarly;
    }
    if (parser.feed(byte) == LzHeaderParser::Step::nameByte) onNameByte(byte);
  }
  header = parser.header();
  return HeaderRead::complete;
}

template <Source In>
HeaderRead readLzHeader(Family family, In& source, LzHeader& header) {
  return readLzHeader(family, source, header, [](std::uint8_t) {});
}

}  // namespace zobrix::codec
