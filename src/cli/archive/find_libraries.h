// Finding the files an operand of the command line names.
#pragma once

#include <string>
#include <vector>

namespace zobrix::cli {

// The files a LIBRARY operand names, found as the walk finds a library: the
// path as given; else, in its folder, the name in any case, and without an
// extension the name with ".LBR" in any case; and a last component holding
// a wildcard (* ? [...]) that names no file selects every file it matches,
// in any case, in order of name. "-" is standard input. Empty, with
// `failure` saying why, when nothing is found.
std::vector<std::string> findLibraries(const std::string& operand, std::string& failure);

}  // namespace zobrix::cli
