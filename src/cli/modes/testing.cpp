// -t: every selected member read through and judged, a line each and a
// summary (or one JSON document), and the directory's own CRC. The
// records' CRC and the data's decode are two findings, each reported.
#include <ostream>

#include "cli/report/file_names.h"
#include "cli/report/member_report.h"
#include "cli/report/text_columns.h"

namespace zobrix::cli {

namespace {

// "ok", "ends-early", or both findings where the records' CRC is bad:
// "crc-bad, data ok". An ARC member has one finding: its CRC is of the
// decoded bytes.
std::string findingsText(const MemberView& view, const MemberCheck& check) {
  if (check.result != MemberResult::crcBad || view.member.arc) return std::string(resultName(check.result));
  return "crc-bad, data " + std::string(dataName(check.data));
}

}  // namespace

void testMembers(ScriptRun& run) {
  std::optional<JsonMembers> json;
  if (run.options.json) json.emplace(run);
  std::size_t count = 0;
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
      Json member = memberDocument(run, view, check);
      member["data"] = std::string(dataName(check.data));
      member["result"] = std::string(resultName(check.result));
      json->add(member);
    } else {
      run.line(padded(name, 12) + " " + findingsText(view, check));
    }
  });
  bool directoryBad = directoryVerdict(run.archive) == CrcVerdict::bad;
  if (directoryBad) run.failLibrary("directory CRC does not match: names, places or dates may be wrong");
  // An ARC archive's damage outside its members (a bad header, no end marker) is a fault too.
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
                        summaryOfSlots(run.archive);
  if (faults != count - good) summary += "; " + std::to_string(faults) + (faults == 1 ? " fault" : " faults");
  run.line(summary);
}

}  // namespace zobrix::cli
