// -l and -t: a line per member and a summary, or one JSON document.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>

#include "cli/entry_dates.h"
#include "cli/member_names.h"
#include "cli/script_modes.h"
#include "cli/text_columns.h"

namespace zobrix::cli {

namespace {

using Json = nlohmann::ordered_json;

CrcVerdict directoryVerdict(const ScriptLibrary& library) {
  if (library.standalone || library.storedDirectoryCrc == 0) return CrcVerdict::none;
  return library.storedDirectoryCrc == library.directoryCrc ? CrcVerdict::ok : CrcVerdict::bad;
}

std::string dateText(const std::optional<EntryDate>& date) {
  if (!date) return "-";
  std::string iso = isoText(*date);
  iso[10] = ' ';
  return iso;
}

Json jsonDate(const std::optional<EntryDate>& date) { return date ? Json(isoText(*date)) : Json(nullptr); }

std::uint64_t recordCount(const LibraryMember& member) {
  return (member.recordBytes + kRecordBytes - 1) / kRecordBytes;
}

std::optional<EntryDate> shownDate(const ScriptRun& run, const LibraryMember& member) {
  if (run.library.standalone) return std::nullopt;
  return memberDate(member.entry, run.options.creationDates);
}

std::string listLine(const ScriptRun& run, const MemberView& view) {
  const LibraryMember& member = *view.member;
  bool asStored = run.options.asStored;
  std::string line;
  if (run.options.verbose) {
    char fields[64];
    std::snprintf(fields, sizeof fields, "%5u %6u %6u %3u %04X ", member.slot, member.entry.index,
                  static_cast<unsigned>(recordCount(member)),
                  static_cast<unsigned>(member.recordBytes - member.storedBytes), member.entry.crc);
    line += fields;
  }
  line += padded(shownText(member.directoryName), 12) + " " + rightAligned(std::to_string(member.storedBytes), 9) +
          "  " + padded(std::string(codec::methodName(shownMethod(view, asStored))), 10) + "  " +
          padded(shownText(decodedName(view, asStored)), 14) + " " + dateText(shownDate(run, member));
  if (run.options.verbose && !view.header.comment.empty()) line += "  " + shownText(view.header.comment);
  return line;
}

Json memberDocument(const ScriptRun& run, const MemberView& view, const MemberCheck& check) {
  const LibraryMember& member = *view.member;
  bool asStored = run.options.asStored;
  bool dated = !run.library.standalone;
  Json json;
  json["slot"] = member.slot;
  json["name"] = member.directoryName;
  json["records"] = recordCount(member);
  json["pad"] = recordCount(member) * kRecordBytes - member.storedBytes;
  json["bytes"] = member.storedBytes;
  json["method"] = std::string(codec::methodName(shownMethod(view, asStored)));
  json["decoded_name"] = decodedName(view, asStored);
  json["comment"] = view.header.comment;
  json["crc"] = std::string(crcName(check.crc));
  json["created"] = dated ? jsonDate(entryDate(member.entry.createdDate, member.entry.createdTime)) : Json(nullptr);
  json["modified"] = dated ? jsonDate(memberDate(member.entry, false)) : Json(nullptr);
  return json;
}

Json libraryDocument(const ScriptRun& run) {
  const ScriptLibrary& library = run.library;
  Json json;
  json["library"] = library.path;
  json["slots"] = library.standalone ? Json(nullptr) : Json(library.slots);
  json["free_slots"] = library.standalone ? Json(nullptr) : Json(library.freeSlots);
  json["directory_crc"] = std::string(crcName(directoryVerdict(library)));
  json["members"] = Json::array();
  return json;
}

void writeDocument(ScriptRun& run, const Json& document) {
  // Names come from the file: bytes that are no UTF-8 are replaced, never thrown on.
  run.out << document.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

std::string summaryOfSlots(const ScriptLibrary& library) {
  if (library.standalone) return "a standalone file";
  return std::to_string(library.slots) + " slots, " + std::to_string(library.freeSlots) + " free; directory CRC " +
         std::string(crcName(directoryVerdict(library)));
}

void reportPlacement(ScriptRun& run, const MemberView& view, const MemberCheck& check) {
  if (view.member->placement == Placement::overlapsDirectory || check.result == MemberResult::endsEarly)
    run.note(shownText(view.member->directoryName), check.detail);
}

}  // namespace

void listMembers(ScriptRun& run) {
  Json document = libraryDocument(run);
  std::uint64_t totalBytes = 0;
  DiscardWriter nowhere;
  for (const MemberView& view : run.selected) {
    MemberCheck check = checkMember(run.library, view, Reading::crcOnly, nowhere);
    reportPlacement(run, view, check);
    totalBytes += view.member->storedBytes;
    if (run.options.json) {
      document["members"].push_back(memberDocument(run, view, check));
    } else {
      run.out << listLine(run, view) << "\n";
    }
  }
  if (run.options.json) {
    writeDocument(run, document);
    return;
  }
  std::size_t count = run.selected.size();
  run.out << count << (count == 1 ? " member, " : " members, ") << totalBytes << " bytes; "
          << summaryOfSlots(run.library) << "\n";
}

void testMembers(ScriptRun& run) {
  Json document = libraryDocument(run);
  std::size_t good = 0;
  DiscardWriter nowhere;
  for (const MemberView& view : run.selected) {
    MemberCheck check = checkMember(run.library, view, Reading::decoded, nowhere);
    std::string name = shownText(view.member->directoryName);
    if (isGood(check.result)) {
      ++good;
    } else {
      run.fail(name, std::string(resultName(check.result)) + ": " + check.detail);
    }
    if (run.options.json) {
      Json member = memberDocument(run, view, check);
      member["result"] = std::string(resultName(check.result));
      document["members"].push_back(member);
    } else {
      run.out << padded(name, 12) << " " << resultName(check.result) << "\n";
    }
  }
  CrcVerdict directory = directoryVerdict(run.library);
  if (directory == CrcVerdict::bad) run.fail("directory", "its CRC does not agree with its records");
  if (run.options.json) {
    writeDocument(run, document);
    return;
  }
  std::size_t count = run.selected.size();
  run.out << count << (count == 1 ? " member tested: " : " members tested: ") << good << " good, " << count - good
          << " failed; " << summaryOfSlots(run.library) << "\n";
}

}  // namespace zobrix::cli
