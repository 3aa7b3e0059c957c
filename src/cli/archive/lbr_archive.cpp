#include "cli/archive/lbr_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <vector>

#include "lbr/entry_dates.h"
#include "cli/archive/extent_reader.h"
#include "cli/report/file_names.h"
#include "codec/crc16.h"

namespace zobrix::cli {

namespace {

constexpr std::size_t kBlankNameBytes = 11;
constexpr std::uint32_t kNoSlot = 0;

// What is kept of an active entry: where to find it, and what the checks
// of its place found.
struct ActiveEntry {
  std::uint32_t slot = 0;
  Placement placement = Placement::fine;
  std::uint32_t overlappedSlot = kNoSlot;  // overlapsMember: the other entry
  std::uint32_t sharedExtent = 0;          // 0: none; else its number + 1
};

class LbrArchive final : public Archive {
 public:
  LbrArchive(ArchiveFile file, std::vector<std::uint8_t> directory)
      : Archive(std::move(file)), directory_(std::move(directory)) {
    readEntries();
    checkPlacement();
  }

  ArchiveFormat format() const override { return ArchiveFormat::lbr; }
  std::size_t memberCount() const override { return active_.size(); }
  ArchiveMember member(std::size_t index) const override;
  std::optional<DirectorySummary> directory() const override { return summary_; }

 private:
  DirectoryEntry entryAt(std::uint32_t slot) const { return decodeEntry(directory_.data() + slot * kEntrySize); }
  void readEntries();
  void checkPlacement();

  std::vector<std::uint8_t> directory_;
  std::vector<ActiveEntry> active_;  // in directory order
  DirectorySummary summary_;
};

std::uint64_t offsetOf(const DirectoryEntry& entry) { return entry.index * kRecordSize; }
std::uint64_t extentOf(const DirectoryEntry& entry) { return entry.length * kRecordSize; }

void LbrArchive::readEntries() {
  summary_.slots = static_cast<std::uint32_t>(directory_.size() / kEntrySize);
  summary_.storedCrc = wordAt(directory_.data() + entry_field::kCrc);
  summary_.computedCrc = directoryCrc(directory_);

  SlotCount count;
  for (std::uint32_t slot = 1; slot < summary_.slots; ++slot) {
    std::uint8_t status = directory_[slot * kEntrySize + entry_field::kStatus];
    count.add(status);
    if (status == kEntryActive) {
      active_.push_back({slot});
    } else if (status != kEntryNeverUsed) {
      ++summary_.deletedSlots;
    }
  }
  summary_.freeSlots = summary_.slots - count.used();
}

// Marks entries whose records are the directory's or another entry's, and
// gives the entries of each extent that more than one names its number.
void LbrArchive::checkPlacement() {
  const std::uint16_t directoryRecords = static_cast<std::uint16_t>(directory_.size() / kRecordSize);
  struct Extent {
    std::uint64_t offset;
    std::uint64_t bytes;
    std::uint8_t pad;      // the entry's pad count: what of the records it reads
    std::uint32_t member;  // index into active_
  };
  std::vector<Extent> extents;
  for (std::uint32_t i = 0; i < active_.size(); ++i) {
    DirectoryEntry entry = entryAt(active_[i].slot);
    if (entry.length == 0) continue;
    if (entry.index < directoryRecords) {
      active_[i].placement = Placement::overlapsDirectory;
      continue;
    }
    extents.push_back({offsetOf(entry), extentOf(entry), entry.padCount, i});
  }
  // Entries of one extent, each extent numbered once. The pad count is part
  // of it: a stored member's bytes end where its own pad count says.
  const auto key = [](const Extent& extent) { return std::tuple(extent.offset, extent.bytes, extent.pad); };
  std::vector<Extent> byExtent = extents;
  std::sort(byExtent.begin(), byExtent.end(), [&](const Extent& a, const Extent& b) {
    return key(a) != key(b) ? key(a) < key(b) : a.member < b.member;
  });
  std::uint32_t sharedCount = 0;
  for (std::size_t k = 1; k < byExtent.size(); ++k) {
    const Extent& previous = byExtent[k - 1];
    if (key(previous) != key(byExtent[k])) continue;
    ActiveEntry& first = active_[previous.member];
    if (first.sharedExtent == 0) first.sharedExtent = ++sharedCount;
    active_[byExtent[k].member].sharedExtent = first.sharedExtent;
  }

  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.member < b.member;
  });
  // The extent reaching furthest so far: whatever starts before its end overlaps it.
  std::size_t furthest = 0;
  for (std::size_t k = 0; k < extents.size(); ++k) {
    const Extent& at = extents[k];
    if (k > 0) {
      const Extent& reach = extents[furthest];
      if (at.offset < reach.offset + reach.bytes) {
        ActiveEntry& member = active_[at.member];
        ActiveEntry& reached = active_[reach.member];
        member.placement = Placement::overlapsMember;
        member.overlappedSlot = reached.slot;
        if (reached.placement == Placement::fine) {
          reached.placement = Placement::overlapsMember;
          reached.overlappedSlot = member.slot;
        }
      }
      if (at.offset + at.bytes <= reach.offset + reach.bytes) continue;
    }
    furthest = k;
  }
}

ArchiveMember LbrArchive::member(std::size_t index) const {
  const ActiveEntry& active = active_[index];
  ArchiveMember member;
  member.slot = active.slot;
  member.entry = entryAt(active.slot);
  member.name = directoryName(member.entry);
  member.offset = offsetOf(member.entry);
  member.extentBytes = extentOf(member.entry);
  const std::uint8_t pad = member.entry.padCount;
  bool padded = member.entry.length > 0 && pad >= 1 && pad <= kMaxPadCount;
  member.storedBytes = member.extentBytes - (padded ? pad : 0);
  member.placement = active.placement;
  if (active.overlappedSlot != kNoSlot) member.overlapped = directoryName(entryAt(active.overlappedSlot));
  if (active.sharedExtent != 0) member.sharedExtent = active.sharedExtent - 1;
  member.created = entryDate(member.entry.createdDate, member.entry.createdTime);
  member.modified = memberDate(member.entry, false);
  return member;
}

}  // namespace

bool looksLikeLibrary(const ArchiveFile& file) {
  std::uint8_t entry0[kEntrySize] = {};
  if (!readExactly(file.fd(), entry0, kEntrySize, 0)) return false;
  DirectoryEntry entry = decodeEntry(entry0);
  bool blank = std::all_of(entry0 + entry_field::kName, entry0 + entry_field::kName + kBlankNameBytes,
                           [](std::uint8_t c) { return c == ' '; });
  return entry.status == kEntryActive && blank && entry.index == 0 && entry.length >= 1 &&
         entry.length * kRecordSize <= file.size;
}

std::unique_ptr<Archive> openLbrArchive(ArchiveFile file, std::string& failure) {
  std::uint8_t entry0[kEntrySize] = {};
  std::vector<std::uint8_t> directory;
  errno = 0;
  if (readExactly(file.fd(), entry0, kEntrySize, 0)) {
    directory.resize(decodeEntry(entry0).length * kRecordSize);
    if (readExactly(file.fd(), directory.data(), directory.size(), 0))
      return std::make_unique<LbrArchive>(std::move(file), std::move(directory));
  }
  failure = file.path + ": cannot read its directory: " + std::strerror(errno ? errno : EIO);
  return nullptr;
}

}  // namespace zobrix::cli
