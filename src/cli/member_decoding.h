// The one place that knows which decoder a member needs: it reads the
// header that the member begins with and runs the decoder of its method.
#pragma once

#include <cstdint>
#include <string>

#include "cli/byte_output.h"
#include "cli/member_source.h"
#include "codec/codec.h"

namespace zobrix::cli {

struct MemberHeader {
  codec::Method method = codec::Method::stored;
  std::string name;     // the stored name, bit 7 cleared; empty for stored members
  std::string comment;  // the name field's bracketed text, trimmed
  bool complete = true;  // false: the member ended inside its header
  std::uint16_t checksum = 0;   // squeezed: the header's checksum
  bool checksumPresent = true;  // crunched and CrLZH: a checksum follows the data
};

// Reads the header at the member's start; a member with none is stored.
MemberHeader readMemberHeader(MemberSource& source);

// Decodes the member whose header readMemberHeader has just read from the
// same source, to its end. A stored member is copied from its first byte,
// storedBytes of it.
codec::Ending decodeMember(MemberSource& source, const MemberHeader& header, OutputSink& sink,
                           std::uint64_t storedBytes);

}  // namespace zobrix::cli
