// Finding the files an operand of the command line names.
#pragma once

#include <string>
#include <vector>

namespace zobrix::cli {

// The files a LIBRARY operand names: for a name without an extension or
// with .LBR in any case, the file the walk would open (findLibraryFile),
// first, so that both front ends open the same file; else the path as
// given (a regular file, or a pipe named by it); else, in its folder, the name in any case. A last component
// holding a wildcard (* ? [...]) that names no file selects every file it
// matches, in any case, in the search's order. "-" is standard input.
// Empty, with `failure` saying why, when nothing is found.
std::vector<std::string> findLibraries(const std::string& operand, std::string& failure);

}  // namespace zobrix::cli
