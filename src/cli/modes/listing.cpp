// -l: a header row, a line per member and a totals line, or one JSON
// document. The method is the member's own even under -n (naming a method
// is not decoding it); -v decodes each member for its decoded size.
#include <cstdio>
#include <ostream>

#include "cli/report/file_names.h"
#include "cli/report/member_report.h"
#include "cli/report/text_columns.h"

namespace zobrix::cli {

namespace {

constexpr std::size_t kNameWidth = 12;
constexpr std::size_t kBytesWidth = 9;
constexpr std::size_t kMethodWidth = 10;
constexpr std::size_t kDecodedNameWidth = 14;

// Where -v's line begins: an LBR member's slot, first record, records,
// pad and CRC; an ARC member's position and CRC.
std::string placeFields(const ArchiveMember& member) {
  char fields[64];
  if (member.arc) {
    std::snprintf(fields, sizeof fields, "%5u %04X ", member.slot, member.arc->crc);
  } else {
    std::snprintf(fields, sizeof fields, "%5u %6u %7u %3u %04X ", member.slot, member.entry.index,
                  static_cast<unsigned>(recordCount(member)),
                  static_cast<unsigned>(padBytes(member)), member.entry.crc);
  }
  return fields;
}

// An ARC archive adds its members' original sizes and the method of the
// file each may hold.
std::string headerRow(bool verbose, bool arc) {
  std::string row;
  if (verbose) row += arc ? " Slot  CRC " : " Slot  Index Records Pad  CRC ";
  row += padded("Name", kNameWidth) + " " + rightAligned("Bytes", kBytesWidth);
  if (arc) row += " " + rightAligned("Original", kBytesWidth);
  if (verbose) row += " " + rightAligned("Decoded", kBytesWidth) + " Ratio";
  row += "  " + padded("Method", kMethodWidth);
  if (arc) row += "  " + padded("Inner", kMethodWidth);
  row += "  " + padded("Decoded name", kDecodedNameWidth) + " Date";
  if (verbose) row += std::string(15, ' ') + "  Comment";  // after the 19 columns of a date
  return row;
}

std::string listLine(const ScriptRun& run, const MemberView& view, const MemberCheck& check) {
  const ArchiveMember& member = view.member;
  bool verbose = run.options.verbose;
  std::string line;
  if (verbose) line += placeFields(member);
  line += padded(shownName(member.name, member.slot), kNameWidth) + " " +
          rightAligned(std::to_string(member.storedBytes), kBytesWidth);
  if (member.arc) line += " " + rightAligned(std::to_string(member.arc->originalSize), kBytesWidth);
  if (verbose)
    line += " " + rightAligned(std::to_string(check.decodedBytes), kBytesWidth) + " " +
            rightAligned(ratioText(member.storedBytes, check.decodedBytes), 5);
  line += "  " + padded(storedMethodName(view), kMethodWidth);
  if (member.arc) {
    std::string inner = innerMethodName(view);
    line += "  " + padded(inner.empty() ? "-" : inner, kMethodWidth);
  }
  line += "  " + padded(shownText(decodedName(view, run.options.asStored)), kDecodedNameWidth) + " " +
          dateText(shownDate(run, member));
  if (verbose && !view.header.comment.empty()) line += "  " + shownText(view.header.comment);
  return line;
}

// What reading a member found worth a message: records inside the
// directory, a library that ends inside the member, and under -v any fault
// of its data.
void reportFindings(ScriptRun& run, const MemberView& view, const MemberCheck& check) {
  bool worth = view.member.placement == Placement::overlapsDirectory || check.data == codec::Ending::endsEarly ||
               (run.options.verbose && !isGood(check.result));
  if (worth) run.note(shownName(view.member.name, view.member.slot), check.detail);
}

}  // namespace

void listMembers(ScriptRun& run) {
  const ScriptOptions& options = run.options;
  // -v gives decoded sizes: the members are decoded, unless -n keeps them as stored.
  const Reading reading = options.verbose && !options.asStored ? Reading::decoded : Reading::crcOnly;
  std::optional<JsonMembers> json;
  if (options.json) {
    json.emplace(run);
  } else {
    run.line(headerRow(options.verbose, run.archive.format() == ArchiveFormat::arc));
  }
  std::uint64_t totalBytes = 0;
  std::uint64_t totalOriginal = 0;
  std::uint64_t totalDecoded = 0;
  std::size_t count = 0;
  run.forEachSelected([&](const MemberView& view) {
    MemberCheck check = run.reading.check(view, reading, nullptr);
    run.noteWarning(view, check);
    if (reading == Reading::crcOnly && !view.member.arc) check.decodedBytes = view.member.storedBytes;
    reportFindings(run, view, check);
    totalBytes += view.member.storedBytes;
    if (view.member.arc) totalOriginal += view.member.arc->originalSize;
    totalDecoded += check.decodedBytes;
    ++count;
    if (json) {
      json->add(memberDocument(run, view, check));
    } else {
      run.line(listLine(run, view, check));
    }
  });
  if (json) {
    json->finish();
    return;
  }
  std::string sizes;
  if (run.archive.format() == ArchiveFormat::arc) sizes += ", " + std::to_string(totalOriginal) + " original";
  if (options.verbose)
    sizes += " (" + std::to_string(totalDecoded) + " decoded, " + ratioText(totalBytes, totalDecoded) + ")";
  run.line(std::to_string(count) + (count == 1 ? " member, " : " members, ") + std::to_string(totalBytes) +
           " bytes" + sizes + "; " + summaryOfSlots(run.archive));
}

}  // namespace zobrix::cli
