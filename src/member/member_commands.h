// The member commands E, Q, V and P and the member operation they share:
// recognising a squeezed member, reading its header and code tree, and
// sending its bytes to a file or to the console.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "library/library.h"
#include "codec/squeeze_decoder.h"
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
  OutputFile output;
  Viewer viewer;
  codec::SqueezeDecoder decoder;
};

// Asks for the destination drive of E and Q, and records the answer.
void askDestination(MemberCommands& commands);
// The member operation: never returns; it ends through endMember.
[[noreturn]] void runMember(MemberCommands& commands, const DirectoryEntry& entry);
}  // namespace zobrix
