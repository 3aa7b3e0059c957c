// -t: every selected member read through and judged, a line each and a
// summary (or one JSON document), and the directory's own CRC. The
// records' CRC and the data's decode are two findings, each reported.
#include <optional>
#include <ostream>
#include <string>

#include "cli/archive/file_names.h"
#include "cli/modes/modes.h"
#include "cli/report/json_members.h"
#include "cli/report/member_report.h"
#include "cli/report/text_columns.h"

namespace zobrix::cli {

namespace {

// "ok", "ends-early", or both findings where the records' CRC is bad:
// "crc-bad, data ok". A CRC of the decoded bytes (an ARC member's) makes
// one finding with them.
std::string findingsText(const MemberCheck& check) {
  if (check.result != MemberResult::crcBad || check.crcOf == CrcOf::decodedBytes)
    return std::string(resultName(check.result));
  return "crc-bad, data " + std::string(dataName(check.data));
}

}  // namespace

void testMembers(ScriptRun& run) {
  std::optional<JsonMembers> json;
  if (run.options.json) json.emplace(run.out, run.archive);
  std::size_t count = 0;
  MemberDescription description;
  std::size_t good = 0;
  run.forEachSelected([&](const MemberView& view) {
    MemberCheck check = run.reading.check(view, Reading::decoded, nullptr);
    run.noteWarning(view, check);
    std::string name = shownName(view.member.name, view.member.slot);
    ++count;
    if (isGood(check.result)) {
      ++good;
    } else {
      run.fail(name, std::string(resultName(check.result)) + ": " + check.detail);
    }
    if (json) {
      run.archive.describe(view, description);
      Json member = memberDocument(run.options, view, check, description);
      member["data"] = std::string(dataName(check.data));
      member["result"] = std::string(resultName(check.result));
      json->add(member);
    } else {
      run.line(padded(name, 12) + " " + findingsText(check));
    }
  });
  bool directoryBad = directoryVerdict(run.archive) == CrcVerdict::bad;
  if (directoryBad) run.failLibrary("directory CRC does not match: names, places or dates may be wrong");
  // Damage outside the members (an ARC archive's bad header, no end marker) is a fault too.
  std::size_t archiveFaults = 0;
  for (const ArchiveProblem& problem : run.archive.problems()) archiveFaults += problem.fails ? 1 : 0;
  std::size_t faults = count - good + (directoryBad ? 1 : 0) + archiveFaults;
  if (json) {
    Json tail;
    tail["summary"] = {{"members", count}, {"good", good}, {"failed", count - good}, {"faults", faults}};
    json->finish(tail);
    return;
  }
  std::string summary = std::to_string(count) + (count == 1 ? " member tested: " : " members tested: ") +
                        std::to_string(good) + " good, " + std::to_string(count - good) + " failed; " +
                        run.archive.summary();
  if (faults != count - good) summary += "; " + std::to_string(faults) + (faults == 1 ? " fault" : " faults");
  run.line(summary);
}

}  // namespace zobrix::cli
