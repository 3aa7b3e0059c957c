/*
 * Builds the objects of --json-lines and writes each as one line. Building and writing are
 * separate calls: a builder only returns its object. Member and archive lines share their four
 * place keys, while a skipped line carries just the archive and path.
 */
#include "cli/report/json_lines.h"

#include <ostream>

namespace zobrix::cli {

void writeJsonLine(std::ostream& out, const Json& line) {
  // Names come from the file: bytes that are no UTF-8 are replaced, never thrown on.
  out << line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

void addPlace(Json& json, const JsonPlace& place) {
  json["archive"] = place.archive;
  json["path"] = place.path;
  json["decoded_path"] = place.decodedPath;
  json["formats"] = place.formats;
}

}  // namespace

Json memberLine(const JsonPlace& place, const Json& document, DateSource dates, const std::string& sha256) {
  Json line;
  line["type"] = "member";
  addPlace(line, place);
  // Assigned over the keys already set, so a document's "path" would replace the place's;
  // date_source and sha256, set later, replace the document's.
  for (const auto& [key, value] : document.items()) line[key] = value;
  const std::string_view source = dateSourceName(dates);
  line["date_source"] = source.empty() ? Json(nullptr) : Json(std::string(source));
  line["sha256"] = sha256;
  return line;
}

Json archiveLine(const JsonPlace& place, const Archive& archive) {
  Json line;
  line["type"] = "archive";
  addPlace(line, place);
  line["format"] = std::string(formatName(archive.format()));
  line["members"] = archive.memberCount();
  // A field whose key is already set replaces that value.
  for (const Field& field : archive.fields()) line[std::string(field.key)] = jsonValue(field.value);
  // Starts as an array, so an archive without problems gives [] and not null.
  Json problems = Json::array();
  for (const ArchiveProblem& problem : archive.problems())
    problems.push_back({{"text", problem.text}, {"fails", problem.fails}});
  line["problems"] = problems;
  return line;
}

Json skippedLine(const std::string& archive, const std::vector<std::string>& path, const std::string& reason) {
  Json line;
  line["type"] = "skipped";
  line["archive"] = archive;
  line["path"] = path;
  line["reason"] = reason;
  return line;
}

}  // namespace zobrix::cli
