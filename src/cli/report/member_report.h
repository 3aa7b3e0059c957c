// How -l and -t describe a member: its date and ratio as text, and its
// JSON document, the fields every member has with its reader's own among
// them (MemberDescription), so that no report learns a format.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "cli/archive/archive.h"
#include "cli/script_options.h"
#include "lbr/entry_dates.h"

namespace zobrix::cli {

using Json = nlohmann::ordered_json;

// The date a member shows and -x gives it: its last change, or with -c its
// creation (none for a standalone file).
std::optional<EntryDate> shownDate(const ScriptOptions& options, const ArchiveMember& member);
// "1990-10-03 14:52:00", or "-".
std::string dateText(const std::optional<EntryDate>& date);
// The stored bytes as a share of the decoded ones: "52%", or "-" for none.
std::string ratioText(std::uint64_t stored, std::uint64_t decoded);

Json jsonValue(const FieldValue& value);

// A member's fields, for -l --json and -t --json; with -v also where its
// records lie, its CRC's value, its decoded size and what is wrong with it.
Json memberDocument(const ScriptOptions& options, const MemberView& view, const MemberCheck& check,
                    const MemberDescription& description);

}  // namespace zobrix::cli
