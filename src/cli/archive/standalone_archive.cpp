#include "cli/archive/standalone_archive.h"

#include "cli/archive/extent_reader.h"
#include "codec/member_header.h"

namespace zobrix::cli {

namespace {

class StandaloneArchive final : public Archive {
 public:
  explicit StandaloneArchive(ArchiveFile file) : Archive(std::move(file)) {}

  ArchiveFormat format() const override { return ArchiveFormat::standalone; }
  std::size_t memberCount() const override { return 1; }
  ArchiveMember member(std::size_t) const override {
    ArchiveMember member;
    const std::string& path = file().path;
    std::size_t slash = path.rfind('/');
    member.name = slash == std::string::npos ? path : path.substr(slash + 1);
    member.entry.status = kEntryActive;
    member.extentBytes = member.storedBytes = file().size;
    member.hasEntry = false;
    member.fileTime = file().modified;
    return member;
  }
};

}  // namespace

bool looksLikeStandalone(const ArchiveFile& file) {
  ExtentReader source(file.fd(), 0, file.size, file.size);
  return codec::readMemberHeader(source).method != codec::Method::stored;
}

std::unique_ptr<Archive> openStandaloneArchive(ArchiveFile file) {
  return std::make_unique<StandaloneArchive>(std::move(file));
}

}  // namespace zobrix::cli
