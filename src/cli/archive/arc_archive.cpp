#include "cli/archive/arc_archive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cli/archive/extent_reader.h"
#include "cli/archive/file_names.h"
#include "cli/archive/packed_member.h"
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

  MemberView view(const ArchiveMember& member) override;
  MemberCheck check(const MemberView& view, Reading reading, PieceWriter* writer) override;

 private:
  // The archive's packing of a member, as PackedMembers undoes it; a
  // stored member's start as much of it as the window asks for.
  auto unpacker(const ArchiveMember& member) {
    const codec::ArcHeader& arc = archive_.header(member.index);
    return [this, &arc](ExtentReader& source, auto& sink, std::optional<std::uint64_t> window) {
      if (window && codec::isArcStored(arc.method)) {
        LimitedSource<ExtentReader> start(source, *window);
        codec::copyAll(start, sink);
        return codec::ArcDecodeResult::ok;
      }
      const std::uint64_t size = std::min<std::uint64_t>(arc.originalSize, window.value_or(arc.originalSize));
      return codec::decodeArcData(arc.method, source, sink, size, arcDecoders());
    };
  }
  codec::ArcDecoders& arcDecoders();

  const ArcArchive& archive_;
  PackedMembers packed_;
  std::unique_ptr<codec::ArcDecoders> arcDecoders_;  // made for the first member that needs them
};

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

MemberView ArcReader::view(const ArchiveMember& member) {
  if (!decodable(archive_.header(member.index))) return {member, {}, {}};
  return {member, packed_.innerHeader(archive_.file(), member, unpacker(member), counts_), {}};
}

// The packing's faults in its own words. A method this program does not
// decode gives no bytes to sum: its CRC is not judged.
MemberCheck ArcReader::check(const MemberView& view, Reading reading, PieceWriter* writer) {
  const codec::ArcHeader& arc = archive_.header(view.member.index);
  const PackingFault unsupported{MemberResult::unsupported, codec::Ending::corrupt,
                                 arc.method == codec::ArcMethod::crunched8
                                     ? "method 8 with other than 12 bits a code, which this program does not decode"
                                     : "method " + std::to_string(arc.methodByte) +
                                           ", which this program does not decode"};
  if (!decodable(arc)) return judgePacked({}, unsupported, std::nullopt);
  const auto found = packed_.read(archive_.file(), view, reading, writer, unpacker(view.member), counts_);
  return judgePacked(found, packingFault(found, arc.originalSize, unsupported), PackedFacts{arc.crc, arc.originalSize, arc.compressedSize});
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
