// -p: the selected members' bytes, one after another, to standard output
// and nothing else there.
#include <ostream>

#include "cli/file_names.h"
#include "cli/script_run.h"

namespace zobrix::cli {

void printMembers(ScriptRun& run) {
  StreamWriter stream(run.out);
  bool stopped = false;
  run.forEachSelected([&](const MemberView& view) {
    if (stopped) return;
    TextFilter text(stream);  // each member's text ends at its own 0x1A
    PieceWriter& writer = run.options.text ? static_cast<PieceWriter&>(text) : stream;
    MemberCheck check = run.reading.check(view, run.options.asStored ? Reading::asStored : Reading::decoded, &writer);
    if (stream.failed()) {
      stopped = true;  // the command reports it, as for every mode
      return;
    }
    if (!isGood(check.result))
      run.fail(shownText(view.member.name), std::string(resultName(check.result)) + ": " + check.detail);
  });
}

}  // namespace zobrix::cli
