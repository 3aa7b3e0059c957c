// -r: a member's bytes read once, as its mode reads them, and held, so that
// they can be recognised by their content (never by the member's name) and,
// where they are an archive, opened in turn with the same readers; a member
// that is none is then given to its mode from what was held, not decoded
// again.
//
// What is held: the first bytes in memory (up to the level's memory limit),
// the rest in a file that has no name (SpillBuffer), up to kMostBytes: a
// member that decodes to more is never opened as an archive. Once the bytes
// outgrow the memory, the readers bid on the first kBidBytes of them (with
// the size taken as the most it may be); where none may take them, nothing
// more is kept, so that a large member that is no archive costs no
// temporary file, and its mode reads it again when it wants its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/archive/archive.h"
#include "cli/archive/byte_output.h"
#include "cli/archive/spill_buffer.h"

namespace zobrix::cli {

class HeldMember final : public PieceWriter {
 public:
  // The most decoded bytes a member may have and be opened: far past what
  // any CP/M file holds (an LBR library is at most 8 MiB by its format).
  static constexpr std::uint64_t kMostBytes = 1ull << 30;

  enum class Held : std::uint8_t {
    all,        // every byte, as a source after end()
    noArchive,  // given up once its first bytes were seen to begin no archive
    tooLarge,   // given up past the most bytes (its first bytes could begin one)
    failed,     // the temporary file could not be made or written (error())
  };

  HeldMember(std::size_t memoryLimit, Bidding bidding, std::uint64_t mostBytes = kMostBytes);

  void write(const std::uint8_t* bytes, std::size_t count) override;

  // After the reading: what is held becomes a source named `path`.
  void end(std::string path);

  Held held() const { return held_; }
  int error() const { return error_; }
  std::uint64_t size() const { return size_; }  // every byte written, held or not
  // All held, and some reader bids on them.
  bool isArchive() const;
  // The bytes, when all are held.
  const ByteSource& source() const { return kept_ ? kept_->file() : source_; }
  // Opens them as an archive, which then holds them.
  OpenedArchive open();
  // The archive open() gave, kept where it is not to be read as one, so
  // that its bytes can still be given to the member's mode.
  void keep(std::unique_ptr<Archive> archive) { kept_ = std::move(archive); }
  // Writes the held bytes, from the first, to `writer`; false where a read
  // of the temporary file failed.
  bool replay(PieceWriter& writer) const;

 private:
  void giveUp(Held why);

  Bidding bidding_;
  std::size_t memoryLimit_;
  std::uint64_t mostBytes_;
  SpillBuffer spill_;
  ByteSource source_;
  std::unique_ptr<Archive> kept_;
  Held held_ = Held::all;
  bool firstBytesJudged_ = false;
  std::uint64_t size_ = 0;
  int error_ = 0;
};

}  // namespace zobrix::cli
