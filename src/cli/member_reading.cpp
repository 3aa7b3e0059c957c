#include "cli/member_reading.h"

#include <cstring>

#include "cli/extent_reader.h"

namespace zobrix::cli {

namespace {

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

std::string cutShortDetail(int readError, std::uint64_t missing) {
  if (readError != 0 && missing == 0) return std::string("it cannot be read: ") + std::strerror(readError);
  return "the library ends " + std::to_string(missing) + (missing == 1 ? " byte" : " bytes") + " inside this member";
}

codec::BodyFormat bodyFormat(const codec::MemberHeader& header) {
  return {header.method, header.checksumPresent, header.squeezedChecksum};
}

}  // namespace

std::string_view resultName(MemberResult result) {
  switch (result) {
    case MemberResult::ok: return "ok";
    case MemberResult::okChecksumVariant: return "ok-checksum-variant";
    case MemberResult::crcBad: return "crc-bad";
    case MemberResult::checksumBad: return "checksum-bad";
    case MemberResult::endsEarly: return "ends-early";
    case MemberResult::corrupt: return "corrupt";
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

codec::Method shownMethod(const MemberView& view, bool asStored) {
  return asStored ? codec::Method::stored : view.header.method;
}

MemberView MemberReading::view(const ArchiveMember& member) {
  MemberView view{member, {}};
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
    DiscardWriter nowhere;
    OutputSink sink(writer != nullptr ? *writer : nowhere);
    if (reading == Reading::asStored) {
      found.decoded = codec::copyAll(source, sink);
    } else {
      codec::MemberHeader header = codec::readMemberHeader(source);
      if (header.method == codec::Method::stored) {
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
  bool recorded = member.hasEntry && member.entry.crc != 0;
  if (recorded) check.crc = !found.cutShort && found.crc == member.entry.crc ? CrcVerdict::ok : CrcVerdict::bad;
  std::string dataDetail;
  if (found.cutShort) {
    check.data = codec::Ending::endsEarly;
    dataDetail = cutShortDetail(found.readError, found.missingBytes);
  } else {
    check.data = found.decoded.value_or(codec::Ending::ok);
    dataDetail = endingDetail(check.data);
  }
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

MemberCheck MemberReading::check(const MemberView& view, Reading reading, PieceWriter* writer) {
  const ArchiveMember& member = view.member;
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
  if (shared_.size() <= extent) shared_.resize(extent + 1);
  std::optional<ExtentFindings>& known = shared_[extent];
  bool enough = known && (reading == Reading::crcOnly || known->decoded);
  if (!enough) known = readExtent(view, reading, nullptr);
  return judge(view, *known);
}

}  // namespace zobrix::cli
