// What happens to one member in every script mode: its bytes read once,
// decoded (or copied as stored) to a writer, its CRC and checksum judged,
// and one result that says whether it can be trusted. Entries that name
// the same records share one reading of them when nothing is written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/archive.h"
#include "cli/byte_output.h"
#include "codec/arc_decoders.h"
#include "codec/decoding.h"
#include "codec/member_header.h"

namespace zobrix::cli {

enum class MemberResult : std::uint8_t {
  ok,
  okChecksumVariant,  // a known CrLZH encoder's checksum
  crcBad,
  checksumBad,
  endsEarly,  // the data, or the library, ends before the member does
  corrupt,
  unsupported,  // packed in a way this program does not decode (ARC methods 10 and 11)
};

// "ok", "ok-checksum-variant", "crc-bad", "checksum-bad", "ends-early",
// "corrupt", "unsupported".
std::string_view resultName(MemberResult result);
constexpr bool isGood(MemberResult result) {
  return result == MemberResult::ok || result == MemberResult::okChecksumVariant;
}

enum class CrcVerdict : std::uint8_t { none, ok, bad };
std::string_view crcName(CrcVerdict verdict);  // "none", "ok", "bad"

// A member with the header it begins with (read once, for names and
// selection).
struct MemberView {
  ArchiveMember member;
  codec::MemberHeader header;
};

// The name that stands for the member's contents: the stored name of a
// compressed member, else (and under -n) the directory name.
std::string decodedName(const MemberView& view, bool asStored);
// The names a member answers to: its directory name, the name its header
// stores, and the last part of that (the name -x writes), none empty.
// Patterns select members by them, and -u replaces the members that hold
// a file of its name by them.
std::vector<std::string> memberNames(const MemberView& view);
codec::Method shownMethod(const MemberView& view, bool asStored);

// The two findings about a member and the verdict they make: its records
// against the CRC its entry recorded, and its data decoded.
struct MemberCheck {
  CrcVerdict crc = CrcVerdict::none;
  codec::Ending data = codec::Ending::ok;  // the decode (ends early when the library does)
  MemberResult result = MemberResult::ok;  // crcBad when the CRC is bad, else what data says
  std::string detail;                      // what went wrong, for a message; empty when good
  std::uint64_t decodedBytes = 0;          // what the reading gave (0 for a CRC-only reading)
  std::string warning;                     // something odd that does not make the member bad
};

// "ok", "ok-checksum-variant", "checksum-bad", "ends-early", "corrupt".
std::string_view dataName(codec::Ending data);

enum class Reading : std::uint8_t {
  crcOnly,   // -l: the header has been seen; only the CRC is wanted
  decoded,   // the member's contents, decoded
  asStored,  // -n: every record as it stands
};

// What reading members has cost, for tests and benchmarks.
struct ReadingCounts {
  std::uint64_t bytesRead = 0;  // from the archive file
  std::uint64_t decodes = 0;    // members whose data went through a decoder
};

// Reads members of one archive, keeping the decoders and what was found of
// extents that several entries share.
class MemberReading {
 public:
  explicit MemberReading(const Archive& archive) : archive_(archive) {}

  // The member with the header its bytes begin with.
  MemberView view(const ArchiveMember& member);

  // Reads the member through to its end, its contents (per `reading`) to
  // `writer`, and judges it. Without a writer nothing is written, and an
  // extent read before for another entry is not read again.
  MemberCheck check(const MemberView& view, Reading reading, PieceWriter* writer);

  const ReadingCounts& counts() const { return counts_; }

 private:
  // What reading an extent found: the same for every entry naming it.
  struct ExtentFindings {
    std::uint16_t crc = 0;
    bool cutShort = false;
    int readError = 0;
    std::uint64_t missingBytes = 0;
    std::optional<codec::Ending> decoded;  // when its data has been decoded
    std::uint64_t decodedBytes = 0;        // what the decode gave
  };

  // What reading an ARC member found.
  struct ArcFindings {
    codec::ArcDecodeResult outer = codec::ArcDecodeResult::ok;  // the archive's own packing
    std::uint16_t crc = 0;         // of the bytes the archive's packing gave
    std::uint64_t outerBytes = 0;  // how many those were
    std::optional<codec::Ending> inner;  // the squeezed, crunched or CrLZH file inside, when decoded
    std::uint64_t decodedBytes = 0;      // what the reading gave in the end
    bool cutShort = false;               // the archive ends inside the member's data
    std::uint64_t missingBytes = 0;
    int readError = 0;
    int spillError = 0;  // the decoded bytes could not be kept for the inner decode
  };

  ExtentFindings readExtent(const MemberView& view, Reading reading, PieceWriter* writer);
  MemberCheck judge(const MemberView& view, const ExtentFindings& found) const;
  std::vector<std::uint8_t> arcPrefix(const ArchiveMember& member, std::uint64_t window);
  codec::MemberHeader innerHeader(const ArchiveMember& member);
  ArcFindings readArc(const MemberView& view, Reading reading, PieceWriter* writer);
  static MemberCheck judgeArc(const MemberView& view, const ArcFindings& found);
  codec::ArcDecoders& arcDecoders();

  const Archive& archive_;
  codec::Decoders decoders_;
  std::unique_ptr<codec::ArcDecoders> arcDecoders_;  // made for the first ARC member
  std::vector<std::optional<ExtentFindings>> shared_;  // by shared-extent number
  ReadingCounts counts_;
};

}  // namespace zobrix::cli
