/*
 * Finds and opens a library, then serves its directory entries out of the one InputBuffer that
 * member operations also use. openLibrary completes the FCB, has findLibrary open the file, reads
 * the start of the directory to learn its length from entry 0, and counts the active entries
 * before it prints the summary. Later lookups go through directoryEntry, which swaps windows of a
 * long directory in as needed. After the buffer has held member data, rereadDirectory must run
 * before the next lookup.
 */
#include "library/library.h"

#include <algorithm>
#include <cstring>

namespace zobrix {

const char kLibraryReadFailed[] = "Error reading library file";

namespace {

constexpr std::uint16_t kFirstReadRecords = 32;

// Reads the window of the directory that starts at the given record. Member
// entries that the file does not hold (it ends inside its directory, or the
// read failed) read as never used, so that nothing else is taken for one.
BlockStatus loadWindow(Library& library, std::uint16_t start) {
  LibraryDirectory& directory = library.directory;
  std::uint16_t records = directory.directoryRecords;
  // A directory that fits the buffer is read whole from record 0. For a longer one the last window
  // is cut to the records that remain, so start must lie inside the directory.
  if (records > kChunkRecords)
    records = static_cast<std::uint16_t>(std::min<int>(kChunkRecords, records - start));
  // Recorded before the read, so after a failure the window still counts as loaded and
  // directoryEntry does not try it again for each of its entries.
  directory.windowStart = start;
  library.fcb.randomRecord = start;
  BlockStatus status = library.reader.readBlock(records);
  directory.imageLost = status == BlockStatus::failed;
  // Rounds down to whole entries: 100 bytes held count as 96, and the torn fourth entry is
  // overwritten as never used.
  std::size_t held = library.reader.bytesHeld() / kEntrySize * kEntrySize;
  // Entry 0 is the directory's own: what of it the file holds, zero-padded.
  if (start == 0) held = std::max(held, kEntrySize);
  std::size_t window = static_cast<std::size_t>(records) * kRecordSize;
  if (held < window) std::memset(library.buffer.data() + held, kEntryNeverUsed, window - held);
  return status;
}

void printSummary(const Library& library, Console& console) {
  // usedSlots already includes entry 0, so 64 slots with 10 active members leave 53 free.
  const LibraryDirectory& directory = library.directory;
  // A directory without slots has no entry 0 to count either.
  std::uint16_t freeSlots =
      directory.slotCount == 0 ? 0 : static_cast<std::uint16_t>(directory.slotCount - directory.usedSlots);
  console.newLine();
  console.putText("Library: ");
  console.putText(library.name.c_str());
  console.putText("; maximum slots:");
  console.putCount(directory.slotCount);
  console.putText("; free slots:");
  console.putCount(freeSlots);
  console.newLine();
  console.newLine();
}

void countActiveEntries(Library& library) {
  LibraryDirectory& directory = library.directory;
  SlotCount count;
  // Starts at 1 because entry 0 is the directory's own. The walk can move the window, so on a long
  // directory the buffer ends up holding the last part reached, not the first.
  for (std::uint32_t index = 1; index < directory.slotCount; ++index) {
    if (!count.add(directoryEntry(library, static_cast<std::uint16_t>(index)).status)) break;
  }
  directory.usedSlots = static_cast<std::uint16_t>(count.used());
}

}  // namespace

LibrarySearch findLibrary(Library& library) {
  LibrarySearch search;
  // The search comes first so that a missing library, the default outcome, is told apart from one
  // that is there but cannot be opened.
  if (!library.files.searchFirst(library.fcb)) return search;
  OpenResult opened = library.files.open(library.fcb);
  search.outcome = opened.opened() ? LibrarySearch::Outcome::opened : LibrarySearch::Outcome::openFailed;
  search.hostError = opened.hostError;
  // The name is set even when the open failed, because openLibrary puts it in its message.
  const Fcb& fcb = library.fcb;
  if (!fcb.directory.empty()) {
    library.name = fcb.directory + fcb.hostName;
  } else {
    // Drive 1 gives 'A', drive 2 gives 'B'.
    library.name = std::string(1, static_cast<char>(fcb.drive + 0x40)) + ":" + fcb.hostName;
  }
  return search;
}

bool openLibrary(Library& library, Console& console) {
  Fcb& fcb = library.fcb;
  std::memcpy(fcb.extension.data(), "LBR", 3);
  // A blank name becomes all question marks, CP/M's wildcard, so the search can match any name
  // with the LBR extension.
  if (fcb.name[0] == ' ') fcb.name.fill('?');

  LibrarySearch search = findLibrary(library);
  if (search.outcome == LibrarySearch::Outcome::notFound) {
    console.putText("Library file not found");
    return false;
  }
  if (search.outcome == LibrarySearch::Outcome::openFailed) {
    std::string message = "Cannot open " + library.name + ": " + std::strerror(search.hostError) + "\r\n";
    console.putText(message.c_str());
    return false;
  }

  LibraryDirectory& directory = library.directory;
  directory.usedSlots = 1;
  // loadWindow takes its size from here, and the true length is not known until entry 0 has been
  // read.
  directory.directoryRecords = kFirstReadRecords;
  if (loadWindow(library, 0) != BlockStatus::read) {
    console.putText("Premature End of File");
    return false;
  }
  std::uint16_t length = wordAt(library.buffer.data() + entry_field::kLength);
  // A length of 32 records gives 128 slots. Only the low 16 bits are kept, so 16,384 records would
  // come out as 0 slots.
  directory.slotCount = static_cast<std::uint16_t>(kEntriesPerRecord * length);
  // The first read already covers up to 32 records; a longer directory is read again from its
  // start with its real length.
  if (length > kFirstReadRecords) {
    directory.directoryRecords = length;
    if (loadWindow(library, 0) != BlockStatus::read) {
      console.putText("Premature End of File");
      return false;
    }
  }
  countActiveEntries(library);
  printSummary(library, console);
  return true;
}

// The status can be dropped because loadWindow leaves the failure in imageLost.
void rereadDirectory(Library& library) { loadWindow(library, library.directory.windowStart); }

DirectoryEntry directoryEntry(Library& library, std::uint16_t index) {
  std::uint16_t record = static_cast<std::uint16_t>(index / kEntriesPerRecord);
  std::uint16_t start = static_cast<std::uint16_t>(record / kChunkRecords * kChunkRecords);
  // Only the window's start is compared, so a buffer overwritten with member data is not noticed
  // here.
  if (start != library.directory.windowStart) loadWindow(library, start);
  // Entry 5 lies in record 1, so in the window from record 0 it starts at byte 160. It is returned
  // decoded, by value, and stays valid when the window changes.
  std::size_t offset = (index - std::size_t{start} * kEntriesPerRecord) * kEntrySize;
  return decodeEntry(library.buffer.data() + offset);
}

}  // namespace zobrix
