/*
 * Judges a library member by running its records through a MemberSource and turning what that run
 * found into a MemberCheck. viewMember reads just the header, which decodedName and shownMethod
 * then use; checkMember opens a source of its own and starts again from the member's first byte.
 * Data cut short outranks a bad CRC, and a bad CRC outranks a fault the decoder reported.
 */
#include "cli/member_check.h"

#include <cstring>

namespace zobrix::cli {

namespace {

MemberResult fromEnding(codec::Ending ending) {
  switch (ending) {
    case codec::Ending::ok: return MemberResult::ok;
    case codec::Ending::okChecksumVariant: return MemberResult::okChecksumVariant;
    case codec::Ending::checksumBad: return MemberResult::checksumBad;
    case codec::Ending::endsEarly: return MemberResult::endsEarly;
    case codec::Ending::corrupt: return MemberResult::corrupt;
  }
  return MemberResult::corrupt;
}

std::string endingDetail(MemberResult result) {
  switch (result) {
    case MemberResult::checksumBad: return "its checksum does not agree with the decoded bytes";
    case MemberResult::endsEarly: return "its data ends before its end code";
    case MemberResult::corrupt: return "its data cannot be decoded";
    default: return "";
  }
}

std::string cutShortDetail(const MemberSource& source) {
  // A read error is named only when no bytes are missing; otherwise the message gives the count,
  // with the singular for exactly 1.
  if (source.readError() != 0 && source.missingBytes() == 0)
    return std::string("it cannot be read: ") + std::strerror(source.readError());
  std::uint64_t missing = source.missingBytes();
  return "the library ends " + std::to_string(missing) + (missing == 1 ? " byte" : " bytes") +
         " inside this member";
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

std::string_view crcName(CrcVerdict verdict) {
  switch (verdict) {
    case CrcVerdict::none: return "none";
    case CrcVerdict::ok: return "ok";
    case CrcVerdict::bad: return "bad";
  }
  return "none";
}

MemberView viewMember(const ScriptLibrary& library, const LibraryMember& member) {
  MemberView view{&member, {}};
  // Records inside the directory are not read for a header: the view keeps the default one, whose
  // method is stored.
  if (member.placement == Placement::overlapsDirectory) return view;
  MemberSource source(library.file.get(), member.offset, member.recordBytes, library.fileSize);
  view.header = readMemberHeader(source);
  return view;
}

std::string decodedName(const MemberView& view, bool asStored) {
  if (asStored || view.header.method == codec::Method::stored) return view.member->directoryName;
  return view.header.name;
}

codec::Method shownMethod(const MemberView& view, bool asStored) {
  return asStored ? codec::Method::stored : view.header.method;
}

MemberCheck checkMember(const ScriptLibrary& library, const MemberView& view, Reading reading,
                        PieceWriter& writer) {
  const LibraryMember& member = *view.member;
  MemberCheck check;
  if (member.placement == Placement::overlapsDirectory) {
    check.result = MemberResult::corrupt;
    check.detail = "its records lie inside the directory";
    // Nothing has been read, so a recorded CRC counts as bad without a comparison; an entry CRC of
    // 0 means none was recorded.
    check.crc = member.entry.crc == 0 ? CrcVerdict::none : CrcVerdict::bad;
    return check;
  }
  MemberSource source(library.file.get(), member.offset, member.recordBytes, library.fileSize);
  codec::Ending ending = codec::Ending::ok;
  if (reading != Reading::crcOnly) {
    OutputSink sink(writer);
    if (reading == Reading::asStored) {
      // A default header has the stored method, so decodeMember copies all recordBytes, not just
      // the first storedBytes.
      ending = decodeMember(source, MemberHeader{}, sink, member.recordBytes);
    } else {
      // Read again although the view holds a header: this source is new, and the decoder must go
      // on from the byte after the header.
      MemberHeader header = readMemberHeader(source);
      ending = decodeMember(source, header, sink, member.storedBytes);
    }
    sink.finish();
  }
  // A decoder can stop before the last record, and crcOnly has read nothing yet; the CRC covers
  // the records to their end, so the rest is read before it is asked for.
  source.drain();

  bool recorded = !library.standalone && member.entry.crc != 0;
  if (recorded) check.crc = !source.cutShort() && source.crc() == member.entry.crc ? CrcVerdict::ok : CrcVerdict::bad;
  if (source.cutShort()) {
    check.result = MemberResult::endsEarly;
    check.detail = cutShortDetail(source);
  } else if (check.crc == CrcVerdict::bad) {
    check.result = MemberResult::crcBad;
    check.detail = "its CRC does not agree with its records";
  } else {
    // Under crcOnly no decode ran and ending is still ok, so only the CRC and a cut can fail the
    // member.
    check.result = fromEnding(ending);
    check.detail = endingDetail(check.result);
  }
  return check;
}

}  // namespace zobrix::cli
