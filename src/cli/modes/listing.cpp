// -l: a header row, a line per member and a totals line, or one JSON
// document. The columns every member has are laid out here, the reader's
// own (where a member lies, its archive's methods) where its layout puts
// them. The method is the member's own even under -n (naming a method is
// not decoding it); -v decodes each member for its decoded size.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/archive/file_names.h"
#include "cli/modes/member_lines.h"
#include "cli/modes/modes.h"
#include "cli/report/json_lines.h"
#include "cli/report/json_members.h"
#include "cli/report/member_report.h"
#include "cli/report/text_columns.h"

namespace zobrix::cli {

namespace {

constexpr std::size_t kSlotWidth = 5;
constexpr std::size_t kNameWidth = 12;
constexpr std::size_t kBytesWidth = 9;
constexpr std::size_t kRatioWidth = 5;
constexpr std::size_t kMethodWidth = 10;
constexpr std::size_t kDecodedNameWidth = 14;
constexpr std::size_t kDateWidth = 19;  // "1988-05-18 15:07:26"; a member without a date shows "-"

// One row of the table: the header row, or a member's line; the cells of
// the reader's own columns come apart, in its layout's order.
struct Row {
  std::string slot;
  std::string name;
  std::string bytes;
  std::string original;
  std::string decoded;
  std::string ratio;
  std::string method;
  std::string decodedName;
  std::string date;
  std::string comment;
};

// A nested archive's names begin with its chain: the column is widened by it.
std::size_t nameWidth(const ScriptRun& run) {
  return kNameWidth + (run.chainName().empty() ? 0 : run.chainName().size() + 1);
}

std::string rowText(const Row& row, const std::vector<std::string>& where, const std::vector<std::string>& methods,
                    const TableLayout& layout, bool verbose, std::size_t nameWidth) {
  std::string line;
  if (verbose) {
    line += rightAligned(row.slot, kSlotWidth) + " ";
    for (std::size_t i = 0; i < layout.where.size(); ++i) line += rightAligned(where[i], layout.where[i].width) + " ";
  }
  line += padded(row.name, nameWidth) + " " + rightAligned(row.bytes, kBytesWidth);
  if (layout.originalSizes) line += " " + rightAligned(row.original, kBytesWidth);
  if (verbose) line += " " + rightAligned(row.decoded, kBytesWidth) + " " + rightAligned(row.ratio, kRatioWidth);
  line += "  " + padded(row.method, kMethodWidth);
  for (std::size_t i = 0; i < layout.methods.size(); ++i) line += "  " + padded(methods[i], layout.methods[i].width);
  line += "  " + padded(row.decodedName, kDecodedNameWidth) + " ";
  // The comment stands in its column whether the member has a date or not.
  if (verbose && !row.comment.empty()) {
    line += padded(row.date, kDateWidth) + "  " + row.comment;
  } else {
    line += row.date;
  }
  return line;
}

std::string headerRow(const TableLayout& layout, bool verbose, std::size_t nameWidth) {
  Row row{"Slot", "Name", "Bytes", "Original", "Decoded", "Ratio", "Method", "Decoded name", "Date", ""};
  std::vector<std::string> where;
  std::vector<std::string> methods;
  for (const Column& column : layout.where) where.emplace_back(column.heading);
  for (const Column& column : layout.methods) methods.emplace_back(column.heading);
  // The comment's heading stands after the columns of a date.
  if (verbose) row.comment = "Comment";
  return rowText(row, where, methods, layout, verbose, nameWidth);
}

std::string listLine(const ScriptRun& run, const TableLayout& layout, const MemberView& view, const MemberCheck& check,
                     const MemberDescription& description) {
  const ArchiveMember& member = view.member;
  Row row;
  row.slot = std::to_string(member.slot);
  row.name = run.memberName(view);
  row.bytes = std::to_string(member.storedBytes);
  row.original = member.originalBytes ? std::to_string(*member.originalBytes) : "-";
  row.decoded = std::to_string(check.decodedBytes);
  row.ratio = ratioText(member.storedBytes, check.decodedBytes);
  row.method = description.method;
  row.decodedName = shownText(decodedName(view, run.options.asStored));
  row.date = dateText(shownDate(run.options, member));
  row.comment = shownText(view.header.comment);
  return rowText(row, description.where, description.methods, layout, run.options.verbose, nameWidth(run));
}

// What reading a member found worth a message: an archive that ends inside
// the member (a fault: the listing is not of the whole file), bytes where
// none can be read, data that ends early, and under -v any fault of its
// data. CRCs and the rest are -t's to judge.
void reportFindings(ScriptRun& run, const MemberView& view, const MemberCheck& check) {
  if (check.cutShort) {
    run.fail(run.memberName(view), check.detail);
    return;
  }
  bool worth = check.misplaced || check.data == codec::Ending::endsEarly ||
               (run.options.verbose && !isGood(check.result));
  if (worth) run.note(run.memberName(view), check.detail);
}

// What the archives of one listing share: the JSON document (nested
// members go into their top archive's), and how members are read.
struct Listing {
  std::optional<JsonMembers> json;
  Reading reading = Reading::crcOnly;
};

// One archive's table, its nested archives' tables (indented) in the
// places of the members that hold them.
void listArchive(ScriptRun& run, Listing& listing) {
  const ScriptOptions& options = run.options;
  const std::string indent(2 * run.depth(), ' ');
  const TableLayout layout = run.archive.layout();
  const bool table = !options.json && !options.jsonLines;
  // A nested archive whose container was not selected shows its table only
  // once a member of it is.
  bool headed = false;
  const auto head = [&] {
    if (headed || !table) return;
    run.line(indent + headerRow(layout, options.verbose, nameWidth(run)));
    headed = true;
  };
  if (run.depth() == 0 || run.selectsAll()) head();
  std::uint64_t totalBytes = 0;
  std::uint64_t totalOriginal = 0;
  std::uint64_t totalDecoded = 0;
  std::size_t count = 0;
  MemberDescription description;
  const auto listOne = [&](const MemberView& view, MemberBytes& bytes) {
    MemberCheck check = bytes.read(listing.reading, nullptr);
    run.noteWarning(view, check);
    reportFindings(run, view, check);
    run.archive.describe(view, description);
    totalBytes += view.member.storedBytes;
    totalOriginal += view.member.originalBytes.value_or(0);
    totalDecoded += check.decodedBytes;
    ++count;
    if (listing.json) {
      listing.json->add(memberJson(run, view, check, description));
    } else if (options.jsonLines) {
      writeMemberLine(run, view, memberJson(run, view, check, description), bytes);
    } else {
      head();
      run.line(indent + listLine(run, layout, view, check, description));
    }
  };
  run.forEachMember(listOne, [&](const MemberView& view, MemberBytes& bytes, ScriptRun& inner, bool chosen) {
    if (chosen) listOne(view, bytes);
    listArchive(inner, listing);
  });
  if (options.jsonLines) writeArchiveLine(run);
  if (!headed) return;
  std::string sizes;
  if (layout.originalSizes) sizes += ", " + std::to_string(totalOriginal) + " original";
  if (options.verbose)
    sizes += " (" + std::to_string(totalDecoded) + " decoded, " + ratioText(totalBytes, totalDecoded) + ")";
  run.line(indent + std::to_string(count) + (count == 1 ? " member, " : " members, ") + std::to_string(totalBytes) +
           " bytes" + sizes + "; " + run.archive.summary());
}

}  // namespace

void listMembers(ScriptRun& run) {
  const ScriptOptions& options = run.options;
  Listing listing;
  // -v gives decoded sizes: the members are decoded, unless -n keeps them
  // as stored; --json-lines decodes as -v does, for each member's digest.
  const bool decodes = options.verbose || options.jsonLines;
  listing.reading = decodes && !options.asStored ? Reading::decoded : Reading::crcOnly;
  if (options.json) listing.json.emplace(run.out, run.archive);
  if (options.jsonLines) run.setSkippedLines(&run.out);
  listArchive(run, listing);
  if (listing.json) listing.json->finish();
}

}  // namespace zobrix::cli
