// The LBR reader: a library's whole directory, read and checked once. Only
// the directory's bytes and a few numbers for each active entry are kept;
// each member is made from its entry when it is asked for. Where an
// entry's records lie (inside the directory, over another entry's, the
// same records as other entries) is the reader's own: a member that shares
// records with another is noted, one inside the directory is judged
// corrupt, and entries that name the same records share one reading.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "cli/archive/archive.h"
#include "lbr/library_image.h"
#include "lbr/member_name.h"

namespace zobrix::cli {

// Whether the bytes begin as a library does: entry 0 active, blank-named,
// at record 0, at least one record long, the directory inside the source.
bool looksLikeLibrary(const ByteSource& source);

// A library as -u and --delete read it, which write LBR: the Archive every
// mode reads, and what only the format knows that a new library carries
// over from the old one.
class LbrLibrary : public Archive {
 public:
  // Entry 0's dates: when the library was made and last changed.
  virtual EntryDates dates() const = 0;
  // The directory's slots, entry 0's included.
  virtual std::uint64_t slots() const = 0;
  // Whether the member's records are the directory's own, so that it has
  // none of its own to keep.
  virtual bool insideDirectory(const ArchiveMember& member) const = 0;
  // Whether the member's entry gives it this name (sameName).
  virtual bool isNamed(const ArchiveMember& member, const MemberName& name) const = 0;
  // The member as a new library copies it: its entry exactly (name, CRC,
  // dates, pad count, filler) over `records`, the extent it takes here.
  virtual ImageMember copied(const ArchiveMember& member, std::span<const std::uint8_t> records) const = 0;

 protected:
  using Archive::Archive;
};

// Reads the directory of bytes that look like a library; null, with
// `failure` saying why, when the directory cannot be read.
std::unique_ptr<LbrLibrary> openLbrLibrary(ByteSource source, std::string& failure);
// The same, as the bid order opens it.
std::unique_ptr<Archive> openLbrArchive(ByteSource source, std::string& failure);

}  // namespace zobrix::cli
