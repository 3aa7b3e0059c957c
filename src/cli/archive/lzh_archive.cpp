#include "cli/archive/lzh_archive.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "cli/archive/extent_reader.h"
#include "cli/archive/packed_member.h"
#include "codec/lzh_header.h"
#include "codec/lzh_methods.h"
#include "codec/lzh_path.h"
#include "codec/lzh_recognition.h"
#include "codec/lzh_time.h"

namespace zobrix::cli {

namespace {

using codec::LzhHeader;
using codec::LzhHeaderRead;

// The bytes read at first where a header is expected: the common bytes, a
// name and most extended headers. A longer header asks for more.
constexpr std::size_t kHeaderWindow = 4096;

std::string offsetText(std::uint64_t offset) { return std::to_string(offset); }

bool decodable(codec::LzhMethod method) {
  switch (method) {
    case codec::LzhMethod::lh0:
    case codec::LzhMethod::lh1:
    case codec::LzhMethod::lh4:
    case codec::LzhMethod::lh5:
    case codec::LzhMethod::lh6:
    case codec::LzhMethod::lh7:
    case codec::LzhMethod::lhark:
    case codec::LzhMethod::lhx:
    case codec::LzhMethod::lz4:
    case codec::LzhMethod::lz5:
    case codec::LzhMethod::lzs:
    case codec::LzhMethod::pm0:
    case codec::LzhMethod::pm1:
    case codec::LzhMethod::pm2: return true;
    case codec::LzhMethod::lhd:  // no data to decode: a directory
    case codec::LzhMethod::lh2:
    case codec::LzhMethod::lh3:
    case codec::LzhMethod::unknown: return false;
  }
  return false;
}

// "-lh5-", "-lk7-" for LHARK's, and an unknown method by its stored bytes
// (letters and digits between dashes: a header holds no other).
std::string methodName(const LzhHeader& header) {
  const std::string_view name = codec::lzhMethodName(header.methodId);
  return std::string(name.empty() ? header.methodText() : name);
}

MemberKind kindOf(const LzhHeader& header) {
  switch (header.kind) {
    case codec::LzhKind::file: return MemberKind::file;
    case codec::LzhKind::directory: return MemberKind::directory;
    case codec::LzhKind::symlink: return MemberKind::link;
  }
  return MemberKind::file;
}

std::string_view kindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::file: return "file";
    case MemberKind::directory: return "directory";
    case MemberKind::link: return "link";
  }
  return "file";
}

// Why a header cannot be read, after "bad header at offset N: ".
std::string faultText(LzhHeaderRead read, std::span<const std::uint8_t> bytes) {
  switch (read) {
    case LzhHeaderRead::notAHeader: return "no method name at bytes 2 to 6";
    case LzhHeaderRead::badLevel: return "header level " + std::to_string(bytes[codec::kLzhLevelAt]) + ", not 0 to 3";
    case LzhHeaderRead::headerTooSmall: return "its size is below the least its level has";
    case LzhHeaderRead::nameTooLong: return "its name runs past its header";
    case LzhHeaderRead::badWordSize: return "a level-3 header whose word size is not 4";
    case LzhHeaderRead::headerTooLarge: return "a header of more than 1 MiB";
    case LzhHeaderRead::badChecksum: return "its checksum does not agree";
    case LzhHeaderRead::badHeaderCrc: return "its header CRC does not agree";
    case LzhHeaderRead::extendedHeaderTooSmall: return "an extended header is smaller than its own fields";
    case LzhHeaderRead::extendedHeaderPastEnd: return "an extended header runs past the header";
    case LzhHeaderRead::extendedHeadersPastData: return "its extended headers are larger than its compressed size";
    case LzhHeaderRead::sizeTooLarge: return "a size of 2^62 bytes or more";
    case LzhHeaderRead::ok:
    case LzhHeaderRead::endMarker:
    case LzhHeaderRead::endOfFile:
    case LzhHeaderRead::truncated: return "";
  }
  return "";
}

std::optional<EntryDate> entryDateOf(const std::optional<codec::LzhClock>& clock) {
  if (!clock) return std::nullopt;
  return EntryDate{clock->year, clock->month, clock->day, clock->hour, clock->minute, clock->second};
}

// Where the first header is, by `recognize` over as many of the file's
// first bytes as it asks for; none where it finds no archive. A source may
// hold fewer bytes than its size (-r bids on a member's first bytes before
// it has them all): the recognition is given what there is.
template <class Recognize>
std::optional<std::uint64_t> firstHeader(const ByteSource& source, std::size_t firstBytes, Recognize&& recognize) {
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(firstBytes, source.size));
  std::vector<std::uint8_t> bytes;
  for (;;) {
    bytes.resize(want);
    const io::Transfer got = want > 0 ? source.read(bytes.data(), want, 0) : io::Transfer{};
    if (got.error != 0) return std::nullopt;
    bytes.resize(got.bytes);
    const codec::LzhRecognition found = recognize(std::span<const std::uint8_t>(bytes), source.size);
    switch (found.verdict) {
      case codec::LzhVerdict::archive: return found.start;
      case codec::LzhVerdict::moreBytes:
        if (found.needed <= bytes.size() || bytes.size() < want) return std::nullopt;  // no more to give
        want = found.needed;
        break;
      case codec::LzhVerdict::emptyFile:
      case codec::LzhVerdict::noArchive: return std::nullopt;
    }
  }
}

std::optional<std::uint64_t> plainStart(const ByteSource& source) {
  return firstHeader(source, codec::kLzhRecognitionBytes, codec::recognizeLzh);
}

std::optional<std::uint64_t> programStart(const ByteSource& source) {
  return firstHeader(source, codec::kLzhSearchBytes, codec::findSelfExtractingLzh);
}

class LzhArchive final : public Archive {
 public:
  LzhArchive(ByteSource source, std::uint64_t start) : Archive(std::move(source)), start_(start) { walk(start); }

  ArchiveFormat format() const override { return ArchiveFormat::lzh; }
  std::size_t memberCount() const override { return members_.size(); }
  ArchiveMember member(std::size_t index) const override;
  const std::vector<ArchiveProblem>& problems() const override { return problems_; }
  std::unique_ptr<MemberReader> reader() const override;
  std::string summary() const override {
    if (start_ == 0) return "an LZH archive";
    return "an LZH archive behind a program of " + std::to_string(start_) + " bytes";
  }
  // An LZH archive keeps no directory, nor a CRC of its own.
  std::vector<Field> fields() const override {
    return {{"slots", nullptr},
            {"free_slots", nullptr},
            {"deleted_slots", nullptr},
            {"directory_crc", nullptr},
            {"first_header", start_}};
  }
  // With -v each member's header level, writer's system and CRC; its
  // original size, and the method of the file it may hold.
  TableLayout layout() const override { return {{{"Level", 5}, {"OS", 7}, {"CRC", 4}}, {{"Inner", 10}}, true}; }
  void describe(const MemberView& view, MemberDescription& description) const override;
  // The archive's method, joined by "+" to the method of the file inside
  // when that was decoded too ("-lh5-+squeezed").
  std::string writtenMethod(const MemberView& view, bool asStored) const override {
    const std::string outer = methodName(header(view.member.index));
    const std::string inner = asStored ? "" : innerMethodName(view);
    return inner.empty() ? outer : outer + "+" + inner;
  }

  const LzhHeader& header(std::size_t index) const { return members_[index].header; }

 private:
  struct Kept {
    std::uint64_t headerOffset;  // where its header starts
    LzhHeader header;            // read whole: the data follows it
  };

  void walk(std::uint64_t offset);
  LzhHeaderRead readHeader(std::uint64_t offset, LzhHeader& header, std::vector<std::uint8_t>& bytes) const;
  void problem(std::string text, bool fails = true) { problems_.push_back({std::move(text), fails}); }

  std::uint64_t start_;  // the first header: the size of the program in front, if any
  std::vector<Kept> members_;
  std::vector<ArchiveProblem> problems_;
};

// Reads an archive's members: the method's packing undone, and then, when
// decoding is asked for, the squeezed, crunched or CrLZH file it gives.
class LzhReader final : public MemberReader {
 public:
  explicit LzhReader(const LzhArchive& archive) : archive_(archive) {}

  MemberView view(const ArchiveMember& member) override;
  MemberCheck check(const MemberView& view, Reading reading, PieceWriter* writer) override;

 private:
  // The member's method, as PackedMembers undoes it; a stored member's
  // start as much of it as the window asks for.
  auto unpacker(const ArchiveMember& member) {
    const LzhHeader& header = archive_.header(member.index);
    return [this, &header](ExtentReader& source, auto& sink, std::optional<std::uint64_t> window) {
      if (window && codec::isStoredLzhMethod(header.methodId)) {
        LimitedSource<ExtentReader> start(source, *window);
        codec::copyAll(start, sink);
        return codec::LzhDecodeResult::ok;
      }
      const std::uint64_t size = std::min(header.originalSize, window.value_or(header.originalSize));
      return codec::decodeLzhData(header.methodId, source, sink, size, decoders_);
    };
  }

  const LzhArchive& archive_;
  PackedMembers packed_;
  codec::LzhDecoders decoders_;
};

// The header at `offset`, from a window of the file that grows to what
// the header says it needs.
LzhHeaderRead LzhArchive::readHeader(std::uint64_t offset, LzhHeader& header, std::vector<std::uint8_t>& bytes) const {
  const ByteSource& archive = file();
  const std::uint64_t left = offset < archive.size ? archive.size - offset : 0;
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kHeaderWindow, left));
  for (;;) {
    bytes.resize(want);
    if (want > 0 && !archive.readExactly(bytes.data(), want, offset)) return LzhHeaderRead::truncated;
    const LzhHeaderRead read = codec::parseLzhHeader(bytes, header);
    if (read != LzhHeaderRead::truncated || header.size <= want || header.size > left) return read;
    want = header.size;
  }
}

// From header to header by the sizes they give. Nothing after the 0x00
// that ends the archive belongs to it (CP/M files are padded with 0x1A).
void LzhArchive::walk(std::uint64_t offset) {
  std::vector<std::uint8_t> bytes;
  for (;;) {
    LzhHeader header;
    const LzhHeaderRead read = readHeader(offset, header, bytes);
    switch (read) {
      case LzhHeaderRead::ok: break;
      case LzhHeaderRead::endMarker: return;
      // Writers of old and scripts leave the 0x00 out: told, not a fault.
      case LzhHeaderRead::endOfFile:
        problem("no end marker: the archive stops at offset " + offsetText(offset), false);
        return;
      case LzhHeaderRead::truncated:
        problem("the archive ends inside the header at offset " + offsetText(offset));
        return;
      case LzhHeaderRead::notAHeader:
      case LzhHeaderRead::badLevel:
      case LzhHeaderRead::headerTooSmall:
      case LzhHeaderRead::nameTooLong:
      case LzhHeaderRead::badWordSize:
      case LzhHeaderRead::headerTooLarge:
      case LzhHeaderRead::badChecksum:
      case LzhHeaderRead::badHeaderCrc:
      case LzhHeaderRead::extendedHeaderTooSmall:
      case LzhHeaderRead::extendedHeaderPastEnd:
      case LzhHeaderRead::extendedHeadersPastData:
      case LzhHeaderRead::sizeTooLarge:
        problem("bad header at offset " + offsetText(offset) + ": " + faultText(read, bytes) +
                "; nothing after it is read");
        return;
    }
    const std::uint64_t end = offset + header.next();
    if (end > file().size) {
      // A member whose data is decoded tells of it when read; of any other
      // the archive does.
      if (header.kind != codec::LzhKind::file || !decodable(header.methodId))
        problem("the archive ends " + std::to_string(end - file().size) + " bytes inside the member at offset " +
                offsetText(offset));
      members_.push_back({offset, std::move(header)});
      return;
    }
    members_.push_back({offset, std::move(header)});
    offset = end;
  }
}

ArchiveMember LzhArchive::member(std::size_t index) const {
  const Kept& kept = members_[index];
  const LzhHeader& header = kept.header;
  const codec::LzhPath path = codec::lzhPath(header);
  ArchiveMember member;
  member.index = index;
  member.slot = static_cast<std::uint32_t>(index + 1);
  member.kind = kindOf(header);
  member.name = codec::joinedLzhPath(path.components);
  if (member.kind == MemberKind::link) member.name += " -> " + path.linkTarget;
  member.nameHighBit = HighBit::character;  // Shift-JIS in Japanese archives, not CP/M attributes
  if (member.kind == MemberKind::file && path.components.size() > 1)
    member.folders.assign(path.components.begin(), path.components.end() - 1);
  member.offset = kept.headerOffset + header.size;
  member.extentBytes = member.storedBytes = header.compressedSize;
  member.originalBytes = header.originalSize;
  const codec::LzhTime time = codec::lzhTime(header);
  member.modified = member.created = entryDateOf(codec::shownLzhTime(time));  // one time serves as both
  if (time.kind == codec::LzhTimeKind::utc && member.modified) member.instant = time.unixSeconds;
  member.comment = header.comment;
  return member;
}

std::unique_ptr<MemberReader> LzhArchive::reader() const { return std::make_unique<LzhReader>(*this); }

void LzhArchive::describe(const MemberView& view, MemberDescription& description) const {
  const LzhHeader& lzh = header(view.member.index);
  const codec::LzhPath path = codec::lzhPath(lzh);
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", lzh.crc);
  const bool hasOs = lzh.os != codec::kLzhNoOs;
  const std::string inner = innerMethodName(view);
  description.method = methodName(lzh);
  description.where = {std::to_string(lzh.level), hasOs ? std::string(codec::lzhOsName(lzh.os)) : "-", crc};
  description.methods = {inner.empty() ? "-" : inner};
  description.placeFields = {
      {"records", nullptr}, {"pad", nullptr}, {"header_offset", members_[view.member.index].headerOffset}};
  description.methodFields = {
      {"inner_method", inner.empty() ? FieldValue(nullptr) : FieldValue(inner)},
      {"header_level", std::uint64_t{lzh.level}},
      {"os", hasOs ? FieldValue(codec::lzhOsId(lzh.os)) : FieldValue(nullptr)},
      {"os_name", hasOs ? FieldValue(std::string(codec::lzhOsName(lzh.os))) : FieldValue(nullptr)},
      {"kind", std::string(kindName(view.member.kind))},
      {"link_target", view.member.kind == MemberKind::link ? FieldValue(path.linkTarget) : FieldValue(nullptr)},
  };
  description.verboseFields = {{"first_record", nullptr}, {"crc_value", std::uint64_t{lzh.crc}}};
}

MemberView LzhReader::view(const ArchiveMember& member) {
  const LzhHeader& header = archive_.header(member.index);
  if (member.kind != MemberKind::file || !decodable(header.methodId)) return {member, {}, {}};
  return {member, packed_.innerHeader(archive_.file(), member, unpacker(member), counts_), {}};
}

// A directory or a link has nothing to read; a method this program does
// not decode gives no bytes to sum, so its CRC is not judged.
MemberCheck LzhReader::check(const MemberView& view, Reading reading, PieceWriter* writer) {
  const LzhHeader& header = archive_.header(view.member.index);
  const PackingFault unsupported{MemberResult::unsupported, codec::Ending::corrupt,
                                 "method " + methodName(header) + ", which this program does not decode"};
  if (view.member.kind != MemberKind::file) return judgePacked({}, std::nullopt, std::nullopt);
  if (!decodable(header.methodId)) return judgePacked({}, unsupported, std::nullopt);
  const auto found = packed_.read(archive_.file(), view, reading, writer, unpacker(view.member), counts_);
  return judgePacked(found, packingFault(found, header.originalSize, unsupported), PackedFacts{header.crc, header.originalSize, header.compressedSize});
}

}  // namespace

bool looksLikeLzh(const ByteSource& source) { return plainStart(source).has_value(); }

std::unique_ptr<Archive> openLzhArchive(ByteSource source, std::string&) {
  const std::uint64_t start = plainStart(source).value_or(0);
  return std::make_unique<LzhArchive>(std::move(source), start);
}

bool looksLikeSelfExtractingLzh(const ByteSource& source) { return programStart(source).has_value(); }

std::unique_ptr<Archive> openSelfExtractingLzhArchive(ByteSource source, std::string&) {
  const std::uint64_t start = programStart(source).value_or(0);
  return std::make_unique<LzhArchive>(std::move(source), start);
}

}  // namespace zobrix::cli
