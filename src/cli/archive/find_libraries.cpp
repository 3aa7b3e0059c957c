#include "cli/archive/find_libraries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fnmatch.h>
#include <utility>
#include <vector>

#include "platform/ascii.h"

namespace zobrix::cli {

namespace {

bool isRegular(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The folder part of a path ("" for none, else ending in "/") and its last component.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Names in the folder that `accept` takes, each a regular file, lowest
// first by their upper-cased bytes (then their own), as the walk's search
// orders them, so that every machine picks the same.
template <class Accept>
std::vector<std::string> namesIn(const std::string& folder, Accept&& accept) {
  std::vector<std::string> found;
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return found;
  while (const dirent* item = readdir(listing)) {
    std::string name = item->d_name;
    if (accept(name) && isRegular(folder + name)) found.push_back(folder + name);
  }
  closedir(listing);
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return std::pair(ascii::upper(a), a) < std::pair(ascii::upper(b), b);
  });
  return found;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) { return ascii::upper(a) == ascii::upper(b); }

}  // namespace

std::vector<std::string> findLibraries(const std::string& operand, std::string& failure) {
  if (operand == "-" || isRegular(operand)) return {operand};
  const auto parts = splitPath(operand);  // no structured binding: the lambdas below capture these
  const std::string& folder = parts.first;
  const std::string& last = parts.second;
  bool wildcard = last.find_first_of("*?[") != std::string::npos;
  std::vector<std::string> found;
  if (wildcard) {
    found = namesIn(folder, [&](const std::string& name) {
      return fnmatch(last.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
    });
  } else if (!last.empty()) {
    found = namesIn(folder, [&](const std::string& name) { return sameIgnoringCase(name, last); });
    if (found.empty() && last.find('.') == std::string::npos)
      found = namesIn(folder, [&](const std::string& name) { return sameIgnoringCase(name, last + ".LBR"); });
    if (found.size() > 1) found.resize(1);
  }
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
