// What reading a member found, in one shape for every format: the checks
// that apply (a CRC, the decode of its data) with their verdicts, the
// result they make, and the words its reader uses to say what went wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/codec.h"

namespace zobrix::cli {

enum class MemberResult : std::uint8_t {
  ok,
  okChecksumVariant,  // a known CrLZH encoder's checksum
  crcBad,
  checksumBad,
  endsEarly,  // the data, or the library, ends before the member does
  corrupt,
  unsupported,  // packed in a way this program does not decode (ARC methods 10 and 11)
  sizeBad,      // its bytes are whole, but not as many as its header says (an ARC member's)
};

// "ok", "ok-checksum-variant", "crc-bad", "checksum-bad", "ends-early",
// "corrupt", "unsupported", "size-bad".
std::string_view resultName(MemberResult result);
constexpr bool isGood(MemberResult result) {
  return result == MemberResult::ok || result == MemberResult::okChecksumVariant;
}

enum class CrcVerdict : std::uint8_t { none, ok, bad };
std::string_view crcName(CrcVerdict verdict);  // "none", "ok", "bad"

// What a member's CRC is taken over, which tells whether it is a finding
// apart from the data's decode.
enum class CrcOf : std::uint8_t {
  storedBytes,   // the bytes as they lie (an LBR entry's records): two findings
  decodedBytes,  // the bytes the archive's packing gives (an ARC member's): one
};

// The findings about a member and the verdict they make.
struct MemberCheck {
  CrcVerdict crc = CrcVerdict::none;
  CrcOf crcOf = CrcOf::storedBytes;
  codec::Ending data = codec::Ending::ok;   // the decode (ends early when the archive does)
  MemberResult result = MemberResult::ok;   // what the findings come to
  std::string detail;                       // what went wrong, for a message; empty when good
  std::uint64_t decodedBytes = 0;           // what the reading gave (a CRC-only reading: the stored bytes)
  std::string warning;                      // something odd that does not make the member bad
  bool misplaced = false;  // its bytes lie where none can be read (records inside the directory)
  bool cutShort = false;   // the archive's bytes end inside it, or a read of them failed
};

// "ok", "ok-checksum-variant", "checksum-bad", "ends-early", "corrupt".
std::string_view dataName(codec::Ending data);

enum class Reading : std::uint8_t {
  crcOnly,   // -l: the header has been seen; only the CRC is wanted
  decoded,   // the member's contents, decoded
  asStored,  // -n: every byte as it stands (an archive's own packing undone)
};

// What reading members has cost, for tests and benchmarks.
struct ReadingCounts {
  std::uint64_t bytesRead = 0;  // from the archive's bytes
  std::uint64_t decodes = 0;    // members whose data went through a decoder
};

// The words the readers share for their findings.
MemberResult resultOf(codec::Ending ending);
// What a decode that did not end cleanly means: "its data cannot be
// decoded", ...; empty for a clean one.
std::string endingDetail(codec::Ending ending);
// The archive's bytes end inside the member (`missing` bytes short), or a
// read failed: `container` is what the reader calls the file ("library",
// "archive").
std::string cutShortDetail(int readError, std::uint64_t missing, std::string_view container);

}  // namespace zobrix::cli
