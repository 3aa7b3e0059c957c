// -t: every selected member read through and judged, a line each and a
// summary (or one JSON document), and the directory's own CRC.
#include <ostream>

#include "cli/file_names.h"
#include "cli/member_report.h"
#include "cli/text_columns.h"

namespace zobrix::cli {

void testMembers(ScriptRun& run) {
  std::optional<JsonMembers> json;
  if (run.options.json) json.emplace(run);
  std::size_t count = 0;
  std::size_t good = 0;
  run.forEachSelected([&](const MemberView& view) {
    MemberCheck check = run.reading.check(view, Reading::decoded, nullptr);
    std::string name = shownText(view.member.name);
    ++count;
    if (isGood(check.result)) {
      ++good;
    } else {
      run.fail(name, std::string(resultName(check.result)) + ": " + check.detail);
    }
    if (json) {
      Json member = memberDocument(run, view, check);
      member["result"] = std::string(resultName(check.result));
      json->add(member);
    } else {
      run.out << padded(name, 12) << " " << resultName(check.result) << "\n";
    }
  });
  if (directoryVerdict(run.archive) == CrcVerdict::bad)
    run.fail("directory", "its CRC does not agree with its records");
  if (json) {
    json->finish();
    return;
  }
  run.out << count << (count == 1 ? " member tested: " : " members tested: ") << good << " good, " << count - good
          << " failed; " << summaryOfSlots(run.archive) << "\n";
}

}  // namespace zobrix::cli
