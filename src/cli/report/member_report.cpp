/*
 * Turns a member's dates, sizes, fields and check result into display text or one JSON object.
 * memberDocument() sets the order of the keys and merges in the field lists of the member's
 * description, whose values go through jsonValue(). A missing date becomes null in JSON and "-" in
 * text.
 */
#include "cli/report/member_report.h"

#include <cstdio>
#include <ctime>

namespace zobrix::cli {

namespace {

Json jsonDate(const std::optional<EntryDate>& date) { return date ? Json(isoText(*date)) : Json(nullptr); }

// The instant -x gives the file: the stored time read as local time.
Json jsonEpoch(const std::optional<EntryDate>& date) {
  // No date gives null, and so does a date that localTime() can't turn into an instant.
  if (!date) return nullptr;
  std::optional<std::time_t> when = localTime(*date);
  return when ? Json(static_cast<std::int64_t>(*when)) : Json(nullptr);
}

// Json keeps insertion order, so call order is key order; a key that is already there keeps its
// place and takes the new value.
void addFields(Json& json, const std::vector<Field>& fields) {
  for (const Field& field : fields) json[std::string(field.key)] = jsonValue(field.value);
}

}  // namespace

std::optional<EntryDate> shownDate(const ScriptOptions& options, const ArchiveMember& member) {
  return options.creationDates ? member.created : member.modified;
}

std::string dateText(const std::optional<EntryDate>& date) {
  if (!date) return "-";
  std::string iso = isoText(*date);
  // Index 10 is the separator that follows the ten characters of a date such as 1990-10-03.
  iso[10] = ' ';
  return iso;
}

std::string ratioText(std::uint64_t stored, std::uint64_t decoded) {
  // With nothing decoded there is no ratio, and the division below would be by zero.
  if (decoded == 0) return "-";
  char text[16];
  // 1300 stored bytes of 2500 decoded give "52%"; a member stored larger than its content shows
  // more than 100%.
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
  json["comment"] = view.header.comment;
  json["crc"] = std::string(crcName(check.crc));
  json["created"] = jsonDate(member.created);
  json["created_epoch"] = jsonEpoch(member.created);
  json["modified"] = jsonDate(member.modified);
  json["modified_epoch"] = jsonEpoch(member.modified);
  if (options.verbose) {
    addFields(json, description.verboseFields);
    json["decoded_bytes"] = check.decodedBytes;
    json["fault"] = isGood(check.result) ? Json(nullptr) : Json(check.detail);
  }
  return json;
}

}  // namespace zobrix::cli
