/*
 * Reads a member's bytes from the archive file, decodes them where asked, and turns what was found
 * into one verdict. A caller first takes a view, which holds the member and its compressed-file
 * header, and passes it to check, which reads and then judges. Library members go through
 * readExtent and judge, ARC members through readArc and judgeArc, where a second decode may follow
 * the archive's own unpacking. Reading gathers bare findings and judging ranks them, so findings
 * kept for a shared extent can be judged again for another entry. The decoders, those findings and
 * the cost counts last as long as the MemberReading object.
 */
#include "cli/member_reading.h"

#include <algorithm>
#include <cstring>

#include "cli/extent_reader.h"
#include "cli/file_names.h"
#include "cli/spill_buffer.h"
#include "codec/crc16_arc.h"
#include "codec/magic.h"

namespace zobrix::cli {

namespace {

// An oversized code tree has no result of its own and counts as corrupt; endingDetail still tells
// the two apart in the message.
MemberResult fromEnding(codec::Ending ending) {
  switch (ending) {
    case codec::Ending::ok: return MemberResult::ok;
    case codec::Ending::okChecksumVariant: return MemberResult::okChecksumVariant;
    case codec::Ending::checksumBad: return MemberResult::checksumBad;
    case codec::Ending::endsEarly: return MemberResult::endsEarly;
    case codec::Ending::corrupt:
    case codec::Ending::treeTooLarge: return MemberResult::corrupt;
  }
  return MemberResult::corrupt;
}

// The empty text for both good endings matters: judge and judgeArc test for it to decide whether
// there is a fault to describe.
std::string endingDetail(codec::Ending ending) {
  switch (ending) {
    case codec::Ending::checksumBad: return "its checksum does not agree with the decoded bytes";
    case codec::Ending::endsEarly: return "its data ends before its end code";
    case codec::Ending::corrupt: return "its data cannot be decoded";
    case codec::Ending::treeTooLarge: return "its code tree has more nodes than any tree can";
    case codec::Ending::ok:
    case codec::Ending::okChecksumVariant: return "";
  }
  return "";
}

// `container`: "library" or "archive", as the reader calls the file.
std::string cutShortDetail(int readError, std::uint64_t missing, const char* container) {
  if (readError != 0 && missing == 0) return std::string("it cannot be read: ") + std::strerror(readError);
  return std::string("the ") + container + " ends " + std::to_string(missing) + (missing == 1 ? " byte" : " bytes") +
         " inside this member";
}

codec::BodyFormat bodyFormat(const codec::MemberHeader& header) {
  return {header.method, header.checksumPresent, header.squeezedChecksum};
}

// Where an ARC member's decoded bytes must show a compressed file's header
// for it to be decoded once more: far more than any real header takes.
constexpr std::uint64_t kInnerHeaderWindow = 64 * 1024;
constexpr std::uint64_t kMarkBytes = 2;  // the two bytes that open a compressed file

// Gathers the first bytes of a decode.
struct PrefixSink {
  std::vector<std::uint8_t>& bytes;
  void emitByte(std::uint8_t byte) { bytes.push_back(byte); }
  void emitBytes(const std::uint8_t* data, std::size_t count) { bytes.insert(bytes.end(), data, data + count); }
};

bool decodable(const ArcFields& arc) { return arc.method != codec::ArcMethod::unsupported; }

std::string arcMethodNumber(const ArcFields& arc) { return "method " + std::to_string(arc.methodByte); }

}  // namespace

std::string_view resultName(MemberResult result) {
  switch (result) {
    case MemberResult::ok: return "ok";
    case MemberResult::okChecksumVariant: return "ok-checksum-variant";
    case MemberResult::crcBad: return "crc-bad";
    case MemberResult::checksumBad: return "checksum-bad";
    case MemberResult::endsEarly: return "ends-early";
    case MemberResult::corrupt: return "corrupt";
    case MemberResult::unsupported: return "unsupported";
  }
  return "corrupt";
}

std::string_view dataName(codec::Ending data) { return codec::endingName(data); }

std::string_view crcName(CrcVerdict verdict) {
  switch (verdict) {
    case CrcVerdict::none: return "none";
    case CrcVerdict::ok: return "ok";
    case CrcVerdict::bad: return "bad";
  }
  return "none";
}

std::string decodedName(const MemberView& view, bool asStored) {
  if (asStored || view.header.method == codec::Method::stored) return view.member.name;
  return view.header.name;
}

std::vector<std::string> memberNames(const MemberView& view) {
  std::vector<std::string> names;
  // The list holds copies, so moving from name empties only the loop's own string. Duplicates are
  // kept: a stored name without a folder part can appear twice.
  for (std::string name : {view.member.name, view.header.name, targetName(view.header.name, false).name}) {
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

codec::Method shownMethod(const MemberView& view, bool asStored) {
  return asStored ? codec::Method::stored : view.header.method;
}

codec::ArcDecoders& MemberReading::arcDecoders() {
  if (!arcDecoders_) arcDecoders_ = std::make_unique<codec::ArcDecoders>();
  return *arcDecoders_;
}

// The first `window` bytes of an ARC member once the archive's packing is undone.
std::vector<std::uint8_t> MemberReading::arcPrefix(const ArchiveMember& member, std::uint64_t window) {
  const ArcFields& arc = *member.arc;
  const bool stored = codec::isArcStored(arc.method);
  const ArchiveFile& file = archive_.file();
  // No CRC is taken of the packed bytes, because an ARC header's CRC is of the unpacked file.
  ExtentReader source(file.fd(), member.offset, member.extentBytes, file.size, ExtentCrc::none);
  std::vector<std::uint8_t> prefix;
  // The window bounds the reservation, so a header claiming 4,000,000,000 bytes reserves no more
  // than 65,536 for the larger window.
  prefix.reserve(static_cast<std::size_t>(std::min(window, stored ? member.extentBytes : arc.originalSize)));
  PrefixSink sink{prefix};
  // Stored data is cut off at the window by its source; packed data is cut off by the output size
  // given to the decoder. A 200,000-byte packed file is thus decoded only to 65,536 bytes. The
  // ending is ignored here, since readArc judges the full data later.
  if (stored) {
    LimitedSource<ExtentReader> start(source, window);
    codec::copyAll(start, sink);
  } else {
    codec::decodeArcData(arc.method, source, sink, std::min(arc.originalSize, window), arcDecoders());
  }
  counts_.bytesRead += source.bytesRead();
  return prefix;
}

// An ARC member's bytes, once its archive's packing is undone, may begin
// as a squeezed, crunched or CrLZH file does: the header is read from
// their first bytes. Most members begin otherwise, which their first two
// bytes tell for far less decoding than the header's window takes.
codec::MemberHeader MemberReading::innerHeader(const ArchiveMember& member) {
  // A default header means no file inside, which makes decodedName fall back to the directory
  // name.
  if (!decodable(*member.arc)) return {};
  const std::vector<std::uint8_t> marks = arcPrefix(member, kMarkBytes);
  // The size test must come first: an empty or one-byte member has no marks[1] to look at.
  if (marks.size() < kMarkBytes || codec::identify(marks[0], marks[1]) == codec::Family::stored) return {};
  const std::vector<std::uint8_t> prefix = arcPrefix(member, kInnerHeaderWindow);
  codec::MemorySource bytes{prefix.data(), prefix.data() + prefix.size()};
  codec::MemberHeader header = codec::readMemberHeader(bytes);
  if (!header.complete) header = {};  // a header that does not end inside the window is none
  return header;
}

MemberView MemberReading::view(const ArchiveMember& member) {
  MemberView view{member, {}};
  if (member.arc) {
    view.header = innerHeader(member);
    return view;
  }
  // Records inside the directory are not taken for a member's data, so the header stays at its
  // default and check gives the verdict without reading either.
  if (member.placement == Placement::overlapsDirectory) return view;
  const ArchiveFile& file = archive_.file();
  ExtentReader source(file.fd(), member.offset, member.extentBytes, file.size);
  view.header = codec::readMemberHeader(source);
  counts_.bytesRead += source.bytesRead();
  return view;
}

MemberReading::ExtentFindings MemberReading::readExtent(const MemberView& view, Reading reading,
                                                        PieceWriter* writer) {
  const ArchiveMember& member = view.member;
  const ArchiveFile& file = archive_.file();
  ExtentReader source(file.fd(), member.offset, member.extentBytes, file.size);
  ExtentFindings found;
  if (reading != Reading::crcOnly) {
    // Without a writer the data is still decoded in full, into nothing, so that its ending can be
    // judged.
    DiscardWriter nowhere;
    OutputSink sink(writer != nullptr ? *writer : nowhere);
    if (reading == Reading::asStored) {
      found.decoded = codec::copyAll(source, sink);
    } else {
      // The header is read again although the view has one, because this leaves the new source at
      // the start of the body, where decodeBody must begin.
      codec::MemberHeader header = codec::readMemberHeader(source);
      if (header.method == codec::Method::stored) {
        // Looking for a header has consumed the first bytes of what turned out to be plain data.
        // The copy restarts at the first byte and stops at storedBytes, so 300 bytes in a 384-byte
        // extent are written without the 84 of padding.
        source.rewind();
        LimitedSource<ExtentReader> own(source, member.storedBytes);
        found.decoded = codec::copyAll(own, sink);
        if (!own.exhausted()) found.decoded = codec::Ending::endsEarly;
      } else if (!header.complete) {
        found.decoded = codec::Ending::endsEarly;
      } else {
        found.decoded = codec::decodeBody(decoders_, bodyFormat(header), source, sink);
        ++counts_.decodes;
      }
    }
    sink.finish();
    found.decodedBytes = sink.total();
  }
  // The CRC covers the whole extent, while a decoder may stop at its end code and a stored copy
  // before the padding. The rest must be read before the CRC and the missing bytes are asked for;
  // a CRC-only reading does all its work here.
  source.drain();
  found.crc = source.crc();
  found.cutShort = source.cutShort();
  found.readError = source.readError();
  found.missingBytes = source.missingBytes();
  counts_.bytesRead += source.bytesRead();
  return found;
}

MemberCheck MemberReading::judge(const MemberView& view, const ExtentFindings& found) const {
  const ArchiveMember& member = view.member;
  MemberCheck check;
  check.decodedBytes = found.decodedBytes;
  // A zero CRC in the entry counts as none recorded, so such a member is judged by its data alone.
  bool recorded = member.hasEntry && member.entry.crc != 0;
  // A CRC over part of the extent proves nothing, so a cut-short member is bad even if the sums
  // happen to agree.
  if (recorded) check.crc = !found.cutShort && found.crc == member.entry.crc ? CrcVerdict::ok : CrcVerdict::bad;
  std::string dataDetail;
  // This outranks the decoder's own ending: data that decoded well before the file ran out is
  // still reported as ending early.
  if (found.cutShort) {
    check.data = codec::Ending::endsEarly;
    dataDetail = cutShortDetail(found.readError, found.missingBytes, "library");
  } else {
    // A CRC-only reading leaves decoded unset, and its data then counts as ok.
    check.data = found.decoded.value_or(codec::Ending::ok);
    dataDetail = endingDetail(check.data);
  }
  // A bad CRC takes the result but check.data keeps the decoder's ending, so a caller can see
  // both. A corrupt member reads "its CRC does not agree with its records; and its data cannot be
  // decoded". A cut-short member goes to the other branch, whose message gives the cause.
  if (check.crc == CrcVerdict::bad && !found.cutShort) {
    check.result = MemberResult::crcBad;
    check.detail = "its CRC does not agree with its records";
    if (found.decoded) check.detail += dataDetail.empty() ? "; its data decodes cleanly" : "; and " + dataDetail;
  } else {
    check.result = fromEnding(check.data);
    check.detail = dataDetail;
  }
  return check;
}

// The archive's packing undone, then (when the result is a compressed
// file and decoding is asked for) that file decoded in turn: from a
// SpillBuffer, since the second decoder reads what the first one writes.
MemberReading::ArcFindings MemberReading::readArc(const MemberView& view, Reading reading, PieceWriter* writer) {
  const ArchiveMember& member = view.member;
  const ArcFields& arc = *member.arc;
  ArcFindings found;
  if (!decodable(arc)) {
    found.outer = codec::ArcDecodeResult::unsupported;
    return found;
  }
  const ArchiveFile& file = archive_.file();
  ExtentReader source(file.fd(), member.offset, member.extentBytes, file.size, ExtentCrc::none);
  DiscardWriter nowhere;
  OutputSink out(writer != nullptr ? *writer : nowhere);
  // Only a decoded reading opens the file inside; the other two give the bytes the archive's
  // packing held. Even a CRC-only reading must unpack, as the CRC can't be had otherwise.
  const bool inner = reading == Reading::decoded && view.header.method != codec::Method::stored;
  if (inner) {
    SpillBuffer spill;
    // The sum sits between the first decoder and the spill, so it is of the unpacked file and not
    // of what the inner decode later writes.
    codec::Crc16ArcSink<SpillBuffer> summed{spill};
    found.outer = codec::decodeArcData(arc.method, source, summed, arc.originalSize, arcDecoders());
    found.crc = summed.crc;
    found.outerBytes = summed.count;
    found.spillError = spill.error();
    // The second decoder runs only on a complete copy of the first one's output. Otherwise
    // found.inner stays unset and judgeArc reports the spill error.
    if (spill.whole()) {
      SpillBuffer::Reader back(spill);
      codec::MemberHeader header = codec::readMemberHeader(back);
      found.inner = header.complete ? codec::decodeBody(decoders_, bodyFormat(header), back, out)
                                    : codec::Ending::endsEarly;
    }
  } else {
    codec::Crc16ArcSink<OutputSink> summed{out};
    found.outer = codec::decodeArcData(arc.method, source, summed, arc.originalSize, arcDecoders());
    found.crc = summed.crc;
    found.outerBytes = summed.count;
  }
  out.finish();
  found.decodedBytes = out.total();
  // Counts the member once, even when a second decoder ran on the file inside.
  ++counts_.decodes;
  found.cutShort = source.cutShort();
  found.missingBytes = source.missingBytes();
  found.readError = source.readError();
  counts_.bytesRead += source.bytesRead();
  return found;
}

// One finding for an ARC member: the archive has no CRC of its own for the
// stored bytes, only one of the decoded file, so the packing's faults come
// first, then that CRC, then the inner file's decode.
MemberCheck MemberReading::judgeArc(const MemberView& view, const ArcFindings& found) {
  const ArcFields& arc = *view.member.arc;
  MemberCheck check;
  check.decodedBytes = found.decodedBytes;
  // A method this program does not decode gives no bytes to sum: its CRC is not judged.
  if (decodable(arc)) check.crc = found.crc == arc.crc ? CrcVerdict::ok : CrcVerdict::bad;
  const bool stored = codec::isArcStored(arc.method);
  // Only a warning: a stored member whose header says 500 bytes but which holds 512 can still be
  // good if its CRC agrees.
  if (stored && !found.cutShort && found.outer == codec::ArcDecodeResult::ok && found.outerBytes != arc.originalSize)
    check.warning = "its header gives " + std::to_string(arc.originalSize) + " bytes, its data holds " +
                    std::to_string(found.outerBytes);
  // Fills the one check built so far, so the CRC verdict, the byte count and any warning survive
  // whichever return is taken.
  auto verdict = [&](MemberResult result, codec::Ending data, std::string detail) {
    check.result = result;
    check.data = data;
    check.detail = std::move(detail);
    return check;
  };
  // Comes before the decoder's result, since a decoder starved by a truncated archive would
  // otherwise be blamed for the missing bytes.
  if (found.cutShort) {
    check.crc = CrcVerdict::bad;
    return verdict(MemberResult::endsEarly, codec::Ending::endsEarly,
                   cutShortDetail(found.readError, found.missingBytes, "archive"));
  }
  switch (found.outer) {
    case codec::ArcDecodeResult::ok: break;
    case codec::ArcDecodeResult::endsEarly:
      return verdict(MemberResult::endsEarly, codec::Ending::endsEarly,
                     "its data ends after " + std::to_string(found.outerBytes) + " of its " +
                         std::to_string(arc.originalSize) + " bytes");
    case codec::ArcDecodeResult::corrupt:
      return verdict(MemberResult::corrupt, codec::Ending::corrupt, "its data cannot be decoded");
    case codec::ArcDecodeResult::unsupported:
      return verdict(MemberResult::unsupported, codec::Ending::corrupt,
                     arc.method == codec::ArcMethod::crunched8
                         ? "method 8 with other than 12 bits a code, which this program does not decode"
                         : arcMethodNumber(arc) + ", which this program does not decode");
  }
  // Must precede the inner verdict: found.inner may be unset after a failed spill, and value_or
  // below would turn that into ok.
  if (found.spillError != 0)
    return verdict(MemberResult::endsEarly, codec::Ending::endsEarly,
                   std::string("its decoded bytes cannot be kept for the file inside: ") +
                       std::strerror(found.spillError));
  if (check.crc == CrcVerdict::bad)
    return verdict(MemberResult::crcBad, codec::Ending::ok, "its CRC does not agree with its decoded bytes");
  // Unset here means that no inner file was decoded, so a sound outer file gives ok with no
  // detail.
  const codec::Ending inner = found.inner.value_or(codec::Ending::ok);
  std::string detail = endingDetail(inner);
  if (!detail.empty()) detail = "the file inside: " + detail;
  return verdict(fromEnding(inner), inner, detail);
}

MemberCheck MemberReading::check(const MemberView& view, Reading reading, PieceWriter* writer) {
  const ArchiveMember& member = view.member;
  if (member.arc) return judgeArc(view, readArc(view, reading, writer));
  // Nothing is read and the writer is left untouched; a recorded CRC counts as bad without being
  // compared.
  if (member.placement == Placement::overlapsDirectory) {
    MemberCheck check;
    check.data = codec::Ending::corrupt;
    check.result = MemberResult::corrupt;
    check.detail = "its records lie inside the directory";
    check.crc = member.entry.crc == 0 ? CrcVerdict::none : CrcVerdict::bad;
    return check;
  }
  // A reading that writes nothing is the same for every entry of an extent.
  if (writer != nullptr || !member.sharedExtent) return judge(view, readExtent(view, reading, writer));
  std::uint32_t extent = *member.sharedExtent;
  // Grows on demand: extent 4 with two places held makes five, the new ones empty until read.
  if (shared_.size() <= extent) shared_.resize(extent + 1);
  std::optional<ExtentFindings>& known = shared_[extent];
  // Findings from a CRC-only reading lack the decode, so a later request for one reads the extent
  // again and replaces them. The other way round, the kept CRC serves as it is.
  bool enough = known && (reading == Reading::crcOnly || known->decoded);
  if (!enough) known = readExtent(view, reading, nullptr);
  // Judged afresh for each entry, because entries sharing an extent may record different CRCs: one
  // can be ok and the other bad.
  return judge(view, *known);
}

}  // namespace zobrix::cli
