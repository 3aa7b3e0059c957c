#include "cli/archive/lbr_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <tuple>
#include <vector>

#include "cli/archive/extent_member.h"
#include "cli/archive/file_names.h"
#include "codec/crc16.h"
#include "lbr/entry_dates.h"
#include "lbr/member_name.h"

namespace zobrix::cli {

namespace {

constexpr std::size_t kBlankNameBytes = 11;
constexpr std::uint32_t kNoSlot = 0;
constexpr std::uint8_t kMaxPadCount = 127;

enum class Placement : std::uint8_t {
  fine,
  overlapsDirectory,  // its records are the directory's: nothing to read
  overlapsMember,     // shares records with another member (read all the same)
};

// A library's directory: kept whole up to kKeptWhole, which real libraries
// are far below; a larger one (up to the format's 8 MiB) is read again a
// window at a time as its entries are asked for, so that libraries nested
// in libraries hold little at each level however their directories are
// made. Entries are mostly asked for in order, with now and then one
// elsewhere (the entry whose records another shares): two windows are held.
class DirectoryBytes {
 public:
  static constexpr std::size_t kKeptWhole = 1u << 20;
  static constexpr std::size_t kWindow = 64 * 1024;
  static_assert(kWindow % kEntrySize == 0 && kKeptWhole % kWindow == 0);

  DirectoryBytes(const ByteSource& source, std::size_t size) : source_(source), size_(size) {}

  std::size_t size() const { return size_; }

  // Calls each(bytes, firstSlot) over the whole directory, piece by piece in
  // order; false (errno saying why) when a piece cannot be read.
  template <class Each>
  bool forEachPiece(Each&& each) const {
    for (std::size_t start = 0; start < size_;) {
      const Window* window = hold(start);
      if (window == nullptr) return false;
      each(std::span<const std::uint8_t>(window->bytes), static_cast<std::uint32_t>(window->start / kEntrySize));
      start = window->start + window->bytes.size();
    }
    return true;
  }

  // Entry `slot`; a window that can no longer be read (the file changed
  // under the run) gives an entry that names no records.
  DirectoryEntry entry(std::uint32_t slot) const {
    const std::size_t at = std::size_t{slot} * kEntrySize;
    if (at + kEntrySize > size_) return DirectoryEntry{};
    const Window* window = hold(size_ <= kKeptWhole ? 0 : at - at % kWindow);
    if (window == nullptr) return DirectoryEntry{};
    return decodeEntry(window->bytes.data() + (at - window->start));
  }

 private:
  struct Window {
    std::size_t start = 0;            // where in the directory it begins
    std::vector<std::uint8_t> bytes;  // empty: nothing held
  };

  // The window at `start` (the whole directory, when it is small), read
  // into the one used less lately where it is not held; null when it
  // cannot be read.
  const Window* hold(std::size_t start) const {
    if (size_ <= kKeptWhole) start = 0;
    const std::size_t wanted = size_ <= kKeptWhole ? size_ : std::min(kWindow, size_ - start);
    for (std::size_t i = 0; i < 2; ++i) {
      if (!held_[i].bytes.empty() && held_[i].start == start) {
        last_ = i;
        return &held_[i];
      }
    }
    last_ = 1 - last_;
    Window& window = held_[last_];
    window.start = start;
    window.bytes.resize(wanted);
    if (source_.readExactly(window.bytes.data(), wanted, start)) return &window;
    window.bytes.clear();
    return nullptr;
  }

  const ByteSource& source_;
  std::size_t size_;                 // its bytes: 128 x entry 0's length
  mutable Window held_[2];           // the windows read last
  mutable std::size_t last_ = 1;     // which of them was used last
};

// What is kept of an active entry: where to find it, and what the checks
// of its place found.
struct ActiveEntry {
  std::uint32_t slot = 0;
  Placement placement = Placement::fine;
  std::uint32_t overlappedSlot = kNoSlot;  // overlapsMember: the other entry
  // The same records as other entries (same first record, length and pad
  // count): a number shared by every entry of that extent, whose reading
  // serves them all. 0: none; else its number + 1.
  std::uint32_t sharedExtent = 0;
};

// The directory as a whole.
struct DirectorySummary {
  std::uint32_t slots = 0;         // 4 x the directory's records
  std::uint32_t freeSlots = 0;     // counted as the walk's summary counts them
  std::uint32_t deletedSlots = 0;  // entries marked deleted (among the free ones)
  std::uint16_t storedCrc = 0;     // 0 = none recorded
  std::uint16_t computedCrc = 0;   // over the directory, its own field taken as zero
};

class LbrArchive final : public LbrLibrary {
 public:
  LbrArchive(ByteSource source, std::size_t directorySize)
      : LbrLibrary(std::move(source)), directory_(file(), directorySize) {}

  // Reads the directory through once; false (errno saying why) when it cannot be read.
  bool load() {
    if (!readEntries()) return false;
    checkPlacement();
    return true;
  }

  ArchiveFormat format() const override { return ArchiveFormat::lbr; }
  std::size_t memberCount() const override { return active_.size(); }
  ArchiveMember member(std::size_t index) const override;
  CrcVerdict directoryCrc() const override;
  DateSource recordedDates() const override { return DateSource::directory; }
  std::unique_ptr<MemberReader> reader() const override;
  std::string summary() const override;
  std::vector<Field> fields() const override;
  TableLayout layout() const override { return recordLayout(); }
  void describe(const MemberView& view, MemberDescription& description) const override {
    const DirectoryEntry entry = entryAt(active_[view.member.index].slot);
    describeRecords(view, RecordEntry{entry.index, entry.crc}, description);
  }
  std::string writtenMethod(const MemberView& view, bool asStored) const override {
    return recordsWrittenMethod(view, asStored);
  }

  EntryDates dates() const override { return entryAt(0); }
  std::uint64_t slots() const override { return summary_.slots; }
  bool insideDirectory(const ArchiveMember& member) const override {
    return active_[member.index].placement == Placement::overlapsDirectory;
  }
  bool isNamed(const ArchiveMember& member, const MemberName& name) const override {
    return sameName(entryAt(member.slot), name);
  }
  ImageMember copied(const ArchiveMember& member, std::span<const std::uint8_t> records) const override {
    return copiedMember(entryAt(member.slot), records);
  }

  const ActiveEntry& active(std::size_t index) const { return active_[index]; }
  DirectoryEntry entryAt(std::uint32_t slot) const { return directory_.entry(slot); }

 private:
  bool readEntries();
  void checkPlacement();

  DirectoryBytes directory_;
  std::vector<ActiveEntry> active_;  // in directory order
  DirectorySummary summary_;
};

// Reads a library's members: entries that name the same records share one
// reading of them when nothing is written.
class LbrReader final : public MemberReader {
 public:
  explicit LbrReader(const LbrArchive& archive) : archive_(archive) {}

  MemberView view(const ArchiveMember& member) override;
  MemberCheck check(const MemberView& view, Reading reading, PieceWriter* writer) override;

 private:
  MemberCheck judge(const MemberView& view, const ExtentFindings& found, Reading reading) const {
    return judgeExtent(view, found, archive_.entryAt(view.member.slot).crc, reading);
  }

  const LbrArchive& archive_;
  codec::Decoders decoders_;
  std::vector<std::optional<ExtentFindings>> shared_;  // by shared-extent number
};

std::uint64_t offsetOf(const DirectoryEntry& entry) { return entry.index * kRecordSize; }
std::uint64_t extentOf(const DirectoryEntry& entry) { return entry.length * kRecordSize; }

bool LbrArchive::readEntries() {
  summary_.slots = static_cast<std::uint32_t>(directory_.size() / kEntrySize);
  SlotCount count;
  std::uint16_t crc = 0;
  const bool read = directory_.forEachPiece([&](std::span<const std::uint8_t> piece, std::uint32_t firstSlot) {
    if (firstSlot == 0) {
      // The directory's CRC takes its own field, in entry 0, as zero.
      summary_.storedCrc = wordAt(piece.data() + entry_field::kCrc);
      crc = zobrix::directoryCrc(piece);
    } else {
      crc = codec::crc16Update(crc, piece);
    }
    const std::uint32_t slots = static_cast<std::uint32_t>(piece.size() / kEntrySize);
    for (std::uint32_t i = firstSlot == 0 ? 1 : 0; i < slots; ++i) {
      std::uint8_t status = piece[i * kEntrySize + entry_field::kStatus];
      count.add(status);
      if (status == kEntryActive) {
        active_.push_back({firstSlot + i});
      } else if (status != kEntryNeverUsed) {
        ++summary_.deletedSlots;
      }
    }
  });
  summary_.computedCrc = crc;
  summary_.freeSlots = summary_.slots - count.used();
  return read;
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
    if (liesInsideDirectory(entry, directoryRecords)) {
      active_[i].placement = Placement::overlapsDirectory;
      continue;
    }
    if (entry.length == 0) continue;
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
  member.index = index;
  member.slot = active.slot;
  const DirectoryEntry entry = entryAt(active.slot);
  member.name = directoryName(entry);
  member.offset = offsetOf(entry);
  member.extentBytes = extentOf(entry);
  const std::uint8_t pad = entry.padCount;
  bool padded = entry.length > 0 && pad >= 1 && pad <= kMaxPadCount;
  member.storedBytes = member.extentBytes - (padded ? pad : 0);
  member.overlaps = active.placement == Placement::overlapsMember;
  member.created = entryDate(entry.createdDate, entry.createdTime);
  member.modified = memberDate(entry, false);
  return member;
}

CrcVerdict LbrArchive::directoryCrc() const {
  if (summary_.storedCrc == 0) return CrcVerdict::none;
  return summary_.storedCrc == summary_.computedCrc ? CrcVerdict::ok : CrcVerdict::bad;
}

std::unique_ptr<MemberReader> LbrArchive::reader() const { return std::make_unique<LbrReader>(*this); }

std::string LbrArchive::summary() const {
  std::string deleted =
      summary_.deletedSlots > 0 ? " (" + std::to_string(summary_.deletedSlots) + " deleted)" : "";
  return std::to_string(summary_.slots) + " slots, " + std::to_string(summary_.freeSlots) + " free" + deleted +
         "; directory CRC " + std::string(crcName(directoryCrc()));
}

std::vector<Field> LbrArchive::fields() const {
  return {{"slots", std::uint64_t{summary_.slots}},
          {"free_slots", std::uint64_t{summary_.freeSlots}},
          {"deleted_slots", std::uint64_t{summary_.deletedSlots}},
          {"directory_crc", std::string(crcName(directoryCrc()))}};
}

MemberView LbrReader::view(const ArchiveMember& member) {
  const ActiveEntry& active = archive_.active(member.index);
  MemberView view{member, {}, {}};
  if (active.placement == Placement::overlapsMember) {
    view.notice = "shares records with " + shownText(directoryName(archive_.entryAt(active.overlappedSlot)));
  }
  if (active.placement == Placement::overlapsDirectory) return view;
  view.header = extentHeader(archive_.file(), member, counts_);
  return view;
}

MemberCheck LbrReader::check(const MemberView& view, Reading reading, PieceWriter* writer) {
  const ArchiveMember& member = view.member;
  const ActiveEntry& active = archive_.active(member.index);
  if (active.placement == Placement::overlapsDirectory) {
    MemberCheck check;
    check.misplaced = true;
    check.data = codec::Ending::corrupt;
    check.result = MemberResult::corrupt;
    check.detail = "its records lie inside the directory";
    check.crc = archive_.entryAt(member.slot).crc == 0 ? CrcVerdict::none : CrcVerdict::bad;
    if (reading == Reading::crcOnly) check.decodedBytes = member.storedBytes;
    return check;
  }
  // A reading that writes nothing is the same for every entry of an extent.
  if (writer != nullptr || active.sharedExtent == 0)
    return judge(view, readExtent(archive_.file(), view, reading, writer, decoders_, counts_), reading);
  const std::uint32_t extent = active.sharedExtent - 1;
  if (shared_.size() <= extent) shared_.resize(extent + 1);
  std::optional<ExtentFindings>& known = shared_[extent];
  bool enough = known && (reading == Reading::crcOnly || known->decoded);
  if (!enough) known = readExtent(archive_.file(), view, reading, nullptr, decoders_, counts_);
  return judge(view, *known, reading);
}

}  // namespace

bool looksLikeLibrary(const ByteSource& source) {
  std::uint8_t entry0[kEntrySize] = {};
  if (!source.readExactly(entry0, kEntrySize, 0)) return false;
  DirectoryEntry entry = decodeEntry(entry0);
  bool blank = std::all_of(entry0 + entry_field::kName, entry0 + entry_field::kName + kBlankNameBytes,
                           [](std::uint8_t c) { return c == ' '; });
  return entry.status == kEntryActive && blank && entry.index == 0 && entry.length >= 1 &&
         entry.length * kRecordSize <= source.size;
}

std::unique_ptr<LbrLibrary> openLbrLibrary(ByteSource source, std::string& failure) {
  std::uint8_t entry0[kEntrySize] = {};
  errno = 0;
  if (source.readExactly(entry0, kEntrySize, 0)) {
    const std::string path = source.path;
    auto library = std::make_unique<LbrArchive>(std::move(source), decodeEntry(entry0).length * kRecordSize);
    if (library->load()) return library;
    failure = path + ": cannot read its directory: " + std::strerror(errno ? errno : EIO);
    return nullptr;
  }
  failure = source.path + ": cannot read its directory: " + std::strerror(errno ? errno : EIO);
  return nullptr;
}

std::unique_ptr<Archive> openLbrArchive(ByteSource source, std::string& failure) {
  return openLbrLibrary(std::move(source), failure);
}

}  // namespace zobrix::cli
