// Arbitrary bytes as a file the readers open, held in memory (the first
// byte's low bit says whether the search behind a self-extracting program
// is allowed); where it opens as an LZH archive, every member is looked at and read
// through the reader interface, as stored and decoded, and the rules the
// reader keeps are checked: a member's folders and path are clean (no
// empty, "." or ".." part, no separator inside a folder), only files have
// folders, a directory or a link gives no bytes, a compressed method never
// gives more than the original size, and reading a member again after
// every other gives the same bytes (the decoders kept for the archive
// carry nothing from one member to the next).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/member_reading.h"

namespace {

using namespace zobrix::cli;

void check(bool rule) {
  if (!rule) std::abort();
}

// The bytes a reading gave, by their count and a hash.
class Digest final : public PieceWriter {
 public:
  void write(const std::uint8_t* bytes, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211u;
    count_ += count;
  }
  bool operator==(const Digest& other) const { return hash_ == other.hash_ && count_ == other.count_; }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t hash_ = 14695981039346656037u;
  std::uint64_t count_ = 0;
};

void checkPath(std::string_view path) {
  if (path.empty()) return;  // a member without a name
  std::size_t from = 0;
  for (;;) {
    const std::size_t to = path.find('/', from);
    const std::string_view part = path.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
    check(!part.empty() && part != "." && part != "..");
    if (to == std::string_view::npos) return;
    from = to + 1;
  }
}

bool storedMethod(const std::string& method) { return method == "-lh0-" || method == "-lz4-" || method == "-pm0-"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  ByteSource source;
  source.path = "FUZZ.COM";
  source.memory.assign(data + 1, data + size);
  source.size = size - 1;
  const OpenedArchive opened = openArchive(std::move(source), Bidding{(data[0] & 1) != 0});
  if (opened.status != OpenStatus::ok || opened.archive->format() != ArchiveFormat::lzh) return 0;
  const Archive& archive = *opened.archive;
  archive.summary();
  archive.fields();
  MemberReading reading(archive);
  std::vector<Digest> first;
  MemberDescription description;
  for (std::size_t i = 0; i < archive.memberCount(); ++i) {
    const ArchiveMember member = archive.member(i);
    check(member.index == i && member.slot == i + 1);
    check(member.kind == MemberKind::file || member.folders.empty());
    for (const std::string& folder : member.folders) {
      check(!folder.empty() && folder != "." && folder != ".." && folder.find('/') == std::string::npos);
    }
    const std::string_view name = member.name;
    checkPath(member.kind == MemberKind::link ? name.substr(0, name.find(" -> ")) : name);
    const MemberView view = reading.view(member);
    archive.describe(view, description);
    archive.writtenMethod(view, false);
    Digest stored;
    const MemberCheck asStored = reading.check(view, Reading::asStored, &stored);
    check(asStored.decodedBytes == stored.count());
    if (member.kind != MemberKind::file) check(stored.count() == 0 && isGood(asStored.result));
    if (!storedMethod(description.method)) check(stored.count() <= member.originalBytes.value_or(0));
    first.push_back(stored);
    Digest decoded;
    reading.check(view, Reading::decoded, &decoded);
    reading.check(view, Reading::crcOnly, nullptr);
  }
  for (std::size_t i = archive.memberCount(); i-- > 0;) {
    Digest again;
    reading.check(reading.view(archive.member(i)), Reading::asStored, &again);
    check(again == first[i]);
  }
  return 0;
}
