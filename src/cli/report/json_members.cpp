#include "cli/report/json_members.h"

#include <ostream>
#include <sstream>
#include <string>

namespace zobrix::cli {

namespace {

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

JsonMembers::JsonMembers(std::ostream& out, const Archive& archive) : out_(out) {
  Json head;
  head["library"] = archive.file().path;
  head["format"] = std::string(formatName(archive.format()));
  for (const Field& field : archive.fields()) head[std::string(field.key)] = jsonValue(field.value);
  std::string text = dumped(head);
  text.resize(text.size() - 2);  // the closing "\n}": the members come before it
  out_ << text << ",\n  \"members\": [";
}

void JsonMembers::add(const Json& member) {
  out_ << (first_ ? "\n" : ",\n");
  first_ = false;
  writeIndented(out_, dumped(member), "    ");
}

void JsonMembers::finish(const Json& tail) {
  out_ << (first_ ? "]" : "\n  ]");
  for (const auto& [key, value] : tail.items()) {
    Json field;
    field[key] = value;
    std::string text = dumped(field);  // "{\n  \"key\": ...\n}"
    out_ << ",\n";
    writeIndented(out_, text.substr(2, text.size() - 4), "");
  }
  out_ << "\n}\n";
}

}  // namespace zobrix::cli
