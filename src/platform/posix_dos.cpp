/*
 * Both ways out meet in finish(): terminateProgram calls it before throwing ProgramExit, and the
 * destructor calls it when the object goes.
 */
#include "platform/posix_dos.h"

#include <utility>

#include "platform/command_line.h"
#include "platform/terminal.h"

namespace zobrix {

PosixDos::PosixDos(const std::vector<std::string>& arguments, DriveMap drives, ConsoleTranslation translation)
    : psp_(buildProgramSegmentPrefix(arguments)),
      console_(breaks(), translation),
      files_(std::move(drives), breaks(), console_) {
  terminal::enterKeyMode();
}

PosixDos::~PosixDos() { finish(); }

void PosixDos::finish() {
  setBreakHandler(nullptr);  // the handler may be gone with the program
  // Comes before leaveKeyMode, so the last bytes go out while the terminal's output processing is
  // still off.
  console_.finish();
  terminal::leaveKeyMode();
}

void PosixDos::terminateProgram(int status) {
  finish();
  throw ProgramExit{status};
}

}  // namespace zobrix
