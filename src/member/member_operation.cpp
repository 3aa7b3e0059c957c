#include "member/member_operation.h"

#include "codec/squeezed_header.h"
#include "member/member_source.h"

namespace zobrix {

namespace {

// Where the decoder's bytes go: a file when extracting, else the console.
// The choice holds for the whole member, so it is made once.
struct FileDestination {
  OutputFile& output;
  void emitByte(std::uint8_t byte) { output.fileSink(byte); }
};

struct ConsoleDestination {
  Viewer& viewer;
  void emitByte(std::uint8_t byte) { viewer.consoleSink(byte); }
};

// What follows the decoder's end: the rest of the file and "DONE." at the
// end code when extracting, a message for a broken tree. At the end of the
// data the reader has already ended the operation.
[[noreturn]] void endDecoding(MemberCommands& commands, codec::Ending ending) {
  if (ending == codec::Ending::ok && commands.flags.extracting) commands.output.finishOutput();
  if (ending == codec::Ending::corrupt) commands.console.putText("Bad Huffman tree");
  commands.ending.endMember();
}

template <class Destination>
[[noreturn]] void decodeTo(MemberCommands& commands, Destination destination) {
  MemberSource source{commands.library.reader};
  endDecoding(commands, commands.decoder.run(source, destination));
}

// Q: the member's records as stored, unexamined.
[[noreturn]] void quickCopy(MemberCommands& commands) {
  MemberReader& reader = commands.library.reader;
  commands.console.newLine();
  reader.getByte();  // loads the first chunk
  reader.stepBack(1);
  commands.output.copyRecords(reader, commands.outputName);
}

// The stored road: a member whose first two bytes are not the squeezed
// marks, handed out again from its first byte.
[[noreturn]] void sendAsStored(MemberCommands& commands) {
  MemberReader& reader = commands.library.reader;
  commands.console.newLine();
  commands.console.newLine();
  reader.stepBack(2);
  if (commands.flags.extracting) commands.output.copyRecords(reader, commands.outputName);
  commands.viewer.showMember(reader);
}

[[noreturn]] void refuseTree(MemberCommands& commands) {
  commands.console.putText("No room for Huffman tree\r\n");
  commands.ending.endMember();
}

// The squeezed road, from the field after the marks. The reader never
// reports the data ending: the MemberReader ends the operation there.
[[noreturn]] void unsqueeze(MemberCommands& commands, codec::SqueezedHeaderReader<MemberSource>& header) {
  Console& console = commands.console;
  const CommandFlags& flags = commands.flags;
  OutputName& outputName = commands.outputName;

  console.putText("  unsqueezing -> ");
  header.readChecksum();  // the walk does not check it
  outputName.startStoredName();
  header.readStoredName([&](std::uint8_t byte) {
    outputName.appendStored(byte);
    console.putChar(byte);
  });
  console.newLine();
  if (flags.paging) {
    console.putText(kPagingNotice);
  } else {
    console.newLine();
  }
  if (flags.extracting) {
    commands.output.createOutputFile(outputName);
    commands.output.resetOutputBuffer();
  }

  if (header.readNodeCount() == codec::SqueezedRead::treeTooLarge) refuseTree(commands);
  header.readTree(commands.decoder.tree);
  commands.decoder.start();
  if (flags.extracting) decodeTo(commands, FileDestination{commands.output});
  decodeTo(commands, ConsoleDestination{commands.viewer});
}

}  // namespace

void runMember(MemberCommands& commands, const DirectoryEntry& entry) {
  MemberReader& reader = commands.library.reader;
  reader.startMember(entry);
  commands.viewer.startOperation(commands.flags.paging);
  if (commands.flags.quick) quickCopy(commands);

  MemberSource source{reader};
  codec::SqueezedHeaderReader<MemberSource> header(source);
  if (header.readMarks() != codec::SqueezedRead::ok) sendAsStored(commands);
  unsqueeze(commands, header);
}

}  // namespace zobrix
