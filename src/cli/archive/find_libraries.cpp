#include "cli/archive/find_libraries.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fnmatch.h>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/library_search.h"

namespace zobrix::cli {

namespace {

// A file to open as it is named: a regular file, or one read from start to
// end (a pipe, a socket, a terminal: what /dev/stdin and <(...) name), which
// the opening tells apart from a device that seeks.
bool isReadableAsNamed(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode);
}

// The folder part of a path ("" for none, else ending in "/") and its last component.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool sameIgnoringCase(const std::string& a, const std::string& b) { return ascii::upper(a) == ascii::upper(b); }

}  // namespace

std::vector<std::string> findLibraries(const std::string& operand, std::string& failure) {
  if (operand == "-") return {operand};
  const auto parts = splitPath(operand);  // no structured binding: the lambdas below capture these
  const std::string& folder = parts.first;
  const std::string& last = parts.second;
  bool wildcard = last.find_first_of("*?[") != std::string::npos;
  // A name the walk takes too is found as the walk finds it, first, so that
  // both open the same file even where the folder holds the name as given
  // beside another case of it.
  if (!wildcard && !last.empty() && isLibraryName(last)) {
    std::string name = findLibraryFile(folder, libraryRequest(last));
    if (!name.empty()) return {folder + name};
  }
  if (isReadableAsNamed(operand)) return {operand};
  std::vector<std::string> found;
  if (wildcard) {
    found = filesInFolder(folder, [&](const std::string& name) {
      return fnmatch(last.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
    });
  } else if (!last.empty()) {
    // As the walk cannot: the name itself in any case.
    found = filesInFolder(folder, [&](const std::string& candidate) { return sameIgnoringCase(candidate, last); });
    if (found.size() > 1) found.resize(1);
  }
  for (std::string& name : found) name = folder + name;
  if (found.empty()) {
    struct stat status {};
    int error = stat(operand.c_str(), &status) == 0 ? 0 : errno;
    failure = operand + ": " + (error != 0 && !wildcard ? std::strerror(error)
                                : wildcard             ? "no file matches"
                                                       : "not a regular file");
  }
  return found;
}

}  // namespace zobrix::cli
