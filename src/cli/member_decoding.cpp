#include "cli/member_decoding.h"

#include "cli/member_names.h"
#include "member/squeeze_decoder.h"

namespace zobrix::cli {

namespace {

constexpr std::uint8_t kMarkFirst = 0x76;
constexpr std::uint8_t kSqueezedMark = 0xFF;
constexpr std::uint8_t kCrunchedMark = 0xFE;
constexpr std::uint8_t kCrlzhMark = 0xFD;

bool takeWord(MemberSource& source, std::uint16_t& word) {
  std::uint8_t low = 0, high = 0;
  if (!source.nextByte(low) || !source.nextByte(high)) return false;
  word = static_cast<std::uint16_t>(low | high << 8);
  return true;
}

// Up to and without the zero byte; false when the member ends first.
bool takeZeroEnded(MemberSource& source, std::string& text) {
  std::uint8_t byte = 0;
  while (source.nextByte(byte)) {
    if (byte == 0) return true;
    text += static_cast<char>(byte);
  }
  return false;
}

// Until the codec's header reader lands: the name up to the first "[",
// the comment in the brackets, the significant revision choosing 1.x or 2.x.
void readLzHeader(MemberSource& source, std::uint8_t mark, MemberHeader& header) {
  std::string field;
  if (!takeZeroEnded(source, field)) {
    header.method = codec::Method::stored;
    return;
  }
  std::uint8_t info[4];
  for (std::uint8_t& byte : info) {
    if (!source.nextByte(byte)) {
      header.method = codec::Method::stored;
      return;
    }
  }
  std::uint8_t level = info[1] & 0xF0;
  if (level != 0x10 && level != 0x20) {
    header.method = codec::Method::stored;
    return;
  }
  bool old = level == 0x10;
  if (mark == kCrunchedMark) header.method = old ? codec::Method::crunched1 : codec::Method::crunched2;
  else header.method = old ? codec::Method::crlzh1 : codec::Method::crlzh2;
  field = withoutAttributes(field);
  std::size_t bracket = field.find('[');
  header.name = field.substr(0, bracket);
  while (!header.name.empty() && header.name.back() == ' ') header.name.pop_back();
  if (bracket != std::string::npos) {
    std::string comment = field.substr(bracket + 1);
    comment = comment.substr(0, comment.find(']'));
    std::size_t first = comment.find_first_not_of(' ');
    std::size_t last = comment.find_last_not_of(' ');
    header.comment = first == std::string::npos ? "" : comment.substr(first, last - first + 1);
  }
}

// Until the codec's squeezed decoder lands: the walk's decoder, whose
// sink and source end a member by not returning.
struct SqueezeEnd {
  codec::Ending ending;
};

struct SqueezeSource {
  MemberSource& source;
  std::uint8_t getByte() {
    std::uint8_t byte = 0;
    if (!source.nextByte(byte)) throw SqueezeEnd{codec::Ending::endsEarly};
    return byte;
  }
  const std::uint8_t* buffered(std::size_t& count) const { return source.buffered(count); }
  void skipBuffered(std::size_t count) { source.skipBuffered(count); }
};

struct SqueezeSink {
  codec::SummingSink<OutputSink>& out;
  void emitByte(std::uint8_t byte) { out.emitByte(byte); }
  [[noreturn]] void endOfData() { throw SqueezeEnd{codec::Ending::ok}; }
  [[noreturn]] void badTree() { throw SqueezeEnd{codec::Ending::corrupt}; }
};

codec::Ending decodeSqueezed(MemberSource& source, const MemberHeader& header, OutputSink& sink) {
  std::uint16_t nodeCount = 0;
  if (!takeWord(source, nodeCount)) return codec::Ending::endsEarly;
  if (nodeCount > kMaxNodes) return codec::Ending::corrupt;
  auto decoder = std::make_unique<SqueezeDecoder>();
  decoder->nodeCount = nodeCount;
  for (std::uint16_t node = 0; node < nodeCount; ++node) {
    std::uint16_t left = 0, right = 0;
    if (!takeWord(source, left) || !takeWord(source, right)) return codec::Ending::endsEarly;
    decoder->tree[node].child[0] = static_cast<std::int16_t>(left);
    decoder->tree[node].child[1] = static_cast<std::int16_t>(right);
  }
  decoder->start();
  codec::SummingSink<OutputSink> summing{sink};
  SqueezeSource in{source};
  SqueezeSink out{summing};
  try {
    decoder->run(in, out);
  } catch (const SqueezeEnd& end) {
    if (end.ending != codec::Ending::ok) return end.ending;
  }
  return codec::judgeChecksum(header.checksum, summing, false);
}

codec::Ending copyStored(MemberSource& source, OutputSink& sink, std::uint64_t storedBytes) {
  source.rewind();
  while (storedBytes > 0) {
    std::uint8_t byte = 0;
    if (!source.nextByte(byte)) return codec::Ending::endsEarly;
    std::size_t count = 0;
    const std::uint8_t* held = source.buffered(count);
    --storedBytes;
    sink.emitByte(byte);
    std::size_t taking = static_cast<std::size_t>(std::min<std::uint64_t>(count, storedBytes));
    sink.emitBytes(held, taking);
    source.skipBuffered(taking);
    storedBytes -= taking;
  }
  return codec::Ending::ok;
}

}  // namespace

MemberHeader readMemberHeader(MemberSource& source) {
  MemberHeader header;
  std::uint8_t mark[2];
  if (!source.nextByte(mark[0]) || !source.nextByte(mark[1]) || mark[0] != kMarkFirst) return header;
  switch (mark[1]) {
    case kSqueezedMark: {
      header.method = codec::Method::squeezed;
      std::string name;
      header.complete = takeWord(source, header.checksum) && takeZeroEnded(source, name);
      header.name = withoutAttributes(name);
      break;
    }
    case kCrunchedMark:
    case kCrlzhMark:
      readLzHeader(source, mark[1], header);
      break;
    default:
      break;
  }
  return header;
}

codec::Ending decodeMember(MemberSource& source, const MemberHeader& header, OutputSink& sink,
                           std::uint64_t storedBytes) {
  if (header.method == codec::Method::stored) return copyStored(source, sink, storedBytes);
  if (!header.complete) return codec::Ending::endsEarly;
  switch (header.method) {
    case codec::Method::squeezed: return decodeSqueezed(source, header, sink);
    case codec::Method::crunched1:
    case codec::Method::crunched2:
    case codec::Method::crlzh1:
    case codec::Method::crlzh2:
    case codec::Method::stored: break;
  }
  return codec::Ending::corrupt;  // no decoder for this method yet
}

}  // namespace zobrix::cli
