/*
 * Turns an archive's directory and its members into short report texts and JSON. The free
 * functions work out single values, such as the directory's CRC verdict, a date or a ratio, and
 * memberDocument gathers one member's into an object. JsonMembers writes the whole document piece
 * by piece: its constructor prints the head and opens the member array, add appends one object,
 * and finish closes the array and the document. They must run in that order, because the output is
 * not valid JSON until finish has run.
 */
#include "cli/member_report.h"

#include <cstdio>
#include <ostream>
#include <sstream>

namespace zobrix::cli {

namespace {

Json jsonDate(const std::optional<EntryDate>& date) { return date ? Json(isoText(*date)) : Json(nullptr); }

// The instant -x gives the file: the stored time read as local time.
Json jsonEpoch(const std::optional<EntryDate>& date) {
  if (!date) return nullptr;
  std::optional<std::time_t> when = localTime(*date);
  // Null also where localTime gives no instant for a date that is there, so a date can stand
  // beside a null epoch.
  return when ? Json(static_cast<std::int64_t>(*when)) : Json(nullptr);
}

// Names come from the file: bytes that are no UTF-8 are replaced, never thrown on.
std::string dumped(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

// The lines of a dump, each indented by `indent` more, without a last line end.
void writeIndented(std::ostream& out, const std::string& text, const char* indent) {
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  // Splitting at line ends is sound because JSON escapes those inside strings; the ones found here
  // are layout only.
  while (std::getline(lines, line)) {
    if (!first) out << "\n";
    first = false;
    out << indent << line;
  }
}

}  // namespace

CrcVerdict directoryVerdict(const Archive& archive) {
  std::optional<DirectorySummary> directory = archive.directory();
  // A stored CRC of 0 counts as no CRC at all, so it is never reported as bad.
  if (!directory || directory->storedCrc == 0) return CrcVerdict::none;
  return directory->storedCrc == directory->computedCrc ? CrcVerdict::ok : CrcVerdict::bad;
}

std::string summaryOfSlots(const Archive& archive) {
  std::optional<DirectorySummary> directory = archive.directory();
  if (!directory) return "a standalone file";
  std::string deleted =
      directory->deletedSlots > 0 ? " (" + std::to_string(directory->deletedSlots) + " deleted)" : "";
  return std::to_string(directory->slots) + " slots, " + std::to_string(directory->freeSlots) + " free" + deleted +
         "; directory CRC " + std::string(crcName(directoryVerdict(archive)));
}

std::uint64_t recordCount(const ArchiveMember& member) {
  // Rounds up: an extent of kRecordBytes + 1 bytes takes 2 records, an empty one 0.
  return (member.extentBytes + kRecordBytes - 1) / kRecordBytes;
}

std::optional<EntryDate> shownDate(const ScriptRun& run, const ArchiveMember& member) {
  if (!member.hasEntry) return std::nullopt;
  return memberDate(member.entry, run.options.creationDates);
}

std::string dateText(const std::optional<EntryDate>& date) {
  if (!date) return "-";
  std::string iso = isoText(*date);
  // Index 10 is the separator after the ten characters of the day, as in "1988-05-18".
  iso[10] = ' ';
  return iso;
}

std::string ratioText(std::uint64_t stored, std::uint64_t decoded) {
  // Keeps the division below from a zero divisor; otherwise 50 stored of 200 decoded gives "25%".
  if (decoded == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", 100.0 * static_cast<double>(stored) / static_cast<double>(decoded));
  return text;
}

Json memberDocument(const ScriptRun& run, const MemberView& view, const MemberCheck& check) {
  const ArchiveMember& member = view.member;
  bool asStored = run.options.asStored;
  Json json;
  json["slot"] = member.slot;
  json["name"] = member.name;
  json["records"] = recordCount(member);
  // Unsigned arithmetic: storedBytes must not exceed the records' total size, or the result wraps.
  json["pad"] = recordCount(member) * kRecordBytes - member.storedBytes;
  json["bytes"] = member.storedBytes;
  json["method"] = std::string(codec::methodName(view.header.method));
  json["decoded_name"] = decodedName(view, asStored);
  json["comment"] = view.header.comment;
  json["crc"] = std::string(crcName(check.crc));
  std::optional<EntryDate> created, modified;
  if (member.hasEntry) {
    created = entryDate(member.entry.createdDate, member.entry.createdTime);
    // The false keeps this field independent of the creationDates option, which shownDate obeys.
    modified = memberDate(member.entry, false);
  }
  json["created"] = jsonDate(created);
  json["created_epoch"] = jsonEpoch(created);
  json["modified"] = jsonDate(modified);
  json["modified_epoch"] = jsonEpoch(modified);
  if (run.options.verbose) {
    json["first_record"] = member.hasEntry ? Json(member.entry.index) : Json(nullptr);
    json["crc_value"] = member.hasEntry ? Json(member.entry.crc) : Json(nullptr);
    json["decoded_bytes"] = check.decodedBytes;
    json["fault"] = isGood(check.result) ? Json(nullptr) : Json(check.detail);
  }
  return json;
}

JsonMembers::JsonMembers(ScriptRun& run) : run_(run) {
  const Archive& archive = run.archive;
  std::optional<DirectorySummary> directory = archive.directory();
  Json head;
  head["library"] = archive.file().path;
  head["slots"] = directory ? Json(directory->slots) : Json(nullptr);
  head["free_slots"] = directory ? Json(directory->freeSlots) : Json(nullptr);
  head["deleted_slots"] = directory ? Json(directory->deletedSlots) : Json(nullptr);
  head["directory_crc"] = std::string(crcName(directoryVerdict(archive)));
  std::string text = dumped(head);
  text.resize(text.size() - 2);  // the closing "\n}": the members come before it
  run_.out << text << ",\n  \"members\": [";
  run_.checkOutput();
}

void JsonMembers::add(const Json& member) {
  run_.out << (first_ ? "\n" : ",\n");
  first_ = false;
  writeIndented(run_.out, dumped(member), "    ");
  run_.checkOutput();
}

void JsonMembers::finish(const Json& tail) {
  // With no member added the array closes on its own line as "[]".
  run_.out << (first_ ? "]" : "\n  ]");
  for (const auto& [key, value] : tail.items()) {
    Json field;
    field[key] = value;
    std::string text = dumped(field);  // "{\n  \"key\": ...\n}"
    run_.out << ",\n";
    // Drops "{\n" and "\n}", two characters each: a 12-character dump of {"a": 1} leaves the 8 of
    // its field line, already indented by two, hence the empty indent.
    writeIndented(run_.out, text.substr(2, text.size() - 4), "");
  }
  run_.out << "\n}\n";
  run_.checkOutput();
}

}  // namespace zobrix::cli
