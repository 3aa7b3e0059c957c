#include "cli/archive/member_reading.h"

#include <cstring>
#include <utility>

namespace zobrix::cli {

OpenedMember openMember(MemberReading& reading, const MemberView& view, Reading how, std::string path,
                        std::size_t memoryLimit) {
  SpillBuffer spill(memoryLimit);
  OpenedMember member;
  member.check = reading.check(view, how, &spill);
  if (!spill.whole()) {
    member.opened.status = OpenStatus::cannotOpen;
    member.opened.message = path + ": " + std::strerror(spill.error());
    return member;
  }
  // A self-extracting archive is looked for only in a member named as a program.
  const Bidding bidding{namesAProgram(decodedName(view, how == Reading::asStored))};
  member.opened = openArchive(spill.intoSource(std::move(path)), bidding);
  return member;
}

}  // namespace zobrix::cli
