#include "member/member_commands.h"

namespace zobrix {

namespace {

constexpr std::uint16_t kSqueezedMark = 0xFF76;
constexpr std::uint8_t kReturnKey = 0x0D;

[[noreturn]] void reportBadTree(MemberCommands& commands) {
  commands.console.putText("Bad Huffman tree");
  commands.ending.endMember();
}

// Where the decoder's bytes and its end go: a file when extracting, else
// the console. The choice holds for the whole member, so it is made once.
struct FileDestination {
  MemberCommands& commands;

  void emitByte(std::uint8_t byte) { commands.output.fileSink(byte); }
  [[noreturn]] void endOfData() { commands.output.finishOutput(); }
  [[noreturn]] void badTree() { reportBadTree(commands); }
};

struct ConsoleDestination {
  MemberCommands& commands;

  void emitByte(std::uint8_t byte) { commands.viewer.consoleSink(byte); }
  [[noreturn]] void endOfData() { commands.ending.endMember(); }
  [[noreturn]] void badTree() { reportBadTree(commands); }
};

void readStoredName(MemberCommands& commands, MemberReader& reader) {
  commands.outputName.startStoredName();
  for (;;) {
    std::uint8_t byte = reader.getByte();
    commands.outputName.appendStored(byte);
    if (byte == 0) return;
    commands.console.putChar(byte);
  }
}

void readTree(SqueezeDecoder& decoder, MemberReader& reader, std::uint16_t nodeCount) {
  decoder.nodeCount = nodeCount;
  for (std::uint16_t node = 0; node < nodeCount; ++node) {
    decoder.tree[node].child[0] = static_cast<std::int16_t>(reader.getWord());
    decoder.tree[node].child[1] = static_cast<std::int16_t>(reader.getWord());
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
  if (nodeCount > kMaxNodes) {
    console.putText("No room for Huffman tree\r\n");
    commands.ending.endMember();
  }
  readTree(commands.decoder, reader, nodeCount);
  commands.decoder.start();
  if (flags.extracting) {
    FileDestination destination{commands};
    commands.decoder.run(reader, destination);
  }
  ConsoleDestination destination{commands};
  commands.decoder.run(reader, destination);
}

}  // namespace zobrix
