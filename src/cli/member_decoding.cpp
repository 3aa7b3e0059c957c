/*
 * Tells from a member's first two bytes which family it belongs to, reads that family's header,
 * and later hands the rest of the source to the matching decoder. The two calls share the source's
 * position: readMemberHeader leaves it just past the header, where the decoders begin, while a
 * stored member is rewound and copied from the start. A source used for anything in between would
 * be decoded from the wrong byte.
 */
#include "cli/member_decoding.h"

#include <memory>

#include "cli/member_names.h"
#include "codec/crlzh_decoder.h"
#include "codec/crunch_decoder.h"
#include "codec/lz_header.h"
#include "codec/squeeze_decoder.h"
#include "codec/squeezed_header.h"

namespace zobrix::cli {

namespace {

// The tree that follows a squeezed header's name, then its codes.
codec::Ending decodeSqueezed(MemberSource& source, const MemberHeader& header, OutputSink& sink) {
  // A second reader over the same source: readMemberHeader has already taken the mark, checksum
  // and name, so the node count comes next.
  codec::SqueezedHeaderReader<MemberSource> reader(source);
  auto decoder = std::make_unique<codec::SqueezeDecoder>();
  codec::SqueezedRead read = reader.readNodeCount();
  // An impossible node count is a fault of the data, while the other failures here mean that the
  // source ran out.
  if (read == codec::SqueezedRead::treeTooLarge) return codec::Ending::corrupt;
  if (read != codec::SqueezedRead::ok) return codec::Ending::endsEarly;
  if (reader.readTree(decoder->tree) != codec::SqueezedRead::ok) return codec::Ending::endsEarly;
  // The tree must be filled in before the decoder starts on the codes.
  decoder->start();
  return decoder->runVerified(source, sink, header.checksum);
}

// The decoders are large (their tables), so they live on the heap.
template <class Decoder>
codec::Ending decodeLz(MemberSource& source, const MemberHeader& header, OutputSink& sink) {
  auto decoder = std::make_unique<Decoder>();
  return decoder->run(header.method, header.checksumPresent, source, sink);
}

codec::Ending copyStored(MemberSource& source, OutputSink& sink, std::uint64_t storedBytes) {
  // The header probe has taken at least the first two bytes, which belong to a stored member's
  // contents.
  source.rewind();
  while (storedBytes > 0) {
    std::uint8_t byte = 0;
    if (!source.nextByte(byte)) return codec::Ending::endsEarly;
    std::size_t count = 0;
    const std::uint8_t* held = source.buffered(count);
    --storedBytes;
    sink.emitByte(byte);
    // The minimum keeps buffered bytes beyond the member's own from being written. With 300 bytes
    // to copy and 127 left in the buffer after nextByte, this round emits 1 + 127 and leaves 172;
    // with 1 to copy, it takes none from the buffer.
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
  // A member of fewer than two bytes has no mark and stays stored and complete, so an empty one
  // decodes to nothing.
  if (!source.nextByte(mark[0]) || !source.nextByte(mark[1])) return header;
  codec::Family family = codec::identify(mark[0], mark[1]);
  switch (family) {
    case codec::Family::stored: break;
    case codec::Family::squeezed: {
      header.method = codec::Method::squeezed;
      codec::SqueezedHeaderReader<MemberSource> reader(source);
      // The method is already set, so a squeezed header cut short stays squeezed with complete
      // false, and decodeMember answers endsEarly instead of copying it.
      header.complete =
          reader.readChecksum() == codec::SqueezedRead::ok && reader.readStoredName() == codec::SqueezedRead::ok;
      std::span<const std::uint8_t> name = reader.header().nameBytes();
      header.name = withoutAttributes(std::string(name.begin(), name.end()));
      header.checksum = reader.header().checksum;
      break;
    }
    case codec::Family::crunched:
    case codec::Family::crlzh: {
      // A header cut short, or of a revision no decoder knows, is no
      // compressed member: such a member is copied as stored.
      codec::LzHeader lz;
      if (codec::readLzHeader(family, source, lz) != codec::HeaderRead::complete) break;
      header.method = lz.method();
      if (header.method == codec::Method::stored) break;
      header.checksumPresent = lz.checksumPresent();
      codec::NameField field = lz.nameField();
      header.name = std::move(field.name);
      header.comment = std::move(field.comment);
      break;
    }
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
    case codec::Method::crunched2: return decodeLz<codec::CrunchDecoder>(source, header, sink);
    case codec::Method::crlzh1:
    case codec::Method::crlzh2: return decodeLz<codec::CrlzhDecoder>(source, header, sink);
    case codec::Method::stored: break;
  }
  return codec::Ending::corrupt;
}

}  // namespace zobrix::cli
