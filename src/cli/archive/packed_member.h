// A member that its archive packs in a method of its own (ARC, LZH): the
// packing undone, and then, when decoding is asked for and the bytes it
// gives begin as a squeezed, crunched or CrLZH file does, that file
// decoded once more, as the packing gives it: the packing on a thread of
// its own into a PiecePipe, which the second decoder reads on the calling
// thread. So a member costs a few pieces of memory and no disk, whatever
// it decodes to; the first decoder runs on to the member's end when the
// second stops early, since the archive's CRC is of all its bytes (it
// keeps none of the stored bytes).
//
// A reader gives its packing as a callable, generic in the sink:
//   unpack(ExtentReader& source, Sink& sink, std::optional<std::uint64_t> window) -> its result
// which undoes the whole packing or, given a window, at most that many
// bytes of its start (where an inner file's header would be).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/extent_reader.h"
#include "cli/archive/piece_pipe.h"
#include "codec/crc16_arc.h"
#include "codec/decoding.h"
#include "codec/magic.h"

namespace zobrix::cli {

// What reading a packed member found, beside the packing's own result.
struct Unpacking {
  std::uint16_t crc = 0;               // of the bytes the packing gave
  std::uint64_t outerBytes = 0;        // how many those were
  std::optional<codec::Ending> inner;  // the squeezed, crunched or CrLZH file inside, when decoded
  std::uint64_t decodedBytes = 0;      // what the reading gave in the end
  bool cutShort = false;               // the archive ends inside the member's data
  std::uint64_t missingBytes = 0;
  int readError = 0;
};

template <class Result>
struct Unpacked : Unpacking {
  Result outer{};  // how undoing the packing went
};

// The packing's own fault, as the reader words it.
struct PackingFault {
  MemberResult result;
  codec::Ending data;
  std::string detail;
};

// The packing's own fault from its decoder's result (ok, endsEarly,
// corrupt or unsupported, in every format's words alike): none when the
// original size was reached.
template <class Result>
std::optional<PackingFault> packingFault(const Unpacked<Result>& found, std::uint64_t originalSize,
                                         const PackingFault& unsupported) {
  switch (found.outer) {
    case Result::ok: return std::nullopt;
    case Result::endsEarly:
      return PackingFault{MemberResult::endsEarly, codec::Ending::endsEarly,
                          "its data ends after " + std::to_string(found.outerBytes) + " of its " +
                              std::to_string(originalSize) + " bytes"};
    case Result::corrupt:
      return PackingFault{MemberResult::corrupt, codec::Ending::corrupt, "its data cannot be decoded"};
    case Result::unsupported: return unsupported;
  }
  return unsupported;
}

// What the header says that the unpacked bytes are judged by.
struct PackedFacts {
  std::uint16_t crc;             // of the unpacked bytes
  std::uint64_t originalSize;    // how many they are
  std::uint64_t compressedSize;  // the data that gives them
};

// One finding for a member: the archive has no CRC of its own for the
// stored bytes, only one of the unpacked file, so an archive cut short
// comes first, then the packing's fault, then that CRC, then the sizes
// (bytes that agree with the CRC but not with the header's size), then the
// inner file's decode. Without facts (a method not decoded, or a member
// that is no file) nothing was summed, and the CRC is not judged.
MemberCheck judgePacked(const Unpacking& found, const std::optional<PackingFault>& fault,
                        const std::optional<PackedFacts>& facts);

// Undoes members' packing for one run, keeping the decoders of the inner
// files from one member to the next.
class PackedMembers {
 public:
  // Where the unpacked bytes must show a compressed file's header for it
  // to be decoded once more: far more than any real header takes.
  static constexpr std::uint64_t kInnerHeaderWindow = 64 * 1024;
  static constexpr std::uint64_t kMarkBytes = 2;  // the two bytes that open a compressed file

  // Gathers the first bytes of an unpacking.
  struct PrefixSink {
    std::vector<std::uint8_t>& bytes;
    void emitByte(std::uint8_t byte) { bytes.push_back(byte); }
    void emitBytes(const std::uint8_t* data, std::size_t count) { bytes.insert(bytes.end(), data, data + count); }
  };

  // The first `window` bytes of the member once its packing is undone.
  template <class Unpack>
  std::vector<std::uint8_t> prefix(const ByteSource& file, const ArchiveMember& member, std::uint64_t window,
                                   Unpack&& unpack, ReadingCounts& counts) {
    ExtentReader source(file, member.offset, member.extentBytes, ExtentCrc::none);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(window, member.originalBytes.value_or(member.extentBytes))));
    PrefixSink sink{bytes};
    unpack(source, sink, std::optional<std::uint64_t>(window));
    counts.bytesRead += source.bytesRead();
    return bytes;
  }

  // The squeezed, crunched or CrLZH header the unpacked bytes begin with,
  // or none. Most members begin otherwise, which their first two bytes
  // tell for far less unpacking than the header's window takes.
  template <class Unpack>
  codec::MemberHeader innerHeader(const ByteSource& file, const ArchiveMember& member, Unpack&& unpack,
                                  ReadingCounts& counts) {
    const std::vector<std::uint8_t> marks = prefix(file, member, kMarkBytes, unpack, counts);
    if (marks.size() < kMarkBytes || codec::identify(marks[0], marks[1]) == codec::Family::stored) return {};
    const std::vector<std::uint8_t> start = prefix(file, member, kInnerHeaderWindow, unpack, counts);
    codec::MemorySource bytes{start.data(), start.data() + start.size()};
    codec::MemberHeader header = codec::readMemberHeader(bytes);
    if (!header.complete) header = {};  // a header that does not end inside the window is none
    return header;
  }

  // The packing undone, then (when the result is a compressed file and
  // decoding is asked for) that file decoded in turn, through the pipe.
  template <class Unpack>
  auto read(const ByteSource& file, const MemberView& view, Reading reading, PieceWriter* writer, Unpack&& unpack,
            ReadingCounts& counts) {
    using Result = decltype(unpack(std::declval<ExtentReader&>(), std::declval<PrefixSink&>(),
                                   std::optional<std::uint64_t>()));
    const ArchiveMember& member = view.member;
    Unpacked<Result> found;
    ExtentReader source(file, member.offset, member.extentBytes, ExtentCrc::none);
    DiscardWriter nowhere;
    OutputSink out(writer != nullptr ? *writer : nowhere);
    const bool inner = reading == Reading::decoded && view.header.method != codec::Method::stored;
    if (inner) {
      PiecePipe pipe;
      pipe.start([&](PiecePipe::Writer& piped) {
        codec::Crc16ArcSink<PiecePipe::Writer> summed{piped};
        found.outer = unpack(source, summed, std::nullopt);
        found.crc = summed.crc;
        found.outerBytes = summed.count;
      });
      PiecePipe::Reader& back = pipe.reader();
      codec::MemberHeader header = codec::readMemberHeader(back);
      found.inner = header.complete ? codec::decodeBody(decoders_, bodyFormat(header), back, out)
                                    : codec::Ending::endsEarly;
      pipe.finish();
    } else {
      codec::Crc16ArcSink<OutputSink> summed{out};
      found.outer = unpack(source, summed, std::nullopt);
      found.crc = summed.crc;
      found.outerBytes = summed.count;
    }
    out.finish();
    found.decodedBytes = out.total();
    ++counts.decodes;
    found.cutShort = source.cutShort();
    found.missingBytes = source.missingBytes();
    found.readError = source.readError();
    counts.bytesRead += source.bytesRead();
    return found;
  }

 private:
  static codec::BodyFormat bodyFormat(const codec::MemberHeader& header) {
    return {header.method, header.checksumPresent, header.squeezedChecksum};
  }

  codec::Decoders decoders_;
};

// The method of the file a member holds, by name; empty when there is none.
std::string innerMethodName(const MemberView& view);

}  // namespace zobrix::cli
