// The member commands E, Q, V and P: their flags, the destination prompt
// of E and Q, and the steps each runs, which the driver's command table
// runs in the frame where endMember resumes. The member operation they
// share is member_operation.h.
#pragma once

#include <array>
#include <cstdint>

#include "codec/decoding.h"
#include "console/console.h"
#include "library/library.h"
#include "output/output_file.h"
#include "output/output_name.h"
#include "output/viewer.h"

namespace zobrix {

// Cleared before every command; set by the member commands.
struct CommandFlags {
  bool extracting = false;  // E and Q: the bytes go to a file
  bool quick = false;       // Q: the records as stored, unexamined
  bool paging = false;      // P: pause after every page

  void clear() { *this = CommandFlags{}; }
};

struct MemberCommands {
  MemberCommands(Console& console, FileServices& files, Library& library, MemberEnding& ending)
      : console(console), library(library), ending(ending), output(console, files, ending), viewer(console, ending) {}

  Console& console;
  Library& library;
  MemberEnding& ending;
  CommandFlags flags;
  OutputName outputName;
  bool destinationValid = false;  // the answer of the last destination prompt
  bool decodeAll = false;  // -D, set once at start: E, V and P decode crunched and CrLZH members too
  OutputFile output;
  Viewer viewer;
  codec::Decoders decoders;  // every method's, each made for the first member that needs it
};

// Asks for the destination drive of E and Q, and records the answer.
void askDestination(MemberCommands& commands);

// A step of a member command: false drops the rest of the command.
using MemberStep = bool (*)(MemberCommands& commands, const DirectoryEntry& presented);

struct MemberCommand {
  std::uint8_t key;
  std::array<MemberStep, 4> steps;  // run in order up to the first empty one
  bool presentsAgain;               // then the same member is presented once more
};

// The command for E, Q, V or P; nullptr for any other key.
const MemberCommand* findMemberCommand(std::uint8_t key);

}  // namespace zobrix
