/*
 * Reads a member held as a run of 128-byte records, decodes what its header names, and turns the
 * outcome into a verdict and listing fields. readExtent gathers findings without looking at any
 * entry's CRC; judgeExtent then sets them against one entry's CRC, so one reading can serve
 * several entries that name the same records. The describing functions work from the member and
 * its entry alone and read nothing.
 */
#include "cli/archive/extent_member.h"

#include <cstdio>

#include "cli/archive/extent_reader.h"

namespace zobrix::cli {

namespace {

codec::BodyFormat bodyFormat(const codec::MemberHeader& header) {
  return {header.method, header.checksumPresent, header.squeezedChecksum};
}

std::uint64_t recordCount(const ArchiveMember& member) { return recordsHolding(member.extentBytes); }

// The bytes of its last record that are not the member's: its records
// less its bytes, so that bytes = records * 128 - pad for every member.
std::uint64_t padBytes(const ArchiveMember& member) { return recordCount(member) * kRecordSize - member.storedBytes; }

// Four digits at least, zero-filled: 0x1F gives "001F". A 16-bit value never needs more, so the
// text and its terminator fit.
std::string hexWord(std::uint16_t word) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", word);
  return text;
}

}  // namespace

codec::MemberHeader extentHeader(const ByteSource& source, const ArchiveMember& member, ReadingCounts& counts) {
  // A reader of its own, starting with a small first read, so that looking at a header does not
  // pull in the whole member.
  ExtentReader bytes(source, member.offset, member.extentBytes);
  codec::MemberHeader header = codec::readMemberHeader(bytes);
  counts.bytesRead += bytes.bytesRead();
  return header;
}

ExtentFindings readExtent(const ByteSource& bytes, const MemberView& view, Reading reading, PieceWriter* writer,
                          codec::Decoders& decoders, ReadingCounts& counts) {
  const ArchiveMember& member = view.member;
  ExtentReader source(bytes, member.offset, member.extentBytes);
  ExtentFindings found;
  // Under crcOnly found.decoded stays empty, which tells a caller that keeps these findings that
  // they cannot answer a reading that needs the decode.
  if (reading != Reading::crcOnly) {
    DiscardWriter nowhere;
    // Without a writer the data is still decoded, into nowhere, so that damage in it is found.
    OutputSink sink(writer != nullptr ? *writer : nowhere);
    if (reading == Reading::asStored) {
      found.decoded = codec::copyAll(source, sink);
    } else {
      codec::MemberHeader header = codec::readMemberHeader(source);
      if (header.method == codec::Method::stored) {
        // Reading the header consumed bytes that belong to a stored member's contents. Going back
        // also restarts the CRC, so those bytes are not summed twice.
        source.rewind();
        // Stops before the pad: 3 records with a pad of 84 give 384 - 84 = 300 bytes. If the
        // source runs out sooner, the limit is not used up and the copy counts as ending early.
        LimitedSource<ExtentReader> own(source, member.storedBytes);
        found.decoded = codec::copyAll(own, sink);
        if (!own.exhausted()) found.decoded = codec::Ending::endsEarly;
      } else if (!header.complete) {
        found.decoded = codec::Ending::endsEarly;
      } else {
        found.decoded = codec::decodeBody(decoders, bodyFormat(header), source, sink);
        ++counts.decodes;
      }
    }
    sink.finish();
    found.decodedBytes = sink.total();
  }
  // A decoder may stop before the last record ends, and the CRC covers the pad too. The findings
  // below are taken only after this, when the whole extent has been tried.
  source.drain();
  found.crc = source.crc();
  found.cutShort = source.cutShort();
  found.readError = source.readError();
  found.missingBytes = source.missingBytes();
  counts.bytesRead += source.bytesRead();
  return found;
}

MemberCheck judgeExtent(const MemberView& view, const ExtentFindings& found, std::uint16_t recordedCrc,
                        Reading reading) {
  MemberCheck check;
  check.crcOf = CrcOf::storedBytes;
  check.cutShort = found.cutShort;
  // A reading of the CRC alone gives the bytes as they are stored.
  check.decodedBytes = reading == Reading::crcOnly ? view.member.storedBytes : found.decodedBytes;
  // A recorded 0 means no CRC, so the verdict keeps its default. An extent cut short is bad even
  // if the sum of what was read happens to agree.
  if (recordedCrc != 0) check.crc = !found.cutShort && found.crc == recordedCrc ? CrcVerdict::ok : CrcVerdict::bad;
  std::string dataDetail;
  if (found.cutShort) {
    check.data = codec::Ending::endsEarly;
    dataDetail = cutShortDetail(found.readError, found.missingBytes, "library");
  } else {
    // No decode was asked for under crcOnly, so the data counts as ok and the CRC alone decides.
    check.data = found.decoded.value_or(codec::Ending::ok);
    dataDetail = endingDetail(check.data);
  }
  // A wrong CRC outranks a decode error, which then only adds to the detail; a cut-short extent is
  // reported as such instead.
  if (check.crc == CrcVerdict::bad && !found.cutShort) {
    check.result = MemberResult::crcBad;
    check.detail = "its CRC does not agree with its records";
    if (found.decoded) check.detail += dataDetail.empty() ? "; its data decodes cleanly" : "; and " + dataDetail;
  } else {
    check.result = resultOf(check.data);
    check.detail = dataDetail;
  }
  return check;
}

TableLayout recordLayout() {
  TableLayout layout;
  // The columns must stay in the order in which describeRecords fills description.where.
  layout.where = {{"Index", 6}, {"Records", 7}, {"Pad", 3}, {"CRC", 4}};
  return layout;
}

void describeRecords(const MemberView& view, const std::optional<RecordEntry>& entry, MemberDescription& description) {
  const ArchiveMember& member = view.member;
  // A file without an entry shows zeros in the table, while the verbose fields below give null.
  const RecordEntry shown = entry.value_or(RecordEntry{});
  description.method = std::string(codec::methodName(view.header.method));
  description.where = {std::to_string(shown.firstRecord), std::to_string(recordCount(member)),
                       std::to_string(padBytes(member)), hexWord(shown.crc)};
  description.methods.clear();
  description.placeFields = {{"records", recordCount(member)}, {"pad", padBytes(member)}};
  description.methodFields.clear();
  description.verboseFields = {
      {"first_record", entry ? FieldValue(std::uint64_t{entry->firstRecord}) : FieldValue(nullptr)},
      {"crc_value", entry ? FieldValue(std::uint64_t{entry->crc}) : FieldValue(nullptr)}};
}

std::string recordsWrittenMethod(const MemberView& view, bool asStored) {
  return std::string(codec::methodName(asStored ? codec::Method::stored : view.header.method));
}

}  // namespace zobrix::cli
