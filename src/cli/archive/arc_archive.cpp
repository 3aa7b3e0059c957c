#include "cli/archive/arc_archive.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "cli/archive/extent_reader.h"
#include "cli/report/file_names.h"
#include "codec/arc_recognition.h"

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

class ArcArchive final : public Archive {
 public:
  explicit ArcArchive(ArchiveFile file, std::uint64_t start) : Archive(std::move(file)) { walk(start); }

  ArchiveFormat format() const override { return ArchiveFormat::arc; }
  std::size_t memberCount() const override { return members_.size(); }
  ArchiveMember member(std::size_t index) const override;
  const std::vector<ArchiveProblem>& problems() const override { return problems_; }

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

// From header to header by the sizes they give, never by looking for the
// marker: data and names are full of 0x1A. Nothing after the end marker
// belongs to the archive.
void ArcArchive::walk(std::uint64_t offset) {
  const ArchiveFile& archive = file();
  for (;;) {
    std::uint8_t bytes[codec::kArcHeaderSize] = {};
    std::size_t have = static_cast<std::size_t>(
        std::min<std::uint64_t>(codec::kArcHeaderSize, offset < archive.size ? archive.size - offset : 0));
    if (have > 0 && !readExactly(archive.fd(), bytes, have, offset)) have = 0;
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
  member.slot = static_cast<std::uint32_t>(index + 1);
  member.name = std::string(header.name.view());
  member.offset = kept.dataOffset;
  member.extentBytes = member.storedBytes = header.compressedSize;
  member.hasEntry = false;
  member.modified = member.created = entryDateOf(header.dateTime());  // one date serves as both
  member.arc = ArcFields{header.method, header.methodByte, header.originalSize, header.crc};
  return member;
}

}  // namespace

bool looksLikeArc(const ArchiveFile& file) {
  std::uint8_t first[codec::kArcRecognitionBytes] = {};
  std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof first, file.size));
  if (have > 0 && !readExactly(file.fd(), first, have, 0)) return false;
  return codec::recognizeArc({first, have}, file.size).verdict == codec::ArcVerdict::archive;
}

std::unique_ptr<Archive> openArcArchive(ArchiveFile file) {
  std::uint8_t first[codec::kArcRecognitionBytes] = {};
  std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof first, file.size));
  if (have > 0) readExactly(file.fd(), first, have, 0);
  std::uint64_t start = codec::recognizeArc({first, have}, file.size).start;
  return std::make_unique<ArcArchive>(std::move(file), start);
}

}  // namespace zobrix::cli
