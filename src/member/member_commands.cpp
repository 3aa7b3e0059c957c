/*
 * A key is looked up in a table that gives its command as a short list of steps, run in order
 * until one returns false or an empty slot comes. Early steps set the flags and destination that
 * runMember then reads, so they must precede it, and the directory is read back last.
 */
#include "member/member_commands.h"

#include "member/member_operation.h"
#include "platform/ascii.h"

namespace zobrix {

namespace {

// True even for a refused answer: the start step that follows checks destinationValid and drops
// the command, before any member data has replaced the directory image.
bool askDestinationStep(MemberCommands& commands, const DirectoryEntry&) {
  askDestination(commands);
  return true;
}
bool startQuickExtract(MemberCommands& commands, const DirectoryEntry&) {
  if (!commands.destinationValid) return false;
  commands.flags.extracting = true;
  commands.flags.quick = true;
  return true;
}
bool startExtract(MemberCommands& commands, const DirectoryEntry&) {
  if (!commands.destinationValid) return false;
  commands.flags.extracting = true;
  return true;
}
bool startPaging(MemberCommands& commands, const DirectoryEntry&) {
  commands.flags.paging = true;
  return true;
}
// Nothing is returned because runMember never comes back; endMember resumes in the frame running
// the steps, which goes on to the next one.
bool runMemberStep(MemberCommands& commands, const DirectoryEntry& presented) { runMember(commands, presented); }
// The member's data has overwritten the directory image.
bool rereadDirectoryStep(MemberCommands& commands, const DirectoryEntry&) {
  rereadDirectory(commands.library);
  return true;
}

constexpr std::array<MemberCommand, 4> kMemberCommands = {{
    {'V', {runMemberStep, rereadDirectoryStep}, true},
    {'Q', {askDestinationStep, startQuickExtract, runMemberStep, rereadDirectoryStep}, false},
    {'E', {askDestinationStep, startExtract, runMemberStep, rereadDirectoryStep}, false},
    {'P', {startPaging, runMemberStep, rereadDirectoryStep}, true},
}};

}  // namespace

void askDestination(MemberCommands& commands) {
  commands.destinationValid = false;  // a prompt cut short by a break drops the command
  Console& console = commands.console;
  console.newLine();
  console.putText("Enter destination drive A: to P: (CR=default): ");
  std::uint8_t key = console.readKeyEcho();
  if (key == ascii::kCarriageReturn) {
    commands.outputName.prefix = {' ', ' '};
  } else if (key >= 'A' && key <= 'P') {
    // Answering C gives "C:", which OutputName::drive() turns into 3; the blanks above give 0, the
    // current drive.
    commands.outputName.prefix = {static_cast<char>(key), ':'};
  } else {
    return;
  }
  commands.destinationValid = true;
}

const MemberCommand* findMemberCommand(std::uint8_t key) {
  for (const MemberCommand& command : kMemberCommands) {
    if (command.key == key) return &command;
  }
  return nullptr;
}

}  // namespace zobrix
