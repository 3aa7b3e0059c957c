/*
 * Gathers where a member or archive stands in the run and passes it, with what is known of it, to
 * the JSON builders, whose lines go to the run's output.
 */
#include "cli/modes/member_lines.h"

#include "cli/report/json_lines.h"

namespace zobrix::cli {

Json memberJson(const ScriptRun& run, const MemberView& view, const MemberCheck& check,
                const MemberDescription& description) {
  ScriptOptions options = run.options;
  // Set on a copy, so --json-lines brings in -v's fields without changing the run's own options.
  options.verbose = options.verbose || options.jsonLines;
  Json document = memberDocument(options, view, check, description);
  // Under --json-lines without --json the chain is not added here: memberLine takes it from
  // JsonPlace.
  if (options.recursive && options.json) {
    document["path"] = run.storedPath(view);
    document["decoded_path"] = run.decodedPath(view);
    document["formats"] = run.formatPath();
  }
  return document;
}

void writeMemberLine(ScriptRun& run, const MemberView& view, const Json& document, const MemberBytes& bytes) {
  const JsonPlace place{run.topPath(), run.storedPath(view), run.decodedPath(view), run.formatPath()};
  writeJsonLine(run.out, memberLine(place, document, dateSourceOf(run.archive, view.member), bytes.digest()));
}

void writeArchiveLine(ScriptRun& run) {
  const JsonPlace place{run.topPath(), run.ownStoredPath(), run.ownDecodedPath(), run.ownFormats()};
  writeJsonLine(run.out, archiveLine(place, run.archive));
}

}  // namespace zobrix::cli
