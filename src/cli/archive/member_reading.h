// Reading the members of one archive, for one run: the archive's own
// MemberReader behind one handle, which the modes, -u's read-back and the
// tests hold. A member whose decoded bytes are an archive in turn opens
// with the same readers (openMember).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "cli/archive/archive.h"
#include "cli/archive/spill_buffer.h"

namespace zobrix::cli {

class MemberReading {
 public:
  explicit MemberReading(const Archive& archive) : reader_(archive.reader()) {}

  // The member with the header its bytes begin with.
  MemberView view(const ArchiveMember& member) { return reader_->view(member); }

  // Reads the member through to its end, its contents (per `reading`) to
  // `writer`, and judges it. Without a writer nothing is written, and an
  // extent read before for another entry is not read again.
  MemberCheck check(const MemberView& view, Reading reading, PieceWriter* writer) {
    return reader_->check(view, reading, writer);
  }

  const ReadingCounts& counts() const { return reader_->counts(); }

 private:
  std::unique_ptr<MemberReader> reader_;
};

// A member's bytes (per `reading`) opened as an archive, named `path`: they
// are gathered as a SpillBuffer gathers them (in memory up to
// `memoryLimit`, the rest in a file without a name), then recognised as
// any archive is. `check` says how the member's own reading went.
struct OpenedMember {
  MemberCheck check;
  OpenedArchive opened;
};
OpenedMember openMember(MemberReading& reading, const MemberView& view, Reading how, std::string path,
                        std::size_t memoryLimit = SpillBuffer::kMemoryLimit);

}  // namespace zobrix::cli
