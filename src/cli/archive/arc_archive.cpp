#include "cli/archive/arc_archive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cli/archive/extent_reader.h"
#include "cli/archive/file_names.h"
#include "cli/archive/piece_pipe.h"
#include "codec/arc_decoders.h"
#include "codec/arc_recognition.h"
#include "codec/crc16_arc.h"
#include "codec/decoding.h"
#include "codec/magic.h"

namespace zobrix::cli {

namespace {

// A DOS date and time as a date, when every field is in range.
std::optional<EntryDate> entryDateOf(const codec::DosDateTime& dos) {
  // A day the calendar has: 29 February only in a leap year.
  const std::chrono::year_month_day date{std::chrono::year(dos.year), std::chrono::month(static_cast<unsigned>(dos.month)),
                                         std::chrono::day(static_cast<unsigned>(dos.day))};
  if (!date.ok()) return std::nullopt;
  if (dos.hour > 23 || dos.minute > 59 || dos.second > 59) return std::nullopt;
  return EntryDate{dos.year, dos.month, dos.day, dos.hour, dos.minute, dos.second};
}

std::string offsetText(std::uint64_t offset) { return std::to_string(offset); }

bool decodable(const codec::ArcHeader& header) { return header.method != codec::ArcMethod::unsupported; }

// "crunched-8", or "method-N" for a method without a name of its own.
std::string methodName(const codec::ArcHeader& header) {
  const std::string_view name = codec::arcMethodName(header.method);
  return name.empty() ? "method-" + std::to_string(header.methodByte) : std::string(name);
}

// The squeezed, crunched or CrLZH file a member holds, by method name;
// empty when there is none.
std::string innerMethodName(const MemberView& view) {
  if (view.header.method == codec::Method::stored) return "";
  return std::string(codec::methodName(view.header.method));
}

class ArcArchive final : public Archive {
 public:
  explicit ArcArchive(ByteSource source, std::uint64_t start) : Archive(std::move(source)) { walk(start); }

  ArchiveFormat format() const override { return ArchiveFormat::arc; }
  std::size_t memberCount() const override { return members_.size(); }
  ArchiveMember member(std::size_t index) const override;
  const std::vector<ArchiveProblem>& problems() const override { return problems_; }
  std::unique_ptr<MemberReader> reader() const override;
  std::string summary() const override { return "an ARC archive"; }
  // An ARC archive keeps no directory, nor a CRC of its own.
  std::vector<Field> fields() const override {
    return {{"slots", nullptr}, {"free_slots", nullptr}, {"deleted_slots", nullptr}, {"directory_crc", nullptr}};
  }
  // Its members' original sizes, and the method of the file each may hold.
  TableLayout layout() const override { return {{{"CRC", 4}}, {{"Inner", 10}}, true}; }
  void describe(const MemberView& view, MemberDescription& description) const override;
  // The archive's method, joined by "+" to the method of the file inside
  // when that was decoded too ("packed+crlzh-1").
  std::string writtenMethod(const MemberView& view, bool asStored) const override {
    const std::string outer = methodName(header(view.member.index));
    const std::string inner = asStored ? "" : innerMethodName(view);
    return inner.empty() ? outer : outer + "+" + inner;
  }

  const codec::ArcHeader& header(std::size_t index) const { return members_[index].header; }
  std::uint64_t dataOffset(std::size_t index) const { return members_[index].dataOffset; }

 private:
  struct Kept {
    std::uint64_t dataOffset;  // the first byte after its header
    codec::ArcHeader header;
  };

  void walk(std::uint64_t offset);
  void problem(std::string text, bool fails = true) { problems_.push_back({std::move(text), fails}); }

  std::vector<Kept> members_;
  std::vector<ArchiveProblem> problems_;
};

// Reads an archive's members: the archive's packing undone, and then, when
// decoding is asked for, the squeezed, crunched or CrLZH file it gives.
class ArcReader final : public MemberReader {
 public:
  explicit ArcReader(const ArcArchive& archive) : archive_(archive) {}

  MemberView view(const ArchiveMember& member) override { return {member, innerHeader(member), {}}; }
  MemberCheck check(const MemberView& view, Reading reading, PieceWriter* writer) override {
    return judge(view, read(view, reading, writer));
  }

 private:
  // What reading a member found.
  struct Findings {
    codec::ArcDecodeResult outer = codec::ArcDecodeResult::ok;  // the archive's own packing
    std::uint16_t crc = 0;               // of the bytes the archive's packing gave
    std::uint64_t outerBytes = 0;        // how many those were
    std::optional<codec::Ending> inner;  // the squeezed, crunched or CrLZH file inside, when decoded
    std::uint64_t decodedBytes = 0;      // what the reading gave in the end
    bool cutShort = false;               // the archive ends inside the member's data
    std::uint64_t missingBytes = 0;
    int readError = 0;
  };

  std::vector<std::uint8_t> prefix(const ArchiveMember& member, std::uint64_t window);
  codec::MemberHeader innerHeader(const ArchiveMember& member);
  Findings read(const MemberView& view, Reading reading, PieceWriter* writer);
  MemberCheck judge(const MemberView& view, const Findings& found) const;
  codec::ArcDecoders& arcDecoders();

  const ArcArchive& archive_;
  codec::Decoders decoders_;
  std::unique_ptr<codec::ArcDecoders> arcDecoders_;  // made for the first member that needs them
};

// Where a member's decoded bytes must show a compressed file's header for
// it to be decoded once more: far more than any real header takes.
constexpr std::uint64_t kInnerHeaderWindow = 64 * 1024;
constexpr std::uint64_t kMarkBytes = 2;  // the two bytes that open a compressed file

// Gathers the first bytes of a decode.
struct PrefixSink {
  std::vector<std::uint8_t>& bytes;
  void emitByte(std::uint8_t byte) { bytes.push_back(byte); }
  void emitBytes(const std::uint8_t* data, std::size_t count) { bytes.insert(bytes.end(), data, data + count); }
};

codec::BodyFormat bodyFormat(const codec::MemberHeader& header) {
  return {header.method, header.checksumPresent, header.squeezedChecksum};
}

// From header to header by the sizes they give, never by looking for the
// marker: data and names are full of 0x1A. Nothing after the end marker
// belongs to the archive.
void ArcArchive::walk(std::uint64_t offset) {
  const ByteSource& archive = file();
  for (;;) {
    std::uint8_t bytes[codec::kArcHeaderSize] = {};
    std::size_t have = static_cast<std::size_t>(
        std::min<std::uint64_t>(codec::kArcHeaderSize, offset < archive.size ? archive.size - offset : 0));
    if (have > 0 && !archive.readExactly(bytes, have, offset)) have = 0;
    codec::ArcHeader header;
    switch (codec::parseArcHeader({bytes, have}, header)) {
      case codec::ArcHeaderRead::ok: break;
      case codec::ArcHeaderRead::noHeader:
        problem("no end marker: the archive stops at offset " + offsetText(offset) +
                "; the members before it are kept");
        return;
      case codec::ArcHeaderRead::badMarker:
        problem("bad header at offset " + offsetText(offset) + ": no 0x1A marker; nothing after it is read");
        return;
      case codec::ArcHeaderRead::truncated:
        problem("the archive ends inside the header at offset " + offsetText(offset));
        return;
    }
    const std::uint64_t data = offset + header.size;
    const std::string method = std::to_string(header.methodByte);
    bool kept = false;  // a member: its reading tells of data that runs past the end
    switch (header.method) {
      case codec::ArcMethod::end:
      case codec::ArcMethod::subdirectoryEnd: return;  // at the top level, 1A 1F ends the archive too
      case codec::ArcMethod::unknown:
        problem("unknown method " + method + " at offset " + offsetText(offset) + "; nothing after it is read");
        return;
      case codec::ArcMethod::acorn:
        problem("not a CP/M or DOS archive member (an Acorn one, method " + method + ") at offset " +
                offsetText(offset) + "; nothing after it is read");
        return;
      case codec::ArcMethod::information: break;  // not a file: passed over in silence
      case codec::ArcMethod::subdirectory:
        problem(shownText(std::string(header.name.view())) + ": a subdirectory, not supported; skipped");
        break;
      case codec::ArcMethod::storedOld:
      case codec::ArcMethod::stored:
      case codec::ArcMethod::packed:
      case codec::ArcMethod::squeezed:
      case codec::ArcMethod::crunched5:
      case codec::ArcMethod::crunched6:
      case codec::ArcMethod::crunched7:
      case codec::ArcMethod::crunched8:
      case codec::ArcMethod::squashed:
      case codec::ArcMethod::unsupported:
        members_.push_back({data, header});
        kept = true;
        break;
    }
    if (data + header.compressedSize > archive.size) {
      if (!kept)
        problem("the archive ends " + std::to_string(data + header.compressedSize - archive.size) +
                " bytes inside the record at offset " + offsetText(offset) + " (method " + method + ")");
      return;
    }
    offset = data + header.compressedSize;
  }
}

ArchiveMember ArcArchive::member(std::size_t index) const {
  const Kept& kept = members_[index];
  const codec::ArcHeader& header = kept.header;
  ArchiveMember member;
  member.index = index;
  member.slot = static_cast<std::uint32_t>(index + 1);
  member.name = std::string(header.name.view());
  member.offset = kept.dataOffset;
  member.extentBytes = member.storedBytes = header.compressedSize;
  member.originalBytes = header.originalSize;
  member.modified = member.created = entryDateOf(header.dateTime());  // one date serves as both
  return member;
}

std::unique_ptr<MemberReader> ArcArchive::reader() const { return std::make_unique<ArcReader>(*this); }

void ArcArchive::describe(const MemberView& view, MemberDescription& description) const {
  const codec::ArcHeader& arc = header(view.member.index);
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", arc.crc);
  const std::string inner = innerMethodName(view);
  description.method = methodName(arc);
  description.where = {crc};
  description.methods = {inner.empty() ? "-" : inner};
  description.placeFields = {{"records", nullptr}, {"pad", nullptr}};
  description.methodFields = {{"inner_method", inner.empty() ? FieldValue(nullptr) : FieldValue(inner)}};
  description.verboseFields = {{"first_record", nullptr}, {"crc_value", std::uint64_t{arc.crc}}};
}

codec::ArcDecoders& ArcReader::arcDecoders() {
  if (!arcDecoders_) arcDecoders_ = std::make_unique<codec::ArcDecoders>();
  return *arcDecoders_;
}

// The first `window` bytes of a member once the archive's packing is undone.
std::vector<std::uint8_t> ArcReader::prefix(const ArchiveMember& member, std::uint64_t window) {
  const codec::ArcHeader& arc = archive_.header(member.index);
  const bool stored = codec::isArcStored(arc.method);
  ExtentReader source(archive_.file(), member.offset, member.extentBytes, ExtentCrc::none);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(window, stored ? member.extentBytes : arc.originalSize)));
  PrefixSink sink{bytes};
  if (stored) {
    LimitedSource<ExtentReader> start(source, window);
    codec::copyAll(start, sink);
  } else {
    codec::decodeArcData(arc.method, source, sink, std::min<std::uint64_t>(arc.originalSize, window), arcDecoders());
  }
  counts_.bytesRead += source.bytesRead();
  return bytes;
}

// A member's bytes, once its archive's packing is undone, may begin as a
// squeezed, crunched or CrLZH file does: the header is read from their
// first bytes. Most members begin otherwise, which their first two bytes
// tell for far less decoding than the header's window takes.
codec::MemberHeader ArcReader::innerHeader(const ArchiveMember& member) {
  if (!decodable(archive_.header(member.index))) return {};
  const std::vector<std::uint8_t> marks = prefix(member, kMarkBytes);
  if (marks.size() < kMarkBytes || codec::identify(marks[0], marks[1]) == codec::Family::stored) return {};
  const std::vector<std::uint8_t> start = prefix(member, kInnerHeaderWindow);
  codec::MemorySource bytes{start.data(), start.data() + start.size()};
  codec::MemberHeader header = codec::readMemberHeader(bytes);
  if (!header.complete) header = {};  // a header that does not end inside the window is none
  return header;
}

// The archive's packing undone, then (when the result is a compressed
// file and decoding is asked for) that file decoded in turn, as the first
// decoder gives it: the archive's packing on a thread of its own into a
// PiecePipe, which the second decoder reads on this one. So a member costs
// a few pieces of memory and no disk, whatever it decodes to; the first
// decoder runs on to the member's end when the second stops early, since
// the CRC is of all its bytes.
ArcReader::Findings ArcReader::read(const MemberView& view, Reading reading, PieceWriter* writer) {
  const ArchiveMember& member = view.member;
  const codec::ArcHeader& arc = archive_.header(member.index);
  Findings found;
  if (!decodable(arc)) {
    found.outer = codec::ArcDecodeResult::unsupported;
    return found;
  }
  ExtentReader source(archive_.file(), member.offset, member.extentBytes, ExtentCrc::none);
  DiscardWriter nowhere;
  OutputSink out(writer != nullptr ? *writer : nowhere);
  codec::ArcDecoders& decoders = arcDecoders();
  const bool inner = reading == Reading::decoded && view.header.method != codec::Method::stored;
  if (inner) {
    PiecePipe pipe;
    pipe.start([&](PiecePipe::Writer& piped) {
      codec::Crc16ArcSink<PiecePipe::Writer> summed{piped};
      found.outer = codec::decodeArcData(arc.method, source, summed, arc.originalSize, decoders);
      found.crc = summed.crc;
      found.outerBytes = summed.count;
    });
    PiecePipe::Reader& back = pipe.reader();
    codec::MemberHeader header = codec::readMemberHeader(back);
    found.inner = header.complete ? codec::decodeBody(decoders_, bodyFormat(header), back, out)
                                  : codec::Ending::endsEarly;
    pipe.finish();
  } else {
    codec::Crc16ArcSink<OutputSink> summed{out};
    found.outer = codec::decodeArcData(arc.method, source, summed, arc.originalSize, decoders);
    found.crc = summed.crc;
    found.outerBytes = summed.count;
  }
  out.finish();
  found.decodedBytes = out.total();
  ++counts_.decodes;
  found.cutShort = source.cutShort();
  found.missingBytes = source.missingBytes();
  found.readError = source.readError();
  counts_.bytesRead += source.bytesRead();
  return found;
}

// One finding for a member: the archive has no CRC of its own for the
// stored bytes, only one of the decoded file, so the packing's faults come
// first, then that CRC, then the inner file's decode.
MemberCheck ArcReader::judge(const MemberView& view, const Findings& found) const {
  const codec::ArcHeader& arc = archive_.header(view.member.index);
  MemberCheck check;
  check.crcOf = CrcOf::decodedBytes;
  check.cutShort = found.cutShort;
  check.decodedBytes = found.decodedBytes;
  // A method this program does not decode gives no bytes to sum: its CRC is not judged.
  if (decodable(arc)) check.crc = found.crc == arc.crc ? CrcVerdict::ok : CrcVerdict::bad;
  auto verdict = [&](MemberResult result, codec::Ending data, std::string detail) {
    check.result = result;
    check.data = data;
    check.detail = std::move(detail);
    return check;
  };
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
                         : "method " + std::to_string(arc.methodByte) + ", which this program does not decode");
  }
  if (check.crc == CrcVerdict::bad)
    return verdict(MemberResult::crcBad, codec::Ending::ok, "its CRC does not agree with its decoded bytes");
  // The bytes agree with the CRC, but not with the header: a stored member
  // of another length, a squeezed one whose end code comes early, or data
  // behind a header that gives no bytes (and so the CRC of none).
  if (found.outerBytes != arc.originalSize)
    return verdict(MemberResult::sizeBad, codec::Ending::ok,
                   "its header gives " + std::to_string(arc.originalSize) + " bytes, its data holds " +
                       std::to_string(found.outerBytes));
  if (arc.originalSize == 0 && arc.compressedSize > 0)
    return verdict(MemberResult::sizeBad, codec::Ending::ok,
                   "its header gives 0 bytes, yet it holds " + std::to_string(arc.compressedSize) + " bytes of data");
  const codec::Ending inner = found.inner.value_or(codec::Ending::ok);
  std::string detail = endingDetail(inner);
  if (!detail.empty()) detail = "the file inside: " + detail;
  return verdict(resultOf(inner), inner, detail);
}

}  // namespace

bool looksLikeArc(const ByteSource& source) {
  std::uint8_t first[codec::kArcRecognitionBytes] = {};
  std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof first, source.size));
  if (have > 0 && !source.readExactly(first, have, 0)) return false;
  return codec::recognizeArc({first, have}, source.size).verdict == codec::ArcVerdict::archive;
}

std::unique_ptr<Archive> openArcArchive(ByteSource source, std::string&) {
  std::uint8_t first[codec::kArcRecognitionBytes] = {};
  std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof first, source.size));
  if (have > 0) source.readExactly(first, have, 0);
  std::uint64_t start = codec::recognizeArc({first, have}, source.size).start;
  return std::make_unique<ArcArchive>(std::move(source), start);
}

}  // namespace zobrix::cli
