// The command line as DOS hands it to a program: the first argument parsed
// into a file control block, and the command tail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_services.h"

namespace zobrix {

// Parses a file name into an FCB by the rules of DOS function 29h (leading
// separators skipped): an optional drive "D:", a name of up to 8 and an
// extension of up to 3 characters, upper-cased, "*" filling the rest of its
// field with "?".
Fcb parseFileName(std::string_view text);

// The program segment prefix for these arguments. An argument holding "/"
// names the directory to search by everything up to its last "/"; the last
// component is kept as given, for the search to read as the host's name.
ProgramSegmentPrefix buildProgramSegmentPrefix(const std::vector<std::string>& arguments);

}  // namespace zobrix
