// -l: a line per member and a summary, or one JSON document.
#include <cstdio>
#include <ostream>

#include "cli/file_names.h"
#include "cli/member_report.h"
#include "cli/text_columns.h"

namespace zobrix::cli {

namespace {

std::string listLine(const ScriptRun& run, const MemberView& view) {
  const ArchiveMember& member = view.member;
  bool asStored = run.options.asStored;
  std::string line;
  if (run.options.verbose) {
    char fields[64];
    // The fourth figure is the slack between the stored bytes and the end of the extent: 300
    // stored bytes in a 384-byte extent show 84.
    std::snprintf(fields, sizeof fields, "%5u %6u %6u %3u %04X ", member.slot, member.entry.index,
                  static_cast<unsigned>(recordCount(member)),
                  static_cast<unsigned>(member.extentBytes - member.storedBytes), member.entry.crc);
    line += fields;
  }
  line += padded(shownText(member.name), 12) + " " + rightAligned(std::to_string(member.storedBytes), 9) + "  " +
          padded(std::string(codec::methodName(shownMethod(view, asStored))), 10) + "  " +
          padded(shownText(decodedName(view, asStored)), 14) + " " + dateText(shownDate(run, member));
  if (run.options.verbose && !view.header.comment.empty()) line += "  " + shownText(view.header.comment);
  return line;
}

// What reading a member for its CRC found worth a message: records inside
// the directory, or a library that ends inside the member.
void reportPlacement(ScriptRun& run, const MemberView& view, const MemberCheck& check) {
  // A bad CRC gets no note here; in the JSON form the whole check goes into the member's document.
  if (view.member.placement == Placement::overlapsDirectory || check.result == MemberResult::endsEarly)
    run.note(shownText(view.member.name), check.detail);
}

}  // namespace

void listMembers(ScriptRun& run) {
  std::optional<JsonMembers> json;
  // Made before the first member and finished after the last, so an empty selection still gives a
  // document; the early return below keeps the text summary out of it.
  if (run.options.json) json.emplace(run);
  std::uint64_t totalBytes = 0;
  std::size_t count = 0;
  run.forEachSelected([&](const MemberView& view) {
    // The null writer lets entries that share an extent share one reading. An ARC member is still
    // unpacked, since its CRC is of the decoded bytes.
    MemberCheck check = run.reading.check(view, Reading::crcOnly, nullptr);
    reportPlacement(run, view, check);
    // Counted per entry, so two entries naming one 300-byte extent add 600.
    totalBytes += view.member.storedBytes;
    ++count;
    if (json) {
      json->add(memberDocument(run, view, check));
    } else {
      run.out << listLine(run, view) << "\n";
    }
  });
  if (json) {
    json->finish();
    return;
  }
  run.out << count << (count == 1 ? " member, " : " members, ") << totalBytes << " bytes; "
          << summaryOfSlots(run.archive) << "\n";
}

}  // namespace zobrix::cli
