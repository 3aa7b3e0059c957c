// A member that is an extent of its archive's bytes in 128-byte records,
// stored as it is or packed as CP/M packs a file (squeezed, crunched,
// CrLZH): what the LBR and standalone readers share to read it, judge it
// and describe it.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/archive/archive.h"
#include "codec/decoding.h"

namespace zobrix::cli {

// What reading an extent found: the same for every member naming it.
struct ExtentFindings {
  std::uint16_t crc = 0;  // CRC-16 of every byte of the extent
  bool cutShort = false;  // the source ends inside it, or a read failed
  int readError = 0;
  std::uint64_t missingBytes = 0;
  std::optional<codec::Ending> decoded;  // when its data has been decoded (or copied)
  std::uint64_t decodedBytes = 0;        // what that gave
};

// The header the member's bytes begin with.
codec::MemberHeader extentHeader(const ByteSource& source, const ArchiveMember& member, ReadingCounts& counts);

// Reads the whole extent, its contents (per `reading`) to `writer` (none:
// nowhere), so that the CRC covers all of it.
ExtentFindings readExtent(const ByteSource& source, const MemberView& view, Reading reading, PieceWriter* writer,
                          codec::Decoders& decoders, ReadingCounts& counts);

// The verdict: the records against the CRC the member's entry records
// (`recordedCrc`, 0 for none), and the data's decode, two findings.
MemberCheck judgeExtent(const MemberView& view, const ExtentFindings& found, std::uint16_t recordedCrc,
                        Reading reading);

// Where the member lies, by records: what an entry says (`entry`: its first
// record and CRC; none for a file that has no entry).
struct RecordEntry {
  std::uint16_t firstRecord = 0;
  std::uint16_t crc = 0;
};
TableLayout recordLayout();
void describeRecords(const MemberView& view, const std::optional<RecordEntry>& entry, MemberDescription& description);
// The member's own method ("stored" under -n).
std::string recordsWrittenMethod(const MemberView& view, bool asStored);

}  // namespace zobrix::cli
