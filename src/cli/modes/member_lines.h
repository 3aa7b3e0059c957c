// What -l and -t say of a member in JSON beyond today's document: under
// -r its chain ("path", "decoded_path", "formats") in --json's document,
// and --json-lines' member and archive lines.
#pragma once

#include <cstddef>

#include "cli/report/member_report.h"
#include "cli/script_run.h"

namespace zobrix::cli {

// The member's document: -l -v's fields under -v and under --json-lines;
// under -r with --json, its chain too.
Json memberJson(const ScriptRun& run, const MemberView& view, const MemberCheck& check,
                const MemberDescription& description);

// --json-lines: the member's line, from its document and its bytes' digest.
void writeMemberLine(ScriptRun& run, const MemberView& view, const Json& document, const MemberBytes& bytes);
// --json-lines: the archive's line, once its members are done.
void writeArchiveLine(ScriptRun& run);

}  // namespace zobrix::cli
