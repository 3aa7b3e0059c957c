#include "cli/report/member_report.h"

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
  return when ? Json(static_cast<std::int64_t>(*when)) : Json(nullptr);
}

// Names come from the file: bytes that are no UTF-8 are replaced, never thrown on.
std::string dumped(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

// The lines of a dump, each indented by `indent` more, without a last line end.
void writeIndented(std::ostream& out, const std::string& text, const char* indent) {
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!first) out << "\n";
    first = false;
    out << indent << line;
  }
}

}  // namespace

CrcVerdict directoryVerdict(const Archive& archive) {
  std::optional<DirectorySummary> directory = archive.directory();
  if (!directory || directory->storedCrc == 0) return CrcVerdict::none;
  return directory->storedCrc == directory->computedCrc ? CrcVerdict::ok : CrcVerdict::bad;
}

std::string summaryOfSlots(const Archive& archive) {
  std::optional<DirectorySummary> directory = archive.directory();
  if (archive.format() == ArchiveFormat::arc) return "an ARC archive";
  if (!directory) return "a standalone file";
  std::string deleted =
      directory->deletedSlots > 0 ? " (" + std::to_string(directory->deletedSlots) + " deleted)" : "";
  return std::to_string(directory->slots) + " slots, " + std::to_string(directory->freeSlots) + " free" + deleted +
         "; directory CRC " + std::string(crcName(directoryVerdict(archive)));
}

std::uint64_t recordCount(const ArchiveMember& member) {
  return recordsHolding(member.extentBytes);
}

std::uint64_t padBytes(const ArchiveMember& member) { return recordCount(member) * kRecordSize - member.storedBytes; }

std::string storedMethodName(const MemberView& view) {
  if (!view.member.arc) return std::string(codec::methodName(view.header.method));
  const ArcFields& arc = *view.member.arc;
  switch (arc.method) {
    case codec::ArcMethod::storedOld:
    case codec::ArcMethod::stored: return "stored";
    case codec::ArcMethod::packed: return "packed";
    case codec::ArcMethod::squeezed: return "squeezed";
    case codec::ArcMethod::crunched5: return "crunched-5";
    case codec::ArcMethod::crunched6: return "crunched-6";
    case codec::ArcMethod::crunched7: return "crunched-7";
    case codec::ArcMethod::crunched8: return "crunched-8";
    case codec::ArcMethod::squashed: return "squashed";
    case codec::ArcMethod::end:
    case codec::ArcMethod::unsupported:
    case codec::ArcMethod::information:
    case codec::ArcMethod::subdirectory:
    case codec::ArcMethod::subdirectoryEnd:
    case codec::ArcMethod::unknown:
    case codec::ArcMethod::acorn: break;
  }
  return "method-" + std::to_string(arc.methodByte);
}

std::string innerMethodName(const MemberView& view) {
  if (!view.member.arc || view.header.method == codec::Method::stored) return "";
  return std::string(codec::methodName(view.header.method));
}

std::string writtenMethodName(const MemberView& view, bool asStored) {
  if (!view.member.arc) return std::string(codec::methodName(shownMethod(view, asStored)));
  std::string inner = asStored ? "" : innerMethodName(view);
  return inner.empty() ? storedMethodName(view) : storedMethodName(view) + "+" + inner;
}

std::optional<EntryDate> shownDate(const ScriptRun& run, const ArchiveMember& member) {
  return run.options.creationDates ? member.created : member.modified;
}

std::string dateText(const std::optional<EntryDate>& date) {
  if (!date) return "-";
  std::string iso = isoText(*date);
  iso[10] = ' ';
  return iso;
}

std::string ratioText(std::uint64_t stored, std::uint64_t decoded) {
  if (decoded == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", 100.0 * static_cast<double>(stored) / static_cast<double>(decoded));
  return text;
}

Json memberDocument(const ScriptRun& run, const MemberView& view, const MemberCheck& check) {
  const ArchiveMember& member = view.member;
  const bool lbr = !member.arc;
  Json json;
  json["slot"] = member.slot;
  json["name"] = member.name;
  json["records"] = lbr ? Json(recordCount(member)) : Json(nullptr);
  json["pad"] = lbr ? Json(padBytes(member)) : Json(nullptr);
  json["bytes"] = member.storedBytes;
  if (member.arc) json["original_bytes"] = member.arc->originalSize;
  json["method"] = storedMethodName(view);
  if (member.arc) {
    std::string inner = innerMethodName(view);
    json["inner_method"] = inner.empty() ? Json(nullptr) : Json(inner);
  }
  json["decoded_name"] = decodedName(view, run.options.asStored);
  json["comment"] = view.header.comment;
  json["crc"] = std::string(crcName(check.crc));
  json["created"] = jsonDate(member.created);
  json["created_epoch"] = jsonEpoch(member.created);
  json["modified"] = jsonDate(member.modified);
  json["modified_epoch"] = jsonEpoch(member.modified);
  if (run.options.verbose) {
    json["first_record"] = member.hasEntry ? Json(member.entry.index) : Json(nullptr);
    if (member.hasEntry) {
      json["crc_value"] = member.entry.crc;
    } else if (member.arc) {
      json["crc_value"] = member.arc->crc;
    } else {
      json["crc_value"] = nullptr;
    }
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
  head["format"] = std::string(formatName(archive.format()));
  head["slots"] = directory ? Json(directory->slots) : Json(nullptr);
  head["free_slots"] = directory ? Json(directory->freeSlots) : Json(nullptr);
  head["deleted_slots"] = directory ? Json(directory->deletedSlots) : Json(nullptr);
  // An ARC archive keeps no CRC of its own; a standalone file has none recorded.
  head["directory_crc"] = archive.format() == ArchiveFormat::arc ? Json(nullptr)
                                                                 : Json(std::string(crcName(directoryVerdict(archive))));
  std::string text = dumped(head);
  text.resize(text.size() - 2);  // the closing "\n}": the members come before it
  run_.out << text << ",\n  \"members\": [";
}

void JsonMembers::add(const Json& member) {
  run_.out << (first_ ? "\n" : ",\n");
  first_ = false;
  writeIndented(run_.out, dumped(member), "    ");
}

void JsonMembers::finish(const Json& tail) {
  run_.out << (first_ ? "]" : "\n  ]");
  for (const auto& [key, value] : tail.items()) {
    Json field;
    field[key] = value;
    std::string text = dumped(field);  // "{\n  \"key\": ...\n}"
    run_.out << ",\n";
    writeIndented(run_.out, text.substr(2, text.size() - 4), "");
  }
  run_.out << "\n}\n";
}

}  // namespace zobrix::cli
