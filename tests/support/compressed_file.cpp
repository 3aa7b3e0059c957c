/*
 * Decodes a compressed file held in memory and reports how far decoding got. The first two bytes
 * select a family, whose helper reads the header and then runs the matching decoder into a
 * collecting sink. All steps draw on one FileSource, so its position carries on from the marks to
 * the header to the data, and ends as the consumed count. A helper that cannot read the header
 * returns early, leaving recognised false and the ending corrupt.
 */
#include "support/compressed_file.h"

#include <memory>

#include "codec/crlzh_decoder.h"
#include "codec/crunch_decoder.h"
#include "codec/lz_header.h"
#include "codec/magic.h"
#include "codec/squeeze_decoder.h"
#include "codec/squeezed_header.h"
#include "support/collecting_sink.h"

namespace zobrix::testing {
namespace {

// The file's bytes, shown to a decoder's look-ahead as a library reader
// shows them; a byte asked for once the end was reported is recorded.
struct FileSource {
  // Held by reference, so the file must outlive the source.
  const Bytes& file;
  std::size_t position = 0;
  bool toldEnd = false;
  bool readPastEnd = false;

  // The first request at the end is allowed and returns false; a second one sets readPastEnd.
  // Looking ahead with buffered() sets neither flag, even when it shows zero bytes.
  bool nextByte(std::uint8_t& byte) {
    if (toldEnd) readPastEnd = true;
    if (position == file.size()) {
      toldEnd = true;
      return false;
    }
    byte = file[position++];
    return true;
  }
  const std::uint8_t* buffered(std::size_t& count) const {
    count = file.size() - position;
    return file.data() + position;
  }
  // The count must not exceed what buffered() showed: a position beyond the size would slip past
  // the equality test in nextByte.
  void skipBuffered(std::size_t count) { position += count; }
};

void decodeSqueezed(FileSource& source, codec::Walk walk, DecodedFile& decoded) {
  codec::SqueezedHeader header;
  auto decoder = std::make_unique<codec::SqueezeDecoder>();
  // Reading the header also fills the decoder's tree, so the decoder has to exist first, and
  // start() may come only after this has succeeded.
  if (codec::readSqueezedHeader(source, header, decoder->tree) != codec::SqueezedRead::ok) return;
  decoded.recognised = true;
  decoded.method = codec::Method::squeezed;
  decoded.name.assign(header.nameBytes().begin(), header.nameBytes().end());
  decoder->start();
  CollectingSink sink;
  if (walk == codec::Walk::fast) {
    decoded.ending = decoder->runVerified(source, sink, header.checksum);
  } else {
    codec::SummingSink<CollectingSink> summed{sink};
    decoded.ending = decoder->runReference(source, summed);
    // runVerified is handed the expected checksum, but the reference walk is not. Its output is
    // summed on the way to the sink and judged here, unless the walk already ended badly.
    if (decoded.ending == codec::Ending::ok) decoded.ending = codec::judgeChecksum(header.checksum, summed, false);
  }
  decoded.bytes = std::move(sink.out);
}

void decodeLz(codec::Family family, FileSource& source, codec::Walk walk, DecodedFile& decoded) {
  codec::LzHeader header;
  if (codec::readLzHeader(family, source, header) != codec::HeaderRead::complete) return;
  decoded.recognised = true;
  decoded.method = header.method();
  decoded.name.assign(header.nameBytes().begin(), header.nameBytes().end());
  CollectingSink sink;
  // Crunched data takes the same route for either value of walk.
  if (family == codec::Family::crunched) {
    auto decoder = std::make_unique<codec::CrunchDecoder>();
    decoded.ending = decoder->run(decoded.method, header.checksumPresent(), source, sink);
  } else {
    auto decoder = std::make_unique<codec::CrlzhDecoder>();
    decoded.ending = walk == codec::Walk::fast
                         ? decoder->run(decoded.method, header.checksumPresent(), source, sink)
                         : decoder->runReference(decoded.method, header.checksumPresent(), source, sink);
  }
  decoded.bytes = std::move(sink.out);
}

}  // namespace

DecodedFile decodeCompressedFile(const Bytes& file, codec::Walk walk) {
  DecodedFile decoded;
  FileSource source{file};
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  // The short circuit matters for an empty file: asking for a second byte after the first was
  // refused would count as reading past the end.
  if (source.nextByte(first) && source.nextByte(second)) {
    const codec::Family family = codec::identify(first, second);
    switch (family) {
      case codec::Family::stored: break;
      case codec::Family::squeezed: decodeSqueezed(source, walk, decoded); break;
      case codec::Family::crunched:
      case codec::Family::crlzh: decodeLz(family, source, walk, decoded); break;
    }
  }
  decoded.consumed = source.position;
  decoded.readPastEnd = source.readPastEnd;
  return decoded;
}

}  // namespace zobrix::testing
