// An archive as the script modes see it: one format's reader over the
// bytes of one ByteSource (a file, standard input, or a member's decoded
// bytes). A reader owns its format, as libarchive's format readers do: it
// recognises its bytes (the bid), lists its members with the fields every
// format has, reads and judges them (MemberReader), and describes them for
// -l and the JSON. What only its format knows (an LBR entry and where its
// records lie, an ARC header's method, size and CRC) stays inside it, so
// that listing, testing, extracting and piping are written once and never
// ask which format they hold.
//
// Adding a format
//  1. A reader in cli/archive/NAME_archive.{h,cpp}: a bid,
//     `bool looksLikeNAME(const ByteSource&)`, from the bytes alone (never
//     the name), and `std::unique_ptr<Archive> openNAMEArchive(ByteSource,
//     std::string& failure)`.
//  2. Its Archive: members with the common fields (ArchiveMember; its own
//     fields it keeps by the member's index), a MemberReader that reads
//     each member's bytes (decoding through the codec's one dispatch, an
//     inner squeezed, crunched or CrLZH file included) and judges them into
//     a MemberCheck, and the description: its columns and JSON fields, its
//     summary, the method -x names. A member that is a folder or a link
//     says so by its kind: -x writes nothing of the one and refuses the
//     other.
//  3. Its ArchiveFormat and JSON name (formatName), and its place in the
//     bid order, kReaders in archive.cpp: strictest bid first, so that a
//     looser one never takes what a stricter one would recognise.
//     Its bid decides from the first kBidBytes bytes and the size alone,
//     and says yes to those bytes whenever the source's size is at least
//     the real one: -r asks it of a member's first bytes before the rest
//     are decoded, and keeps the rest only where some reader may bid.
//  4. Tests: tests/unit/cli/archive/NAME_archive_test.cpp through this
//     interface, with archives the test builds, and the modes end to end.
// A member whose decoded bytes are an archive opens through the same
// readers (openMember, member_reading.h; -r: held_member.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/archive/byte_output.h"
#include "cli/archive/byte_source.h"
#include "cli/archive/member_check.h"
#include "codec/member_header.h"
#include "lbr/entry_dates.h"

namespace zobrix::cli {

enum class ArchiveFormat : std::uint8_t {
  lbr,         // an LBR library: a directory, then the members' records
  standalone,  // one squeezed, crunched or CrLZH file: a library of one member
  arc,         // an ARC (or ARK) archive: a chain of headers, each with its data
};

// "lbr", "standalone", "arc", as JSON names them.
std::string_view formatName(ArchiveFormat format);

// Where a member's dates come from, as --json-lines names it.
enum class DateSource : std::uint8_t {
  none,       // nothing recorded
  directory,  // an LBR directory entry
  header,     // the member's own header (ARC)
  file,       // the file it stands for (a standalone file's modification time)
};

// "directory", "header", "file"; none has no name (JSON null).
std::string_view dateSourceName(DateSource source);

enum class MemberKind : std::uint8_t {
  file,       // bytes to list, test, extract and pipe
  directory,  // a folder the archive records: no bytes, nothing of its own to write
  link,       // a symbolic link the archive records: listed, never made
};

// What every format knows of a member.
struct ArchiveMember {
  std::size_t index = 0;   // its place in the archive's order, from 0: what member() was given
  std::uint32_t slot = 0;  // its number as listings show it (LBR: the entry's; ARC: from 1; standalone: 0)
  MemberKind kind = MemberKind::file;
  std::string name;               // as the archive names it (LBR: bit 7 cleared, blanks trimmed)
  std::uint64_t offset = 0;       // its first byte in the source
  std::uint64_t extentBytes = 0;  // the bytes it takes there
  std::uint64_t storedBytes = 0;  // of those, its own (an LBR pad count taken off)
  std::optional<std::uint64_t> originalBytes;  // its decoded size, where the archive records one
  std::optional<EntryDate> created;            // what the archive records, as local time
  std::optional<EntryDate> modified;           // the last change, else the creation
  std::optional<std::int64_t> fileTime;        // the time of the file it stands for, when nothing is recorded
  // The folders, outermost first, that it stands in below where -x writes
  // (an LZH member's stored path): each is made there as it is needed, by
  // the same rule as a file's name. Empty for most.
  std::vector<std::string> folders;
  // Its bytes are also another member's: -r never opens it as an archive,
  // so that members laid over each other cannot multiply the work.
  bool overlaps = false;
};

// A member with the header its bytes begin with (read once, for names and
// selection) and what its reader notes of it before it is read.
struct MemberView {
  ArchiveMember member;
  codec::MemberHeader header;  // the squeezed, crunched or CrLZH file it holds; stored: none
  std::string notice;          // a note the run gives when the member is selected ("shares records with B.TXT")
};

// The name that stands for the member's contents: the stored name of a
// compressed member, else (and under -n) the archive's name for it.
std::string decodedName(const MemberView& view, bool asStored);
// The names a member answers to: its directory name, the name its header
// stores, and the last part of that (the name -x writes), none empty.
// Patterns select members by them, and -u replaces the members that hold
// a file of its name by them.
std::vector<std::string> memberNames(const MemberView& view);

// A fault of the archive as a whole, or of something in it that is not a
// member, found as it was read: told once, after the members.
struct ArchiveProblem {
  std::string text;   // the message, after the archive's name
  bool fails = true;  // false: a warning that leaves the status as it was
};

// How a reader describes: the columns it adds to -l's table, by where they
// stand, and the JSON fields it adds.
struct Column {
  std::string_view heading;
  std::size_t width;  // at the least; a longer text widens it
};

struct TableLayout {
  std::vector<Column> where;    // -v: after the slot, where the member lies (right-aligned)
  std::vector<Column> methods;  // after the method (left-aligned)
  bool originalSizes = false;   // the members' recorded decoded sizes: a column and a total
};

using FieldValue = std::variant<std::nullptr_t, std::uint64_t, std::string>;

struct Field {
  std::string_view key;
  FieldValue value;
};

// One member described, cell for cell in its layout's order.
struct MemberDescription {
  std::string method;                 // -l's Method and JSON "method"
  std::vector<std::string> where;     // TableLayout::where
  std::vector<std::string> methods;   // TableLayout::methods
  std::vector<Field> placeFields;     // JSON, after "name": where it lies
  std::vector<Field> methodFields;    // JSON, after "method"
  std::vector<Field> verboseFields;   // JSON with -v, before "decoded_bytes"
};

// Reads and judges the members of one archive, keeping what reading them
// needs from one member to the next (the decoders, what was found of bytes
// that several members share).
class MemberReader {
 public:
  virtual ~MemberReader() = default;

  // The member with the header its bytes begin with.
  virtual MemberView view(const ArchiveMember& member) = 0;
  // Reads the member through to its end, its contents (per `reading`) to
  // `writer`, and judges it. Without a writer nothing is written, and
  // bytes read before for another member need not be read again.
  virtual MemberCheck check(const MemberView& view, Reading reading, PieceWriter* writer) = 0;

  const ReadingCounts& counts() const { return counts_; }

 protected:
  ReadingCounts counts_;
};

class Archive {
 public:
  virtual ~Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // What the archive is, for the JSON and for -u, which writes only LBR.
  virtual ArchiveFormat format() const = 0;
  virtual std::size_t memberCount() const = 0;
  // Member `index`, from 0, in the archive's order, made when asked for, so
  // that the archive holds little for each member.
  virtual ArchiveMember member(std::size_t index) const = 0;
  virtual const std::vector<ArchiveProblem>& problems() const {
    static const std::vector<ArchiveProblem> kNone;
    return kNone;
  }
  // The CRC it keeps over its own directory, where it keeps one.
  virtual CrcVerdict directoryCrc() const { return CrcVerdict::none; }
  // Where the dates it records for its members come from (most formats:
  // each member's header).
  virtual DateSource recordedDates() const { return DateSource::header; }

  // A reader of its members, for one run.
  virtual std::unique_ptr<MemberReader> reader() const = 0;

  // Its summary at the end of -l and -t: "8 slots, 3 free; directory CRC ok".
  virtual std::string summary() const = 0;
  // Its JSON fields, after "library" and "format".
  virtual std::vector<Field> fields() const = 0;
  virtual TableLayout layout() const = 0;
  virtual void describe(const MemberView& view, MemberDescription& description) const = 0;
  // The method -x names beside a file it wrote: what was undone to give it.
  virtual std::string writtenMethod(const MemberView& view, bool asStored) const = 0;

  const ByteSource& file() const { return source_; }

 protected:
  explicit Archive(ByteSource source) : source_(std::move(source)) {}

 private:
  ByteSource source_;
};

CrcVerdict directoryVerdict(const Archive& archive);
// Whether the archive is a packed file alone: one member, all of its
// bytes (a squeezed, crunched or CrLZH file). -x -r unpacks such a file
// found in a folder in place, where a library or archive gets a folder of
// its own; under -n one is no archive to open, being only its own bytes.
bool isPackedFile(const Archive& archive);
// Where this member's dates come from: what its archive records, else the
// time of the file it stands for, else none.
DateSource dateSourceOf(const Archive& archive, const ArchiveMember& member);

enum class OpenStatus : std::uint8_t { ok, cannotOpen, notLibrary };

struct OpenedArchive {
  OpenStatus status = OpenStatus::cannotOpen;
  std::string message;  // why not, for cannotOpen and notLibrary
  std::unique_ptr<Archive> archive;
};

// The bytes a bid may look at: what -r holds of a member before it knows
// whether some reader may take it.
constexpr std::size_t kBidBytes = 64 * 1024;

// What the readers are told of the bytes they bid on, beyond the bytes.
struct Bidding {
  // Whether a reader may look for an archive behind the code of a
  // self-extracting program (an LZH archive inside a .COM or .EXE file), a
  // search through the first bytes that the others do not make: for a file
  // named on the command line, yes; in a folder walk and for a member
  // opened by -r, only for a name ending in .COM or .EXE (namesAProgram).
  bool selfExtracting = true;
};

// Whether a name ends in .COM or .EXE, in any case.
bool namesAProgram(std::string_view name);

// Whether some reader bids on the bytes.
bool anyReaderBids(const ByteSource& source, const Bidding& bidding = {});

// Recognises the bytes by their content, each reader bidding in turn: an
// LBR library; else a standalone squeezed, crunched or CrLZH file (whose
// marks at offset 0 could look like an ARC header behind a lead); else an
// ARC archive.
OpenedArchive openArchive(ByteSource source, const Bidding& bidding = {});
// The same for the file at `path` ("-": standard input, read whole first).
OpenedArchive openArchive(const std::string& path);

}  // namespace zobrix::cli
