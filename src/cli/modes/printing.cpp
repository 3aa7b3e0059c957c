// -p: the selected members' bytes, one after another, to standard output
// and nothing else there. With -a, a member that is text goes out as text.
#include <ostream>

#include "cli/archive/file_names.h"
#include "cli/modes/modes.h"

namespace zobrix::cli {

namespace {

void printArchive(ScriptRun& run, StreamWriter& stream) {
  const Reading reading = run.options.asStored ? Reading::asStored : Reading::decoded;
  run.forEachMember(
      [&](const MemberView& view, MemberBytes& bytes) {
        if (stream.failed()) return;  // the command reports it, as for every mode
        TextFilter text(stream);      // each member's text ends at its own 0x1A
        PieceWriter& writer = bytes.convertsText(reading) ? static_cast<PieceWriter&>(text) : stream;
        MemberCheck check = bytes.read(reading, &writer);
        run.noteWarning(view, check);
        if (stream.failed()) return;  // the command reports it
        if (!isGood(check.result))
          run.fail(run.memberName(view), std::string(resultName(check.result)) + ": " + check.detail);
      },
      // An archive's own bytes are not printed: its members are, in its place.
      [&](const MemberView& view, MemberBytes& bytes, ScriptRun& inner, bool chosen) {
        const MemberCheck& check = *bytes.readAhead();
        if (chosen && !isGood(check.result))
          run.fail(run.memberName(view), std::string(resultName(check.result)) + ": " + check.detail);
        printArchive(inner, stream);
      });
}

}  // namespace

void printMembers(ScriptRun& run) {
  StreamWriter stream(run.out);
  printArchive(run, stream);
}

}  // namespace zobrix::cli
