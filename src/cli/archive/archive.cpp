#include "cli/archive/archive.h"

#include <array>
#include <utility>

#include "cli/archive/arc_archive.h"
#include "cli/archive/file_names.h"
#include "cli/archive/lbr_archive.h"
#include "cli/archive/standalone_archive.h"
#include "platform/ascii.h"

namespace zobrix::cli {

namespace {

struct FormatReader {
  bool (*bids)(const ByteSource& source);
  std::unique_ptr<Archive> (*open)(ByteSource source, std::string& failure);
  // Its bid searches behind a self-extracting program's code: asked only
  // where Bidding::selfExtracting allows.
  bool searchesPrograms = false;
};

// The bid order, the one place it is kept: LBR first, whose entry 0 is the
// strictest test; then a standalone packed file, whose marks at offset 0
// an ARC archive's looser test (a header behind a lead) could take; then
// ARC. An LZH reader goes before ARC: a level-0 LZH header can begin 1A 02.
constexpr std::array kReaders = {
    FormatReader{looksLikeLibrary, openLbrArchive},
    FormatReader{looksLikeStandalone, openStandaloneArchive},
    FormatReader{looksLikeArc, openArcArchive},
};

}  // namespace

std::string_view formatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::lbr: return "lbr";
    case ArchiveFormat::standalone: return "standalone";
    case ArchiveFormat::arc: return "arc";
  }
  return "lbr";
}

std::string decodedName(const MemberView& view, bool asStored) {
  if (asStored || view.header.method == codec::Method::stored) return view.member.name;
  return view.header.name;
}

std::vector<std::string> memberNames(const MemberView& view) {
  std::vector<std::string> names;
  for (std::string name : {view.member.name, view.header.name, targetName(view.header.name, false).name}) {
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

CrcVerdict directoryVerdict(const Archive& archive) { return archive.directoryCrc(); }

bool isPackedFile(const Archive& archive) {
  if (archive.memberCount() != 1) return false;
  const ArchiveMember only = archive.member(0);
  return only.offset == 0 && only.storedBytes == archive.file().size;
}

std::string_view dateSourceName(DateSource source) {
  switch (source) {
    case DateSource::none: return "";
    case DateSource::directory: return "directory";
    case DateSource::header: return "header";
    case DateSource::file: return "file";
  }
  return "";
}

DateSource dateSourceOf(const Archive& archive, const ArchiveMember& member) {
  if (member.created || member.modified) return archive.recordedDates();
  return member.fileTime ? DateSource::file : DateSource::none;
}

bool namesAProgram(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string extension = ascii::upper(name.substr(name.size() - 4));
  return extension == ".COM" || extension == ".EXE";
}

namespace {

bool bids(const FormatReader& reader, const ByteSource& source, const Bidding& bidding) {
  return (!reader.searchesPrograms || bidding.selfExtracting) && reader.bids(source);
}

}  // namespace

bool anyReaderBids(const ByteSource& source, const Bidding& bidding) {
  for (const FormatReader& reader : kReaders) {
    if (bids(reader, source, bidding)) return true;
  }
  return false;
}

OpenedArchive openArchive(ByteSource source, const Bidding& bidding) {
  OpenedArchive opened;
  for (const FormatReader& reader : kReaders) {
    if (!bids(reader, source, bidding)) continue;
    opened.archive = reader.open(std::move(source), opened.message);
    if (opened.archive) opened.status = OpenStatus::ok;
    return opened;
  }
  opened.status = OpenStatus::notLibrary;
  opened.message = source.path + ": not a library or archive";
  return opened;
}

OpenedArchive openArchive(const std::string& path) {
  ByteSource source;
  OpenedArchive opened;
  if (!openByteSource(path, source, opened.message)) return opened;
  return openArchive(std::move(source));
}

}  // namespace zobrix::cli
