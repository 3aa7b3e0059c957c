/*
 * Passes a member's bytes through a SpillBuffer, first the writer of the decode, then the source
 * of the inner archive.
 */
#include "cli/archive/member_reading.h"

#include <cstring>
#include <utility>

namespace zobrix::cli {

OpenedMember openMember(MemberReading& reading, const MemberView& view, Reading how, std::string path,
                        std::size_t memoryLimit) {
  SpillBuffer spill(memoryLimit);
  OpenedMember member;
  member.check = reading.check(view, how, &spill);
  // The check is already filled in, so it goes back with the failure.
  if (!spill.whole()) {
    member.opened.status = OpenStatus::cannotOpen;
    member.opened.message = path + ": " + std::strerror(spill.error());
    return member;
  }
  member.opened = openArchive(spill.intoSource(std::move(path)));
  return member;
}

}  // namespace zobrix::cli
