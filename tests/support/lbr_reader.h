// An LBR library read from its bytes by the format's description alone,
// apart from the program's reader and from the tests' writer, to judge the
// libraries the program writes:
//
//   std::vector<LbrReadMember> members;
//   EXPECT_TRUE(isWrittenLibrary(dir.read("NEW.LBR"), &members));
//   EXPECT_TRUE(members[0].crcHolds());
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

// One 32-byte entry, each field as its bytes say.
struct LbrReadEntry {
  std::uint8_t status = 0;
  std::string fields;  // the 11 name bytes, blanks included
  std::uint16_t index = 0, length = 0, crc = 0;
  std::uint16_t createdDate = 0, changedDate = 0, createdTime = 0, changedTime = 0;
  std::uint8_t pad = 0;
  Bytes filler;  // bytes 27 to 31
  Bytes raw;     // all 32

  // Slot `slot` of a library image (which must hold it).
  static LbrReadEntry at(const Bytes& library, std::size_t slot);
  // "NAME.EXT", blanks trimmed; "NAME" without an extension.
  std::string name() const;
};

// An active member, from its entry.
struct LbrReadMember {
  std::size_t slot = 0;
  LbrReadEntry entry;
  Bytes records;  // all its records
  Bytes bytes;    // those less the pad count, where it is one of 1 to 127

  // Whether the entry's CRC is that of all its records, padding included.
  bool crcHolds() const;
  // Whether the pad count is one a writer gives (below 128, 0 for a member
  // of no records) and the bytes it counts are all 0x1A.
  bool paddedWithEndOfText() const;
};

// Whether the bytes are a library laid out as a library tool writes one:
// whole records; entry 0 active, 11 blanks, index 0, its length the
// directory's, no pad count or filler, and a CRC over the directory taken
// with that field zero; the active members in the slots after it, packed
// after the directory in slot order; every later slot unused (0xFF, 11
// blanks, zeros). The members' own CRCs and pad counts are not judged here
// (a copied member keeps whatever its entry held): crcHolds and
// paddedWithEndOfText say. `members`, when given, gets the members.
::testing::AssertionResult isWrittenLibrary(const Bytes& library, std::vector<LbrReadMember>* members = nullptr);

// The CP/M day number and DOS time word of an instant `offsetSeconds`
// east of UTC, as an entry records it: day 1 is 1978-01-01; hours,
// minutes and seconds / 2.
struct LbrDateWords {
  std::uint16_t day = 0;
  std::uint16_t time = 0;
};
LbrDateWords lbrDateWords(std::int64_t secondsSince1970, std::int64_t offsetSeconds);

}  // namespace zobrix::testing
