// --json-lines: one JSON object on each line, written as the work goes, so
// that each line parses alone and `jq -s` reads the whole. Each has a
// "type": "member" (a member's -l -v --json fields, with where it stands
// and the SHA-256 of its bytes), "archive" (each archive opened, at any
// depth) or "skipped" (a file of a folder that is no archive, a member not
// opened, and why).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/report/member_report.h"

namespace zobrix::cli {

// The object on one line, and the line's end, in one write.
void writeJsonLine(std::ostream& out, const Json& line);

// Where a member or an archive stands: the file as named or found, and the
// chain below it (directory names, decoded names, and the format of the
// archive each stands in).
struct JsonPlace {
  std::string archive;
  std::vector<std::string> path;
  std::vector<std::string> decodedPath;
  std::vector<std::string> formats;
};

// A member's line: "type", where it stands, its document's fields, where
// its dates come from and the digest of its bytes.
Json memberLine(const JsonPlace& place, const Json& document, DateSource dates, const std::string& sha256);

// An archive's line: where it stands (the chain down to the member that
// holds it; empty for a file), its format and members, its own fields, and
// what it found wrong with itself.
Json archiveLine(const JsonPlace& place, const Archive& archive);

// A file passed over, or a member not opened: `path` empty for a file.
Json skippedLine(const std::string& archive, const std::vector<std::string>& path, const std::string& reason);

}  // namespace zobrix::cli
