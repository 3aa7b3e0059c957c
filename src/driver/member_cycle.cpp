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

// A step of a command: false stops the command there.
using Step = bool (*)(Program&);

bool runStep(Program& program, Step step) {
  try {
    return step(program);
  } catch (const MemberEnded&) {
    return true;
  }
}

bool showMenuStep(Program& program) {
  showMenu(program);
  return true;
}
bool presentAgainStep(Program& program) {
  presentAgain(program);
  return true;
}
bool exitStep(Program& program) { exitProgram(program, kExitNormal); }
bool askDestinationStep(Program& program) {
  askDestination(program.commands);
  return true;
}
bool startQuickExtract(Program& program) {
  if (!program.commands.destinationValid) return false;
  program.commands.flags.extracting = true;
  program.commands.flags.quick = true;
  return true;
}
bool startExtract(Program& program) {
  if (!program.commands.destinationValid) return false;
  program.commands.flags.extracting = true;
  return true;
}
bool startPaging(Program& program) {
  program.commands.flags.paging = true;
  return true;
}
bool runMemberStep(Program& program) { runMember(program.commands, program.walk.presented); }
bool rereadDirectoryStep(Program& program) {
  rereadDirectory(program.library);
  return true;
}

struct Command {
  std::uint8_t key;
  std::array<Step, 4> steps;  // run in order up to the first empty one
};

// Compared in this order; any other key skips to the next member.
constexpr std::array<Command, 6> kCommandTable = {{
    {'?', {showMenuStep, presentAgainStep}},
    {'X', {exitStep}},
    {'V', {runMemberStep, rereadDirectoryStep, presentAgainStep}},
    {'Q', {askDestinationStep, startQuickExtract, runMemberStep, rereadDirectoryStep}},
    {'E', {askDestinationStep, startExtract, runMemberStep, rereadDirectoryStep}},
    {'P', {startPaging, runMemberStep, rereadDirectoryStep, presentAgainStep}},
}};

// The name part of the OutputName, from the entry being presented.
std::uint8_t* storeName(std::uint8_t* at, std::uint8_t byte, Console& console) {
  *at = byte;
  console.putChar(byte);
  return at + 1;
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
  OutputName& outputName = program.commands.outputName;
  program.walk.presented = entry;

  console.putCount(program.walk.memberNumber);
  console.putChar('.');
  console.putChar(' ');
  std::uint8_t* at = outputName.name.data();
  for (std::uint8_t byte : entry.name) at = storeName(at, byte, console);
  at = trimTrailingSpaces(at);
  at = storeName(at, '.', console);
  for (std::uint8_t byte : entry.extension) at = storeName(at, byte, console);
  *at = 0;
  outputName.length = static_cast<std::size_t>(at - outputName.name.data());
  outputName.tooLong = false;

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
  program.dos.setBreakHandler(&program);
  program.commands.flags.clear();
  for (const Command& command : kCommandTable) {
    if (command.key != key) continue;
    for (Step step : command.steps) {
      if (step == nullptr || !runStep(program, step)) break;
    }
    break;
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
