#include "member/member_commands.h"

#include "member/member_source.h"

namespace zobrix {

namespace {

constexpr std::uint16_t kSqueezedMark = 0xFF76;
constexpr std::uint8_t kReturnKey = 0x0D;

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

void readStoredName(MemberCommands& commands, MemberReader& reader) {
  commands.outputName.startStoredName();
  for (;;) {
    std::uint8_t byte = reader.getByte();
    commands.outputName.appendStored(byte);
    if (byte == 0) return;
    commands.console.putChar(byte);
  }
}

void readTree(codec::DecodeTree& tree, MemberReader& reader, std::uint16_t nodeCount) {
  tree.nodeCount = nodeCount;
  for (std::uint16_t node = 0; node < nodeCount; ++node) {
    tree.nodes[node].child[0] = static_cast<std::int16_t>(reader.getWord());
    tree.nodes[node].child[1] = static_cast<std::int16_t>(reader.getWord());
  }
}

}  // namespace

void askDestination(MemberCommands& commands) {
  commands.destinationValid = false;  // a prompt cut short by a break drops the command
  Console& console = commands.console;
  console.newLine();
  console.putText("Enter destination drive A: to P: (CR=default): ");
  std::uint8_t key = console.readKeyEcho();
  if (key == kReturnKey) {
    commands.outputName.prefix = {' ', ' '};
  } else if (key >= 'A' && key <= 'P') {
    commands.outputName.prefix = {static_cast<char>(key), ':'};
  } else {
    return;
  }
  commands.destinationValid = true;
}

void runMember(MemberCommands& commands, const DirectoryEntry& entry) {
  Console& console = commands.console;
  MemberReader& reader = commands.library.reader;
  const CommandFlags& flags = commands.flags;

  reader.startMember(entry);
  commands.viewer.startOperation(flags.paging);

  if (flags.quick) {
    console.newLine();
    reader.getByte();  // loads the first chunk
    reader.stepBack(1);
    commands.output.copyRecords(reader, commands.outputName);
  }
  if (reader.getWord() != kSqueezedMark) {
    console.newLine();
    console.newLine();
    reader.stepBack(2);
    if (flags.extracting) commands.output.copyRecords(reader, commands.outputName);
    commands.viewer.showMember(reader);
  }

  console.putText("  unsqueezing -> ");
  reader.getWord();  // the checksum, not checked
  readStoredName(commands, reader);
  console.newLine();
  if (flags.paging) {
    console.putText(kPagingNotice);
  } else {
    console.newLine();
  }
  if (flags.extracting) {
    commands.output.createOutputFile(commands.outputName);
    commands.output.resetOutputBuffer();
  }

  std::uint16_t nodeCount = reader.getWord();
  if (nodeCount > codec::kMaxNodes) {
    console.putText("No room for Huffman tree\r\n");
    commands.ending.endMember();
  }
  readTree(commands.decoder.tree, reader, nodeCount);
  commands.decoder.start();
  if (flags.extracting) decodeTo(commands, FileDestination{commands.output});
  decodeTo(commands, ConsoleDestination{commands.viewer});
}

}  // namespace zobrix
