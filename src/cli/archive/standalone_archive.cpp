#include "cli/archive/standalone_archive.h"

#include "cli/archive/extent_member.h"
#include "cli/archive/extent_reader.h"
#include "codec/member_header.h"

namespace zobrix::cli {

namespace {

class StandaloneArchive final : public Archive {
 public:
  explicit StandaloneArchive(ByteSource source) : Archive(std::move(source)) {}

  ArchiveFormat format() const override { return ArchiveFormat::standalone; }
  std::size_t memberCount() const override { return 1; }
  DateSource recordedDates() const override { return DateSource::none; }
  ArchiveMember member(std::size_t) const override {
    ArchiveMember member;
    const std::string& path = file().path;
    std::size_t slash = path.rfind('/');
    member.name = slash == std::string::npos ? path : path.substr(slash + 1);
    member.extentBytes = member.storedBytes = file().size;
    member.fileTime = file().modified;
    return member;
  }
  std::unique_ptr<MemberReader> reader() const override;
  std::string summary() const override { return "a standalone file"; }
  // No directory, and so no CRC recorded of one.
  std::vector<Field> fields() const override {
    return {{"slots", nullptr}, {"free_slots", nullptr}, {"deleted_slots", nullptr}, {"directory_crc", "none"}};
  }
  TableLayout layout() const override { return recordLayout(); }
  void describe(const MemberView& view, MemberDescription& description) const override {
    describeRecords(view, std::nullopt, description);
  }
  std::string writtenMethod(const MemberView& view, bool asStored) const override {
    return recordsWrittenMethod(view, asStored);
  }
};

// The file is the member: nothing records a CRC of it.
class StandaloneReader final : public MemberReader {
 public:
  explicit StandaloneReader(const StandaloneArchive& archive) : archive_(archive) {}

  MemberView view(const ArchiveMember& member) override {
    return {member, extentHeader(archive_.file(), member, counts_), {}};
  }
  MemberCheck check(const MemberView& view, Reading reading, PieceWriter* writer) override {
    return judgeExtent(view, readExtent(archive_.file(), view, reading, writer, decoders_, counts_), 0, reading);
  }

 private:
  const StandaloneArchive& archive_;
  codec::Decoders decoders_;
};

std::unique_ptr<MemberReader> StandaloneArchive::reader() const { return std::make_unique<StandaloneReader>(*this); }

}  // namespace

bool looksLikeStandalone(const ByteSource& source) {
  ExtentReader bytes(source, 0, source.size);
  return codec::readMemberHeader(bytes).method != codec::Method::stored;
}

std::unique_ptr<Archive> openStandaloneArchive(ByteSource source, std::string&) {
  return std::make_unique<StandaloneArchive>(std::move(source));
}

}  // namespace zobrix::cli
