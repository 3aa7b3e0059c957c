// The member cycle: the walk over the directory, the member line and
// prompt, the command table and the frame in which every command runs.
#include <array>

#include "driver/program.h"
#include "platform/ascii.h"

namespace zobrix {

namespace {

// Thrown by endMember; caught only by runStep, so that the abandoned step
// does no more work and the command goes on with its next step.
struct MemberEnded {};

// Runs one step of a command: false stops the command there. A step that
// endMember ends counts as done, and the command goes on with its next.
template <class Step>
bool runStep(Step step) {
  try {
    return step();
  } catch (const MemberEnded&) {
    return true;
  }
}

// The driver's own commands; E, Q, V and P are the member commands'.
using Step = bool (*)(Program&);

bool showMenuStep(Program& program) {
  showMenu(program);
  return true;
}
bool presentAgainStep(Program& program) {
  presentAgain(program);
  return true;
}
bool exitStep(Program& program) { exitProgram(program, kExitNormal); }

struct Command {
  std::uint8_t key;
  std::array<Step, 2> steps;  // run in order up to the first empty one
};

constexpr std::array<Command, 2> kCommandTable = {{
    {'?', {showMenuStep, presentAgainStep}},
    {'X', {exitStep}},
}};

void runCommand(Program& program, const Command& command) {
  for (Step step : command.steps) {
    if (step == nullptr || !runStep([&] { return step(program); })) return;
  }
}

void runMemberCommand(Program& program, const MemberCommand& command) {
  for (MemberStep step : command.steps) {
    if (step == nullptr) break;
    if (!runStep([&] { return step(program.commands, program.walk.presented); })) return;
  }
  if (command.presentsAgain) presentAgain(program);
}

// A read of the directory failed (after a member's data overwrote it, or
// where a long directory's next part is read): nothing is left to walk.
[[noreturn]] void endOnLostDirectory(Program& program) {
  program.console.putText(kLibraryReadFailed);
  exitProgram(program, kExitDirectoryLost);
}

void startPass(Program& program) {
  const LibraryDirectory& directory = program.library.directory;
  WalkState& walk = program.walk;
  walk.memberNumber = 0;
  walk.slotsLeft = static_cast<std::uint16_t>(directory.slotCount - 1);
  walk.imageEntriesLeft = static_cast<std::uint16_t>(kEntriesPerRecord * directory.directoryRecords - 1);
  walk.currentEntry = 1;
  walk.presentedAny = false;
}

}  // namespace

void Program::unwindMember() {
  dos.setBreakHandler(&ignoreBreak);
  if (commands.flags.extracting) {
    commands.output.closeOutputFile();
    commands.flags.extracting = false;
  }
  dos.consoleServices().flushKeyboard();
  throw MemberEnded{};
}

void memberCycle(Program& program) {
  WalkState& walk = program.walk;
  // A directory without slots has nothing to walk.
  if (program.library.directory.slotCount == 0) {
    program.console.newLine();
    exitProgram(program, kExitNormal);
  }
  for (;;) {
    startPass(program);
    for (;;) {
      DirectoryEntry entry = directoryEntry(program.library, walk.currentEntry);
      if (program.library.directory.imageLost) endOnLostDirectory(program);
      if (entry.status == kEntryActive) {
        ++walk.memberNumber;
        walk.presentedAny = true;
        presentMember(program, entry);
      }
      if (--walk.slotsLeft == 0) {
        program.console.newLine();
        break;
      }
      ++walk.currentEntry;
      if (--walk.imageEntriesLeft == 0) exitProgram(program, kExitNormal);
    }
    // A pass that found no member would repeat itself without end.
    if (!walk.presentedAny) exitProgram(program, kExitNormal);
  }
}

void presentMember(Program& program, const DirectoryEntry& entry) {
  Console& console = program.console;
  program.walk.presented = entry;
  program.commands.outputName.setFromEntry(entry);

  console.putCount(program.walk.memberNumber);
  console.putChar('.');
  console.putChar(' ');
  for (std::uint8_t byte : entry.name) console.putNameChar(byte);
  console.putChar('.');
  for (std::uint8_t byte : entry.extension) console.putNameChar(byte);

  console.putCount(static_cast<std::uint16_t>((entry.length + 7u) / 8u));
  console.putText("k    > <");
  console.putChar(ascii::kBackspace);
  console.putChar(ascii::kBackspace);
  std::uint8_t key = console.readKeyEcho();
  console.putChar(' ');
  console.putChar(' ');
  dispatchCommand(program, key);
  console.newLine();
}

void dispatchCommand(Program& program, std::uint8_t key) {
  // A break during the command drops what the console has not yet shown;
  // the key's echo and everything before it are shown first.
  program.dos.consoleServices().flushOutput();
  program.dos.setBreakHandler(&program);
  program.commands.flags.clear();
  if (const MemberCommand* member = findMemberCommand(key)) {
    runMemberCommand(program, *member);
  } else {
    // Any other key skips to the next member.
    for (const Command& command : kCommandTable) {
      if (command.key != key) continue;
      runCommand(program, command);
      break;
    }
  }
  program.dos.setBreakHandler(&program.ignoreBreak);
}

void presentAgain(Program& program) {
  WalkState& walk = program.walk;
  ++walk.slotsLeft;
  ++walk.imageEntriesLeft;
  --walk.memberNumber;
  --walk.currentEntry;
}

}  // namespace zobrix
