#include "cli/member_report.h"

#include <ostream>
#include <sstream>

namespace zobrix::cli {

namespace {

Json jsonDate(const std::optional<EntryDate>& date) { return date ? Json(isoText(*date)) : Json(nullptr); }

// Names come from the file: bytes that are no UTF-8 are replaced, never thrown on.
std::string dumped(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace

CrcVerdict directoryVerdict(const Archive& archive) {
  std::optional<DirectorySummary> directory = archive.directory();
  if (!directory || directory->storedCrc == 0) return CrcVerdict::none;
  return directory->storedCrc == directory->computedCrc ? CrcVerdict::ok : CrcVerdict::bad;
}

std::string summaryOfSlots(const Archive& archive) {
  std::optional<DirectorySummary> directory = archive.directory();
  if (!directory) return "a standalone file";
  return std::to_string(directory->slots) + " slots, " + std::to_string(directory->freeSlots) +
         " free; directory CRC " + std::string(crcName(directoryVerdict(archive)));
}

std::uint64_t recordCount(const ArchiveMember& member) {
  return (member.extentBytes + kRecordBytes - 1) / kRecordBytes;
}

std::optional<EntryDate> shownDate(const ScriptRun& run, const ArchiveMember& member) {
  if (!member.hasEntry) return std::nullopt;
  return memberDate(member.entry, run.options.creationDates);
}

std::string dateText(const std::optional<EntryDate>& date) {
  if (!date) return "-";
  std::string iso = isoText(*date);
  iso[10] = ' ';
  return iso;
}

Json memberDocument(const ScriptRun& run, const MemberView& view, const MemberCheck& check) {
  const ArchiveMember& member = view.member;
  bool asStored = run.options.asStored;
  Json json;
  json["slot"] = member.slot;
  json["name"] = member.name;
  json["records"] = recordCount(member);
  json["pad"] = recordCount(member) * kRecordBytes - member.storedBytes;
  json["bytes"] = member.storedBytes;
  json["method"] = std::string(codec::methodName(shownMethod(view, asStored)));
  json["decoded_name"] = decodedName(view, asStored);
  json["comment"] = view.header.comment;
  json["crc"] = std::string(crcName(check.crc));
  bool dated = member.hasEntry;
  json["created"] = dated ? jsonDate(entryDate(member.entry.createdDate, member.entry.createdTime)) : Json(nullptr);
  json["modified"] = dated ? jsonDate(memberDate(member.entry, false)) : Json(nullptr);
  return json;
}

JsonMembers::JsonMembers(ScriptRun& run) : out_(run.out) {
  const Archive& archive = run.archive;
  std::optional<DirectorySummary> directory = archive.directory();
  Json head;
  head["library"] = archive.file().path;
  head["slots"] = directory ? Json(directory->slots) : Json(nullptr);
  head["free_slots"] = directory ? Json(directory->freeSlots) : Json(nullptr);
  head["directory_crc"] = std::string(crcName(directoryVerdict(archive)));
  std::string text = dumped(head);
  text.resize(text.size() - 2);  // the closing "\n}": the members come before it
  out_ << text << ",\n  \"members\": [";
}

void JsonMembers::add(const Json& member) {
  out_ << (first_ ? "\n" : ",\n");
  first_ = false;
  std::istringstream lines(dumped(member));
  std::string line;
  bool firstLine = true;
  while (std::getline(lines, line)) {
    if (!firstLine) out_ << "\n";
    firstLine = false;
    out_ << "    " << line;
  }
}

void JsonMembers::finish() { out_ << (first_ ? "]\n}\n" : "\n  ]\n}\n"); }

}  // namespace zobrix::cli
