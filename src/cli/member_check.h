// What happens to one member in every script mode: its bytes read once,
// decoded (or copied as stored) to a writer, its CRC and checksum judged,
// and one result that says whether it can be trusted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/byte_output.h"
#include "cli/member_decoding.h"
#include "cli/script_library.h"

namespace zobrix::cli {

enum class MemberResult : std::uint8_t {
  ok,
  okChecksumVariant,  // a known CrLZH encoder's checksum
  crcBad,
  checksumBad,
  endsEarly,  // the data, or the library, ends before the member does
  corrupt,
};

// "ok", "ok-checksum-variant", "crc-bad", "checksum-bad", "ends-early", "corrupt".
std::string_view resultName(MemberResult result);
constexpr bool isGood(MemberResult result) {
  return result == MemberResult::ok || result == MemberResult::okChecksumVariant;
}

enum class CrcVerdict : std::uint8_t { none, ok, bad };
std::string_view crcName(CrcVerdict verdict);  // "none", "ok", "bad"

// A member with the header it begins with (read once, for names and
// selection).
struct MemberView {
  const LibraryMember* member = nullptr;
  MemberHeader header;
};

MemberView viewMember(const ScriptLibrary& library, const LibraryMember& member);

// The name that stands for the member's contents: the stored name of a
// compressed member, else (and under -n) the directory name.
std::string decodedName(const MemberView& view, bool asStored);
codec::Method shownMethod(const MemberView& view, bool asStored);

struct MemberCheck {
  CrcVerdict crc = CrcVerdict::none;
  MemberResult result = MemberResult::ok;
  std::string detail;  // what went wrong, for a message; empty when good
};

enum class Reading : std::uint8_t {
  crcOnly,  // -l: the header has been seen; only the CRC is wanted
  decoded,  // the member's contents, decoded
  asStored, // -n: every record as it stands
};

// Reads the member through to its end, its contents (per `reading`) to
// `writer`, and judges it.
MemberCheck checkMember(const ScriptLibrary& library, const MemberView& view, Reading reading,
                        PieceWriter& writer);

}  // namespace zobrix::cli
