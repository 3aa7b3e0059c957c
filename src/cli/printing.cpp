// -p: the selected members' bytes, one after another, to standard output
// and nothing else there.
#include <ostream>

#include "cli/member_names.h"
#include "cli/script_modes.h"

namespace zobrix::cli {

void printMembers(ScriptRun& run) {
  StreamWriter stream(run.out);
  for (const MemberView& view : run.selected) {
    TextFilter text(stream);  // each member's text ends at its own 0x1A
    PieceWriter& writer = run.options.text ? static_cast<PieceWriter&>(text) : stream;
    MemberCheck check =
        checkMember(run.library, view, run.options.asStored ? Reading::asStored : Reading::decoded, writer);
    if (stream.failed()) return;  // the command reports it, as for every mode
    if (!isGood(check.result))
      run.fail(shownText(view.member->directoryName), std::string(resultName(check.result)) + ": " + check.detail);
  }
}

}  // namespace zobrix::cli
