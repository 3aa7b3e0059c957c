#include "cli/report/member_report.h"

#include <cstdio>
#include <ctime>

namespace zobrix::cli {

namespace {

Json jsonDate(const std::optional<EntryDate>& date) { return date ? Json(isoText(*date)) : Json(nullptr); }

// The instant a recorded date stands for: the archive's own, or the date
// read as local time.
std::optional<std::time_t> instantOf(const ArchiveMember& member, const std::optional<EntryDate>& date) {
  if (!date) return std::nullopt;
  if (member.instant) return static_cast<std::time_t>(*member.instant);
  return localTime(*date);
}

Json jsonEpoch(const ArchiveMember& member, const std::optional<EntryDate>& date) {
  const std::optional<std::time_t> when = instantOf(member, date);
  return when ? Json(static_cast<std::int64_t>(*when)) : Json(nullptr);
}

void addFields(Json& json, const std::vector<Field>& fields) {
  for (const Field& field : fields) json[std::string(field.key)] = jsonValue(field.value);
}

}  // namespace

std::optional<EntryDate> shownDate(const ScriptOptions& options, const ArchiveMember& member) {
  return options.creationDates ? member.created : member.modified;
}

std::optional<std::time_t> shownInstant(const ScriptOptions& options, const ArchiveMember& member) {
  const std::optional<EntryDate> date = shownDate(options, member);
  if (date) return instantOf(member, date);
  if (member.fileTime) return static_cast<std::time_t>(*member.fileTime);
  return std::nullopt;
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

Json jsonValue(const FieldValue& value) {
  if (const std::uint64_t* number = std::get_if<std::uint64_t>(&value)) return *number;
  if (const std::string* text = std::get_if<std::string>(&value)) return *text;
  return nullptr;
}

Json memberDocument(const ScriptOptions& options, const MemberView& view, const MemberCheck& check,
                    const MemberDescription& description) {
  const ArchiveMember& member = view.member;
  Json json;
  json["slot"] = member.slot;
  json["name"] = member.name;
  addFields(json, description.placeFields);
  json["bytes"] = member.storedBytes;
  if (member.originalBytes) json["original_bytes"] = *member.originalBytes;
  json["method"] = description.method;
  addFields(json, description.methodFields);
  json["decoded_name"] = decodedName(view, options.asStored);
  json["comment"] = memberComment(view);
  json["crc"] = std::string(crcName(check.crc));
  json["created"] = jsonDate(member.created);
  json["created_epoch"] = jsonEpoch(member, member.created);
  json["modified"] = jsonDate(member.modified);
  json["modified_epoch"] = jsonEpoch(member, member.modified);
  if (options.verbose) {
    addFields(json, description.verboseFields);
    json["decoded_bytes"] = check.decodedBytes;
    json["fault"] = isGood(check.result) ? Json(nullptr) : Json(check.detail);
  }
  return json;
}

}  // namespace zobrix::cli
