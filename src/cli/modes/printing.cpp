// -p: the selected members' bytes, one after another, to standard output
// and nothing else there. With -a, a member that is text goes out as text.
#include <ostream>

#include "cli/archive/file_names.h"
#include "cli/modes/modes.h"

namespace zobrix::cli {

void printMembers(ScriptRun& run) {
  StreamWriter stream(run.out);
  const Reading reading = run.options.asStored ? Reading::asStored : Reading::decoded;
  run.forEachSelected([&](const MemberView& view) {
    if (stream.failed()) return;  // the command reports it, as for every mode
    TextFilter text(stream);      // each member's text ends at its own 0x1A
    PieceWriter& writer = run.convertsText(view, reading) ? static_cast<PieceWriter&>(text) : stream;
    MemberCheck check = run.reading.check(view, reading, &writer);
    run.noteWarning(view, check);
    if (stream.failed()) return;  // the command reports it
    if (!isGood(check.result))
      run.fail(shownName(view.member.name, view.member.slot), std::string(resultName(check.result)) + ": " + check.detail);
  });
}

}  // namespace zobrix::cli
