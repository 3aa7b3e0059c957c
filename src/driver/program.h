// The program driver: start-up, the banner, usage and menu, the endless
// walk over the directory, the command table, and endMember, the one way in
// which every member operation ends.
#pragma once

#include <cstdint>
#include <span>

#include "console/console.h"
#include "library/library.h"
#include "member/member_commands.h"
#include "platform/dos_services.h"
#include "platform/exit_status.h"

namespace zobrix {

using MenuBlock = std::span<const std::uint8_t>;

// How the walk is to treat members; fixed for the whole run.
struct WalkOptions {
  bool decodeAll = false;  // -D: crunched and CrLZH members are decoded too
};

// Where the walk stands (all counts unsigned 16-bit).
struct WalkState {
  std::uint16_t memberNumber = 0;      // active entries met this pass, this one included
  std::uint16_t slotsLeft = 0;         // entries this pass still has to walk
  std::uint16_t imageEntriesLeft = 0;  // entries of the directory image still ahead
  std::uint16_t currentEntry = 1;      // counted from entry 1
  DirectoryEntry presented;            // the member the commands work on
  bool presentedAny = false;           // whether this pass has presented a member
};

// The break handler outside commands: the interrupted service goes on.
struct IgnoreBreak final : BreakHandler {
  void onBreak() override {}
};

struct Program final : MemberEnding, BreakHandler {
  Program(DosServices& dos, MenuBlock menu)
      : dos(dos), console(dos), menu(menu), library(dos.fileServices(), *this),
        commands(console, dos.fileServices(), library, *this) {}

  // While a command runs, a break ends the member operation at once: what
  // the console has not yet shown of it is dropped.
  void onBreak() override {
    dos.consoleServices().discardOutput();
    endMember();
  }

  DosServices& dos;
  Console console;
  MenuBlock menu;
  Library library;
  MemberCommands commands;
  WalkState walk;
  IgnoreBreak ignoreBreak;

 private:
  // endMember: back to ignoring breaks, the output file closed, typed-ahead
  // keys discarded, and the running command resumed at its next step.
  void unwindMember() override;
};

// Runs the program from start-up to its end and gives the exit status.
int runProgram(DosServices& dos, MenuBlock menu, WalkOptions options = {});

void showMenu(Program& program);
[[noreturn]] void exitProgram(Program& program, int status);

// The member cycle.
[[noreturn]] void memberCycle(Program& program);
void presentMember(Program& program, const DirectoryEntry& entry);
void dispatchCommand(Program& program, std::uint8_t key);
void presentAgain(Program& program);

// Exit statuses.
constexpr int kExitNormal = 0;
constexpr int kExitNoLibrary = 1;
constexpr int kExitDirectoryLost = 1;  // the directory could not be read again
// kExitUsage, after the usage text, is platform/exit_status.h's, as the command line's.

}  // namespace zobrix
