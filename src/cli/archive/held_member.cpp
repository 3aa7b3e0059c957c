/*
 * Collects a member's decoded bytes and decides, while they arrive, whether they are worth
 * keeping. Writes come first, then end() turns the held bytes into source_, and only then can
 * isArchive, open or replay use them. Giving up is final, but later writes still count towards the
 * size.
 */
#include "cli/archive/held_member.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/io.h"

namespace zobrix::cli {

HeldMember::HeldMember(std::size_t memoryLimit, Bidding bidding, std::uint64_t mostBytes)
    : bidding_(bidding), memoryLimit_(memoryLimit), mostBytes_(mostBytes), spill_(memoryLimit) {}

void HeldMember::write(const std::uint8_t* bytes, std::size_t count) {
  size_ += count;
  if (held_ != Held::all) return;
  // Judged once, just before the bytes would outgrow memory, so a member no reader wants never
  // reaches the temporary file.
  if (!firstBytesJudged_ && spill_.size() + count > memoryLimit_) {
    // The memory is full: the first bytes tell whether the rest is worth keeping.
    firstBytesJudged_ = true;
    std::vector<std::uint8_t> first(spill_.memory());
    // The inner min keeps the subtraction from wrapping when memory already holds more than
    // kBidBytes.
    const std::size_t more = std::min(count, kBidBytes - std::min(kBidBytes, first.size()));
    first.insert(first.end(), bytes, bytes + more);
    if (first.size() > kBidBytes) first.resize(kBidBytes);
    ByteSource start;
    start.memory = std::move(first);
    // The true size is not known yet, so the readers are given the largest one allowed.
    start.size = mostBytes_;
    if (!anyReaderBids(start, bidding_)) {
      giveUp(Held::noArchive);
      return;
    }
  }
  if (size_ > mostBytes_) {
    giveUp(Held::tooLarge);
    return;
  }
  spill_.write(bytes, count);
  if (!spill_.whole()) {
    error_ = spill_.error();
    giveUp(Held::failed);
  }
}

void HeldMember::giveUp(Held why) {
  held_ = why;
  spill_ = SpillBuffer(0);  // nothing of it is needed now
}

void HeldMember::end(std::string path) {
  if (held_ == Held::all) {
    source_ = spill_.intoSource(std::move(path));
  } else {
    source_.path = std::move(path);
  }
}

bool HeldMember::isArchive() const { return held_ == Held::all && anyReaderBids(source_, bidding_); }

// This moves source_ away; replaying afterwards needs the archive handed back through keep().
OpenedArchive HeldMember::open() { return openArchive(std::move(source_), bidding_); }

// Meaningful only when all is held: after giving up, the source is empty and this writes nothing
// yet returns true.
bool HeldMember::replay(PieceWriter& writer) const {
  const ByteSource& bytes = source();
  std::vector<std::uint8_t> piece(SpillBuffer::kPieceSize);
  for (std::uint64_t at = 0; at < bytes.size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), bytes.size - at));
    if (!bytes.readExactly(piece.data(), want, at)) return false;
    writer.write(piece.data(), want);
    at += want;
  }
  return true;
}

}  // namespace zobrix::cli
