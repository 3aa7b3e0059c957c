/*
 * Runs one session, from the banner to the exit status. runProgram builds the state and hands it
 * to startProgram, which shows the banner and menu, opens the library and enters the member cycle.
 * Control does not come back from there: the session ends by a ProgramExit, which runProgram turns
 * into its return value.
 */
#include "driver/program.h"

#include <algorithm>
#include <memory>

namespace zobrix {

namespace {

const char kBannerStart[] = "\r\nZOBRIX for ";
const char kConcurrentName[] = "Concurrent PC ";
const char kMsDosName[] = "MS-";
const char kBannerEnd[] = "DOS, version 1.06, 10/12/86, Zandrovik\r\n";
const char kUsage[] =
    "\tUSAGE: \"ZOBRIX [D:]LibraryName[.LBR]\"\r\n"
    "\t   or  \"ZOBRIX D:\" if only one LBR on D:";

[[noreturn]] void startProgram(Program& program) {
  DosServices& dos = program.dos;
  const ProgramSegmentPrefix& psp = dos.programSegmentPrefix();
  program.library.fcb = psp.firstArgument;
  std::copy(psp.commandTail.begin(), psp.commandTail.end(), program.library.buffer.begin());

  // Set before the first output; dispatchCommand puts the program's own handler in place only
  // while a command runs.
  dos.setBreakHandler(&program.ignoreBreak);
  dos.setBreakChecking(true);

  Console& console = program.console;
  console.putText(kBannerStart);
  // Either name runs straight into kBannerEnd, which begins with "DOS": offset 0 gives "MS-DOS",
  // any other "Concurrent PC DOS".
  console.putText(dos.interruptVectorE0Offset() != 0 ? kConcurrentName : kMsDosName);
  console.putText(kBannerEnd);

  if (program.library.buffer[0] == 0) {  // the command tail's length: no argument
    console.newLine();
    console.putText(kUsage);
    console.newLine();
    exitProgram(program, kExitUsage);
  }
  showMenu(program);
  if (!openLibrary(program.library, console)) exitProgram(program, kExitNoLibrary);
  memberCycle(program);
}

}  // namespace

void showMenu(Program& program) {
  program.console.newLine();
  // The one output that bypasses putChar: box-drawing bytes go out unchanged.
  program.dos.consoleServices().blockOutput(program.menu.data(), program.menu.size());
}

void exitProgram(Program& program, int status) { program.dos.terminate(status); }

int runProgram(DosServices& dos, MenuBlock menu, WalkOptions options) {
  auto program = std::make_unique<Program>(dos, menu);
  program->commands.decodeAll = options.decodeAll;
  try {
    // startProgram never returns, so no return statement is needed after the try block.
    startProgram(*program);
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}

}  // namespace zobrix
