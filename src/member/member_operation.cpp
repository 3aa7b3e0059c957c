#include "member/member_operation.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/decoding.h"
#include "codec/lz_header.h"
#include "codec/magic.h"
#include "codec/squeezed_header.h"
#include "member/member_source.h"

namespace zobrix {

namespace {

// Where the decoder's bytes go: a file when extracting, else the console.
// The choice holds for the whole member, so it is made once.
struct FileDestination {
  OutputFile& output;
  void emitByte(std::uint8_t byte) { output.fileSink(byte); }
  void emitBytes(const std::uint8_t* bytes, std::size_t count) { output.fileBytes(bytes, count); }
};

struct ConsoleDestination {
  Viewer& viewer;
  void emitByte(std::uint8_t byte) { viewer.consoleSink(byte); }
};

// What follows the end of the data, on both decoding roads. The end code
// (with either checksum a real encoder writes) ends an extraction with the
// rest of the file and "DONE."; a checksum that agrees with neither is told
// only when extracting, once everything decoded has been written out; a
// view ends silently. At the end of the data the reader has already ended
// the operation.
[[noreturn]] void endDecoding(MemberCommands& commands, codec::Method method, codec::Ending ending) {
  const bool extracting = commands.flags.extracting;
  switch (ending) {
    case codec::Ending::ok:
    case codec::Ending::okChecksumVariant:
      if (extracting) commands.output.finishOutput();
      break;
    case codec::Ending::checksumBad:  // crunched and CrLZH data: the walk does not judge a squeezed sum
      if (extracting) {
        commands.output.flushOutput();
        commands.console.putText("Checksum error\r\n");
      }
      break;
    case codec::Ending::corrupt:
      commands.console.putText(method == codec::Method::squeezed ? "Bad Huffman tree" : "Bad crunched data");
      break;
    case codec::Ending::treeTooLarge:
      commands.console.putText("No room for Huffman tree\r\n");
      break;
    case codec::Ending::endsEarly:  // never seen: the reader ends the operation first
      break;
  }
  commands.ending.endMember();
}

// The data after the header, through the codec's one dispatch, to the
// file when extracting, else to the console.
[[noreturn]] void decodeBody(MemberCommands& commands, const codec::BodyFormat& format) {
  MemberSource source{commands.library.reader};
  if (commands.flags.extracting) {
    FileDestination file{commands.output};
    endDecoding(commands, format.method, codec::decodeBody(commands.decoders, format, source, file));
  }
  ConsoleDestination console{commands.viewer};
  endDecoding(commands, format.method, codec::decodeBody(commands.decoders, format, source, console));
}

// Q: the member's records as stored, unexamined.
[[noreturn]] void quickCopy(MemberCommands& commands) {
  MemberReader& reader = commands.library.reader;
  commands.console.newLine();
  reader.getByte();  // loads the first chunk
  reader.stepBack(1);
  commands.output.copyRecords(reader, commands.outputName);
}

// The stored road: a member whose first two bytes are not the marks of a
// member to decode, handed out again from its first byte.
[[noreturn]] void sendAsStored(MemberCommands& commands) {
  MemberReader& reader = commands.library.reader;
  commands.console.newLine();
  commands.console.newLine();
  reader.stepBack(2);
  if (commands.flags.extracting) commands.output.copyRecords(reader, commands.outputName);
  commands.viewer.showMember(reader);
}

// A member with the crunched or CrLZH marks whose header names no known
// generation, or is cut short, takes the stored road. Its header may have
// run past the fill it began in, and the reader can hand out again only
// the last two bytes of a fill, so the member is started afresh and its
// marks read once more, for the stored road to step back over as it
// always does.
[[noreturn]] void restartAsStored(MemberCommands& commands, const DirectoryEntry& entry) {
  MemberReader& reader = commands.library.reader;
  reader.startMember(entry);
  reader.getWord();
  sendAsStored(commands);
}

// After the name on the member line, on both decoding roads: the line
// ends, P shows the paging notice, and E creates the file under the name.
void startDecodedOutput(MemberCommands& commands) {
  Console& console = commands.console;
  console.newLine();
  if (commands.flags.paging) {
    console.putText(kPagingNotice);
  } else {
    console.newLine();
  }
  if (commands.flags.extracting) {
    commands.output.createOutputFile(commands.outputName);
    commands.output.resetOutputBuffer();
  }
}

// The squeezed road, from the field after the marks. The reader never
// reports the data ending: the MemberReader ends the operation there.
[[noreturn]] void unsqueeze(MemberCommands& commands) {
  Console& console = commands.console;
  OutputName& outputName = commands.outputName;
  MemberSource source{commands.library.reader};
  codec::SqueezedHeaderReader<MemberSource> header(source);

  console.putText("  unsqueezing -> ");
  header.readChecksum();  // the walk does not check it
  outputName.startStoredName();
  header.readStoredName([&](std::uint8_t byte) {
    outputName.appendStored(byte);
    console.putNameChar(byte);
  });
  startDecodedOutput(commands);
  // The tree and the codes: the sum the header gave is not judged.
  decodeBody(commands, codec::BodyFormat{codec::Method::squeezed, true, std::nullopt});
}

// The member's bytes as a Source that reports the end of the member's data
// (or of the library file) instead of ending the operation there, as the
// reader does: a header that runs past the member is no header at all.
struct HeaderSource {
  MemberReader& reader;

  bool nextByte(std::uint8_t& byte) {
    std::size_t count = 0;
    reader.buffered(count);  // what the current fill has left
    if (count == 0 && (reader.recordsLeft() == 0 || reader.nextChunk() != BlockStatus::read)) return false;
    byte = reader.getByte();
    return true;
  }
};

// The crunched and CrLZH road, from the field after the marks. Nothing is
// shown before the whole header is read, since a revision that names no
// known generation, or a header that the member's data ends inside, makes
// the member one to handle as stored. The name is the decoded one (bit 7
// cleared, up to its end), shown whole; the file is made under its last
// component, as for a squeezed member's stored name.
[[noreturn]] void uncrunch(MemberCommands& commands, const DirectoryEntry& entry, codec::Family family) {
  Console& console = commands.console;
  OutputName& outputName = commands.outputName;
  HeaderSource source{commands.library.reader};
  codec::LzHeader header;
  if (codec::readLzHeader(family, source, header) == codec::HeaderRead::endsEarly ||
      header.method() == codec::Method::stored)
    restartAsStored(commands, entry);

  const std::string name = header.nameField().name;
  console.putText("  uncrunching -> ");
  outputName.startStoredName();
  for (char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    outputName.appendStored(byte);
    console.putNameChar(byte);
  }
  // A name that runs on past the bytes the header keeps is not known whole:
  // no file is made of it.
  if (!header.nameKnownWhole()) outputName.tooLong = true;
  startDecodedOutput(commands);
  decodeBody(commands, codec::BodyFormat{header.method(), header.checksumPresent(), std::nullopt});
}

}  // namespace

void runMember(MemberCommands& commands, const DirectoryEntry& entry) {
  MemberReader& reader = commands.library.reader;
  reader.startMember(entry);
  commands.viewer.startOperation(commands.flags.paging);
  if (commands.flags.quick) quickCopy(commands);

  const std::uint8_t first = reader.getByte();
  const codec::Family family = codec::identify(first, reader.getByte());
  if (family == codec::Family::squeezed) unsqueeze(commands);
  if (commands.decodeAll && (family == codec::Family::crunched || family == codec::Family::crlzh))
    uncrunch(commands, entry, family);
  sendAsStored(commands);
}

}  // namespace zobrix
