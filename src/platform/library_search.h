// Which file of a folder a name given for a library stands for: the one
// rule both front ends follow where they meet. The walk gives every name
// to it (its extension is always taken as LBR); the command line for
// scripts gives it the names both read alike, those without an extension
// or with .LBR in any case, and opens any other path as it is given.
// Steps 1 and 2 are the walk's as they always were, so that a name found
// before finds the same file; the rest only reach names that were not
// found.
//
// A name without a wildcard is looked for in this order:
//  1. as DOS reads it (the first eight characters before a period, with
//     LBR), among the names that fit 8.3, in any case, the lowest first:
//     these are DOS's names, whose case DOS never saw;
//  2. itself, when it ends in .LBR in any case and the folder holds it as
//     it is written;
//  3. with .LBR added (or its own .LBR in another case): NAME.lbr, then
//     NAME.LBR, then NAME.LBR in any other case, the lowest first: a long
//     name is the host's, so its case as written comes first.
// A wildcard or a bare drive takes the 8.3 names matching as DOS reads it
// first, as DOS would; only where none matches does it look at the names
// beyond 8.3, each split at its last period and matched as DOS matches a
// name and its extension, the lowest first (step 3 follows, for a name
// that really holds a "*" or "?").
// "The lowest" is by upper-cased bytes, then by the names' own bytes, so
// that every machine takes the same file whatever order its folder lists.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zobrix {

// The order in which the search takes names (see above).
bool searchOrder(std::string_view a, std::string_view b);

// Whether both front ends read a name alike as naming a library: one
// without an extension, or with .LBR in any case. The extension is what
// stands after the last period.
bool isLibraryName(std::string_view name);

// A name given for a library, as the search reads it.
struct LibraryRequest {
  std::string given;  // the name as given, case kept, without folder or drive ("" for a bare drive)
  // The name as DOS reads it, extension LBR, "?" standing for any
  // character; nothing where DOS reads no name of it.
  std::optional<std::array<std::uint8_t, 11>> dosName;
};

// The request that a name with no drive makes: its DOS reading, where DOS
// reads a name of it (not a drive, a blank or a wildcard).
LibraryRequest libraryRequest(std::string_view name);

// The name (within the folder) of the regular file the request stands
// for, or "" when there is none. A folder of "" is the current one.
std::string findLibraryFile(const std::string& folder, const LibraryRequest& request);

// Whether the name part of a name beyond 8.3 matches a pattern as DOS
// matches a name field, at any length and with case ignored: "?" takes
// any one character (or none, past the name's end), "*" the whole rest.
bool matchesAsDos(std::string_view pattern, std::string_view name);

// The regular files of a folder whose names `accept` takes, in search order.
std::vector<std::string> filesInFolder(const std::string& folder,
                                       const std::function<bool(const std::string&)>& accept);

// A name within a folder as a path ("" is the current folder).
std::string pathInFolder(const std::string& folder, const std::string& name);

}  // namespace zobrix
