// What a member's first bytes say it holds, read in one go: the method its
// marks and header name, and the stored name that comes with them. A
// member without the marks of a compressed member, or whose crunched or
// CrLZH header names no known generation, is stored. The walk reads the
// same headers a field at a time (squeezed_header.h, lz_header.h), since it
// shows the name as it comes; this is for a caller that needs the whole
// header before it acts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "codec/codec.h"
#include "codec/lz_header.h"
#include "codec/magic.h"
#include "codec/name_field.h"
#include "codec/squeezed_header.h"

namespace zobrix::codec {

struct MemberHeader {
  Method method = Method::stored;
  std::string name;     // the stored name, bit 7 cleared; empty for stored members
  std::string comment;  // the bracketed text after the name, trimmed
  bool complete = true;      // false: the member ends inside its header
  bool nameTooLong = false;  // the stored name runs past kNameBytesKept, so it is not known whole
  std::uint16_t squeezedChecksum = 0;  // squeezed: the sum of the decoded bytes the header gives
  bool checksumPresent = true;         // crunched and CrLZH: a checksum follows the data
};

// Reads the header at the member's start, leaving the source just after it
// (on the node count of a squeezed member, the first code of the others).
// A member that is stored leaves the source wherever its first bytes took it.
template <Source In>
MemberHeader readMemberHeader(In& source) {
  MemberHeader header;
  std::uint8_t mark[2];
  if (!source.nextByte(mark[0]) || !source.nextByte(mark[1])) return header;
  const Family family = identify(mark[0], mark[1]);
  switch (family) {
    case Family::stored: break;
    case Family::squeezed: {
      header.method = Method::squeezed;
      SqueezedHeaderReader<In> reader(source);
      header.complete = reader.readChecksum() == SqueezedRead::ok && reader.readStoredName() == SqueezedRead::ok;
      NameField stored = splitStoredName(reader.header().nameBytes());
      header.name = std::move(stored.name);
      header.comment = std::move(stored.comment);
      header.nameTooLong = reader.header().nameLength > reader.header().keptLength;
      header.squeezedChecksum = reader.header().checksum;
      break;
    }
    case Family::crunched:
    case Family::crlzh: {
      // A header cut short, or of a revision no decoder knows, is no
      // compressed member: such a member is copied as stored.
      LzHeader lz;
      if (readLzHeader(family, source, lz) != HeaderRead::complete) break;
      header.method = lz.method();
      if (header.method == Method::stored) break;
      header.checksumPresent = lz.checksumPresent();
      header.nameTooLong = !lz.nameKnownWhole();
      NameField field = lz.nameField();
      header.name = std::move(field.name);
      header.comment = std::move(field.comment);
      break;
    }
  }
  return header;
}

}  // namespace zobrix::codec
