// How -l and -t describe an archive and its members: the columns of the
// text, the fields of the JSON, and the summary of the slots. The JSON
// goes out member by member as one document (JsonMembers), so that a
// library of many members costs no more memory than one.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "lbr/entry_dates.h"
#include "cli/archive/member_reading.h"
#include "cli/script_run.h"

namespace zobrix::cli {

using Json = nlohmann::ordered_json;

CrcVerdict directoryVerdict(const Archive& archive);
// "8 slots, 3 free (1 deleted); directory CRC ok", or "a standalone file".
std::string summaryOfSlots(const Archive& archive);

std::uint64_t recordCount(const ArchiveMember& member);
// The bytes of its last record that are not the member's: its records
// less its bytes, so that bytes = records * 128 - pad for every member.
std::uint64_t padBytes(const ArchiveMember& member);
// The method the member is stored with, by name: an LBR member's own (as
// its first bytes say), an ARC member's as its header says ("stored",
// "packed", "squeezed", "crunched-5" ... "squashed", or "method-N").
std::string storedMethodName(const MemberView& view);
// The squeezed, crunched or CrLZH file an ARC member holds, by method name;
// empty when there is none.
std::string innerMethodName(const MemberView& view);
// The method -x names beside a file it wrote, what was undone to give it:
// an LBR member's own; an ARC member's archive method, joined by "+" to the
// method of the file inside when that was decoded too ("packed+crlzh-1").
std::string writtenMethodName(const MemberView& view, bool asStored);
// The date a member shows (none for a standalone file).
std::optional<EntryDate> shownDate(const ScriptRun& run, const ArchiveMember& member);
// "1990-10-03 14:52:00", or "-".
std::string dateText(const std::optional<EntryDate>& date);
// The stored bytes as a share of the decoded ones: "52%", or "-" for none.
std::string ratioText(std::uint64_t stored, std::uint64_t decoded);

// A member's fields, for -l --json and -t --json; with -v also where its
// records lie, its CRC's value, its decoded size and what is wrong with it.
Json memberDocument(const ScriptRun& run, const MemberView& view, const MemberCheck& check);

// One JSON document: the archive's fields, then "members", written as
// each comes, then whatever the mode adds after them, laid out as
// nlohmann's dump(2) of the whole would be.
class JsonMembers {
 public:
  explicit JsonMembers(ScriptRun& run);
  void add(const Json& member);
  // `tail`: fields that follow the members (an object; may be empty).
  void finish(const Json& tail = Json::object());

 private:
  ScriptRun& run_;
  bool first_ = true;
};

}  // namespace zobrix::cli
