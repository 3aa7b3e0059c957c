// -t: every selected member read through and judged, a line each and a
// summary (or one JSON document), and the directory's own CRC. The
// records' CRC and the data's decode are two findings, each reported.
#include <optional>
#include <ostream>
#include <string>

#include "cli/archive/file_names.h"
#include "cli/modes/member_lines.h"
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

// Members tested and faults found, over an archive and those nested in it.
struct Tally {
  std::size_t members = 0;
  std::size_t good = 0;
  std::size_t faults = 0;

  void add(const Tally& more) {
    members += more.members;
    good += more.good;
    faults += more.faults;
  }
};

// One archive's lines and summary, its nested archives' (indented) in the
// places of the members that hold them, all in one JSON document.
Tally testArchive(ScriptRun& run, std::optional<JsonMembers>& json) {
  const ScriptOptions& options = run.options;
  const std::string indent(2 * run.depth(), ' ');
  // A nested archive's names begin with its chain: the column is widened by it.
  const std::size_t nameWidth = 12 + (run.chainName().empty() ? 0 : run.chainName().size() + 1);
  Tally tally;
  MemberDescription description;
  const auto testOne = [&](const MemberView& view, MemberBytes& bytes) {
    MemberCheck check = bytes.read(Reading::decoded, nullptr);
    run.noteWarning(view, check);
    std::string name = run.memberName(view);
    ++tally.members;
    if (isGood(check.result)) {
      ++tally.good;
    } else {
      ++tally.faults;
      run.fail(name, std::string(resultName(check.result)) + ": " + check.detail);
    }
    if (json || options.jsonLines) {
      run.archive.describe(view, description);
      Json member = memberJson(run, view, check, description);
      member["data"] = std::string(dataName(check.data));
      member["result"] = std::string(resultName(check.result));
      if (json) {
        json->add(member);
      } else {
        writeMemberLine(run, view, member, bytes);
      }
    } else {
      run.line(indent + padded(name, nameWidth) + " " + findingsText(check));
    }
  };
  run.forEachMember(testOne, [&](const MemberView& view, MemberBytes& bytes, ScriptRun& inner, bool chosen) {
    if (chosen) testOne(view, bytes);
    tally.add(testArchive(inner, json));
  });
  // A nested archive none of whose members was selected has nothing to say.
  const bool told = run.depth() == 0 || run.selectsAll() || run.anySelected();
  const bool directoryBad = told && directoryVerdict(run.archive) == CrcVerdict::bad;
  if (directoryBad) {
    run.failLibrary("directory CRC does not match: names, places or dates may be wrong");
    ++tally.faults;
  }
  // Damage outside the members (an ARC archive's bad header, no end marker) is a fault too.
  for (const ArchiveProblem& problem : run.archive.problems()) tally.faults += told && problem.fails ? 1 : 0;
  if (options.jsonLines) writeArchiveLine(run);
  if (json || options.jsonLines || !told) return tally;
  const std::size_t failed = tally.members - tally.good;
  std::string summary = std::to_string(tally.members) +
                        (tally.members == 1 ? " member tested: " : " members tested: ") +
                        std::to_string(tally.good) + " good, " + std::to_string(failed) + " failed; " +
                        run.archive.summary();
  if (tally.faults != failed) summary += "; " + std::to_string(tally.faults) + (tally.faults == 1 ? " fault" : " faults");
  run.line(indent + summary);
  return tally;
}

}  // namespace

void testMembers(ScriptRun& run) {
  std::optional<JsonMembers> json;
  if (run.options.json) json.emplace(run.out, run.archive);
  if (run.options.jsonLines) run.setSkippedLines(&run.out);
  const Tally tally = testArchive(run, json);
  if (!json) return;
  Json tail;
  tail["summary"] = {{"members", tally.members},
                     {"good", tally.good},
                     {"failed", tally.members - tally.good},
                     {"faults", tally.faults}};
  json->finish(tail);
}

}  // namespace zobrix::cli
