#include "platform/library_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/ascii.h"
#include "platform/command_line.h"
#include "platform/host_names.h"

namespace zobrix {

namespace {

constexpr std::string_view kLibraryExtension = ".LBR";

// Where step 3 ranks a name: the name as written with .lbr, then with
// .LBR, then every other case of it.
enum class AddedRank : std::uint8_t { lowerExtension, upperExtension, otherCase };

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::uint8_t folded(char c) { return ascii::upper(static_cast<std::uint8_t>(c)); }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return folded(x) == folded(y);
         });
}

bool endsInLibraryExtension(std::string_view name) {
  return name.size() >= kLibraryExtension.size() &&
         sameIgnoringCase(name.substr(name.size() - kLibraryExtension.size()), kLibraryExtension);
}

bool holdsWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// What a wildcard's name part is matched with among the names beyond 8.3:
// the name given up to its last period, leading blanks skipped as DOS
// skips them; every name where nothing is given (a bare drive).
std::string_view namePattern(std::string_view given) {
  while (!given.empty() && (given.front() == ' ' || given.front() == '\t')) given.remove_prefix(1);
  if (given.empty()) return "*";
  return given.substr(0, given.rfind('.'));
}

// A name beyond 8.3 that a wildcard's name part matches, with the
// extension LBR in any case. A name that begins with a period is hidden,
// as a shell's wildcard passes over it.
bool matchesBeyondEightDotThree(std::string_view pattern, std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !sameIgnoringCase(name.substr(dot), kLibraryExtension)) return false;
  return matchesAsDos(pattern, name.substr(0, dot));
}

// The first, by a rank and then in search order, of the names offered that
// are regular files. Only a name that would come first is looked at on
// disk, so that a large folder costs one pass and few calls.
class FirstName {
 public:
  explicit FirstName(const std::string& folder) : folder_(folder) {}

  void offer(const std::string& name, int rank = 0) {
    if (found_ && (rank > rank_ || (rank == rank_ && !searchOrder(name, name_)))) return;
    if (!isRegularFile(pathInFolder(folder_, name))) return;
    found_ = true;
    rank_ = rank;
    name_ = name;
  }
  bool found() const { return found_; }
  const std::string& name() const { return name_; }

 private:
  const std::string& folder_;
  bool found_ = false;
  int rank_ = 0;
  std::string name_;
};

// False when the folder cannot be listed.
template <class Visit>
bool forEachName(const std::string& folder, Visit&& visit) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return false;
  while (const dirent* item = ::readdir(listing)) visit(std::string(item->d_name));
  ::closedir(listing);
  return true;
}

}  // namespace

bool searchOrder(std::string_view a, std::string_view b) {
  auto foldedLess = [](char x, char y) { return folded(x) < folded(y); };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), foldedLess)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), foldedLess)) return false;
  return a < b;  // as unsigned bytes
}

bool isLibraryName(std::string_view name) {
  return name.find('.') == std::string_view::npos || endsInLibraryExtension(name);
}

LibraryRequest libraryRequest(std::string_view name) {
  LibraryRequest request;
  request.given = std::string(name);
  const Fcb fcb = parseFileName(name);
  const bool blank = fcb.name[0] == ' ';
  const bool wildcard = std::find(fcb.name.begin(), fcb.name.end(), '?') != fcb.name.end();
  if (fcb.drive != 0 || blank || wildcard) return request;
  std::array<std::uint8_t, 11> dosName;
  std::copy(fcb.name.begin(), fcb.name.end(), dosName.begin());
  std::copy(kLibraryExtension.begin() + 1, kLibraryExtension.end(), dosName.begin() + fcb.name.size());
  request.dosName = dosName;
  return request;
}

std::string findLibraryFile(const std::string& folder, const LibraryRequest& request) {
  const std::string& given = request.given;
  const bool wildcard = holdsWildcard(given) || given.empty() ||
                        (request.dosName && std::find(request.dosName->begin(), request.dosName->end(), '?') !=
                                                request.dosName->end());
  const bool asWritten = !wildcard && endsInLibraryExtension(given);
  const std::string base =
      endsInLibraryExtension(given) ? given.substr(0, given.size() - kLibraryExtension.size()) : given;
  const std::string added = base + std::string(kLibraryExtension);
  const std::string addedLower = base + ascii::lower(kLibraryExtension);
  const std::string_view pattern = namePattern(given);

  bool exact = false;
  FirstName dos(folder), beyond(folder), withExtension(folder);
  const bool listed = forEachName(folder, [&](const std::string& name) {
    if (asWritten && name == given) exact = isRegularFile(pathInFolder(folder, name));
    if (std::optional<std::array<std::uint8_t, 11>> fields = dosNameFields(name)) {
      if (request.dosName && matchesPattern(*request.dosName, *fields)) dos.offer(name);
    } else if (wildcard && matchesBeyondEightDotThree(pattern, name)) {
      beyond.offer(name);
    }
    if (!given.empty() && sameIgnoringCase(name, added)) {
      AddedRank rank = name == addedLower ? AddedRank::lowerExtension
                       : name == added       ? AddedRank::upperExtension
                                             : AddedRank::otherCase;
      withExtension.offer(name, static_cast<int>(rank));
    }
  });
  // A folder that may be searched but not listed still gives the names
  // that need no listing: the name as given, then with .lbr or .LBR.
  if (!listed && !wildcard) {
    for (const std::string& name : {asWritten ? given : std::string(), addedLower, added}) {
      if (!name.empty() && isRegularFile(pathInFolder(folder, name))) return name;
    }
  }
  if (dos.found()) return dos.name();
  if (exact) return given;
  if (beyond.found()) return beyond.name();
  return withExtension.name();
}

bool matchesAsDos(std::string_view pattern, std::string_view name) {
  const std::size_t length = std::max(pattern.size(), name.size());
  for (std::size_t i = 0; i < length; ++i) {
    // Past its end a field is blanks, as an FCB pads it.
    const char wanted = i < pattern.size() ? pattern[i] : ' ';
    if (wanted == '*') return true;
    if (wanted == '?') continue;
    const char got = i < name.size() ? name[i] : ' ';
    if (folded(wanted) != folded(got)) return false;
  }
  return true;
}

std::vector<std::string> filesInFolder(const std::string& folder,
                                       const std::function<bool(const std::string&)>& accept) {
  std::vector<std::string> found;
  forEachName(folder, [&](const std::string& name) {
    if (accept(name) && isRegularFile(pathInFolder(folder, name))) found.push_back(name);
  });
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return searchOrder(a, b); });
  return found;
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace zobrix
