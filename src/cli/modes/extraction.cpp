// -x: every selected member into DIR, each through a temporary file of its
// own that becomes the member's file only once the member has ended
// cleanly. DIR is opened once, and every name is taken relative to it, so
// no stored name, symbolic link or "..", nor a change of the working
// directory, can make a file appear anywhere else. A member that stands in
// folders (ArchiveMember::folders) is written in them, each folder made or
// opened below DIR one step at a time and never through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "cli/archive/file_names.h"
#include "cli/modes/modes.h"
#include "cli/report/member_report.h"
#include "cli/report/text_columns.h"
#include "lbr/entry_dates.h"
#include "platform/careful_files.h"
#include "platform/interrupt_cleanup.h"

namespace zobrix::cli {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask
constexpr mode_t kNewDirectoryMode = 0777;

// DIR and its parents, as mkdir -p makes them.
int makeDirectories(const std::string& path) {
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    std::string prefix = path.substr(0, at);
    if (!prefix.empty() && mkdir(prefix.c_str(), kNewDirectoryMode) != 0 && errno != EEXIST) return errno;
    if (at == std::string::npos) return 0;
  }
}

// How many folders stay open between members: most members share the
// folder of the one before; a deep tree of many folders costs a few
// openat calls a member, never a descriptor a folder.
constexpr std::size_t kFoldersKept = 16;

// What stands at a name in DIR before anything is written there.
enum class AtName : std::uint8_t { nothing, file, directory, theLibrary };

std::string joinedFolders(const std::vector<std::string>& folders) {
  std::string path;
  for (const std::string& folder : folders) path += (path.empty() ? "" : "/") + folder;
  return path;
}

// "NOTES.TXT" -> "NOTES_1.TXT"; "README" -> "README_1".
std::string numbered(const std::string& name, unsigned n) {
  std::size_t dot = name.rfind('.');
  std::string suffix = "_" + std::to_string(n);
  return dot == std::string::npos || dot == 0 ? name + suffix : name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

class Extractor {
 public:
  Extractor(const ScriptOptions& options, int directory)
      : options_(options), directory_(directory), random_(std::random_device{}()) {}

  // A member's bytes into its file, in the folders of its run and its own.
  void extract(ScriptRun& run, const MemberView& view, MemberBytes& bytes) {
    run_ = &run;
    const ArchiveMember& member = view.member;
    const ScriptOptions& options = options_;
    subject_ = run.memberName(view);
    folder_ = directory_;
    prefix_.clear();
    switch (member.kind) {
      case MemberKind::file: break;
      // A folder the archive records has nothing of its own to write.
      case MemberKind::directory: ++counts_.skipped; return;
      // Never made, in any form: a link would let the archive choose where
      // later members go.
      case MemberKind::link: refuse("not extracted: a symbolic link, which is never made"); return;
    }
    if (!options.asStored && view.header.nameTooLong) {
      refuse("not extracted: its stored name is longer than " + std::to_string(codec::kNameBytesKept) + " bytes");
      return;
    }
    TargetName target = targetName(decodedName(view, options.asStored), options.lowerCase);
    if (target.name.empty()) {
      refuse("not extracted: " + std::string(target.refusal));
      return;
    }
    if (!enterFolders(run.folders, member.folders)) return;
    // A name this run has written already is never replaced: the later
    // member gets a name of its own beside it.
    std::string name = target.name;
    bool clash = written_.count(prefix_ + name) > 0;
    if (clash) name = freeNumbered(name);
    AtName at = atName(name);
    if (!usable(at, name)) return;

    const Reading reading = options.asStored ? Reading::asStored : Reading::decoded;
    const bool text = bytes.convertsText(reading);
    TemporaryFile temporary = createTemporary(name);
    if (temporary.fd() < 0) return;
    FileWriter file(temporary.fd());
    TextFilter filter(file);
    PieceWriter& writer = text ? static_cast<PieceWriter&>(filter) : file;
    MemberCheck check = bytes.read(reading, &writer);
    run.noteWarning(view, check);
    setTimes(temporary.fd(), member);
    int writeError = file.error();
    if (const int closing = closeNamed(temporary); closing != 0 && writeError == 0) writeError = closing;

    bool good = isGood(check.result) && writeError == 0;
    if (!good) report(check, writeError, name);
    if ((good || options.keepFailed) && place(temporary, name, at == AtName::file)) {
      written_.insert(prefix_ + name);
      if (good) ++counts_.written;
      // The names of a nested archive's members, or a tree's, begin with their folders: the column is widened by them.
      const std::size_t width = 14 + (run.folders.empty() ? 0 : shownText(joinedFolders(run.folders)).size() + 1);
      std::string shown = padded(shownText(prefix_ + name), width) + " " +
                          rightAligned(std::to_string(file.written()), 9) + "  " +
                          run.archive.writtenMethod(view, options.asStored);
      if (text) shown += "  as text";
      if (!good) shown += "  partial";
      if (clash) shown += "  (" + shownText(prefix_ + target.name) + " was written before)";
      run.line(shown);
      if (clash)
        run.note(subject_, shownText(prefix_ + target.name) +
                                " was written by an earlier member of this run; written as " +
                                shownText(prefix_ + name));
      return;
    }
    removeTemporary(folder_, temporary);
  }

  // -r: where the members of the archive in `container` go: a folder named
  // as the member would have been written, beside the files of its run's
  // archive (and numbered as a file would be, should this run have given
  // that name already). False, the member refused, where it cannot be.
  bool enterArchive(ScriptRun& run, const MemberView& container, ScriptRun& inner) {
    run_ = &run;
    subject_ = run.memberName(container);
    folder_ = directory_;
    prefix_.clear();
    TargetName target = targetName(decodedName(container, options_.asStored), options_.lowerCase);
    if (target.name.empty()) {
      refuse("not extracted: " + std::string(target.refusal));
      return false;
    }
    if (!enterFolders(run.folders, {})) return false;
    std::string name = target.name;
    if (written_.count(prefix_ + name) > 0) name = freeNumbered(name);
    written_.insert(prefix_ + name);
    inner.folders = run.folders;
    inner.folders.push_back(name);
    return true;
  }

  // "N members: W written, S skipped, F failed", counted since the last summary.
  std::string summary() {
    std::size_t total = counts_.written + counts_.skipped + counts_.failed;
    std::string text = std::to_string(total) + (total == 1 ? " member: " : " members: ") +
                       std::to_string(counts_.written) + " written, " + std::to_string(counts_.skipped) +
                       " skipped, " + std::to_string(counts_.failed) + " failed";
    counts_ = {};
    return text;
  }

 private:
  struct Counts {
    std::size_t written = 0;
    std::size_t skipped = 0;  // -s: a file was there; a directory member
    std::size_t failed = 0;
  };

  void refuse(const std::string& text) {
    run_->fail(subject_, text);
    ++counts_.failed;
  }

  // In the member's folder.
  AtName atName(const std::string& name) const {
    struct stat status {};
    if (fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return AtName::nothing;
    if (run_->topArchive().file().identity.is(status)) return AtName::theLibrary;
    return S_ISDIR(status.st_mode) ? AtName::directory : AtName::file;
  }

  // The first NAME_n this run has not written and nothing in the folder
  // holds, counting on from the last one this run gave the name, so that
  // many members of one name cost one look each, not one for each before.
  std::string freeNumbered(const std::string& name) {
    unsigned& next = nextNumber_[prefix_ + name];
    for (unsigned n = next + 1;; ++n) {
      std::string candidate = numbered(name, n);
      if (written_.count(prefix_ + candidate) == 0 && atName(candidate) == AtName::nothing) {
        next = n;
        return candidate;
      }
    }
  }

  // Makes the member's folders below DIR where they are missing, and opens
  // the last: each step relative to the one before, never through a link;
  // first those its run has named already (`made`), then its own, each
  // name taken as a file's name is. False, the member refused, where one
  // cannot be used.
  bool enterFolders(const std::vector<std::string>& made, const std::vector<std::string>& folders) {
    if (made.empty() && folders.empty()) return true;
    std::string prefix;
    std::vector<std::string> names;
    for (const std::string& name : made) {
      names.push_back(name);
      prefix += name + "/";
    }
    for (const std::string& stored : folders) {
      TargetName folder = targetName(stored, options_.lowerCase);
      if (folder.name.empty()) {
        refuse("not extracted: its folder " + shownText(stored) + ": " + std::string(folder.refusal));
        return false;
      }
      names.push_back(folder.name);
      prefix += folder.name + "/";
    }
    if (auto kept = openFolders_.find(prefix); kept != openFolders_.end()) {
      folder_ = kept->second.get();
      prefix_ = prefix;
      return true;
    }
    int parent = directory_;
    FileHandle opened;
    std::string reached;
    for (const std::string& name : names) {
      if (mkdirat(parent, name.c_str(), kNewDirectoryMode) != 0 && errno != EEXIST) {
        refuse("not extracted: its folder " + shownText(reached + name) + " cannot be made: " + std::strerror(errno));
        return false;
      }
      FileHandle next(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0) {
        const int error = errno;
        struct stat status {};
        const bool link = fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
        refuse("not extracted: " + shownText(reached + name) +
               (link                                      ? " is a symbolic link, which is never followed"
                : error == ENOTDIR                        ? " is not a folder"
                                                          : std::string(": ") + std::strerror(error)));
        return false;
      }
      opened = std::move(next);
      parent = opened.get();
      reached += name + "/";
    }
    if (openFolders_.size() >= kFoldersKept) openFolders_.clear();
    folder_ = opened.get();
    prefix_ = prefix;
    openFolders_.emplace(prefix, std::move(opened));
    return true;
  }

  // Refuses what must not be replaced: the library itself (even with -f,
  // even through another hard link), a directory, and without -f any file
  // that was there before the run (-s passes it over without failing).
  bool usable(AtName at, const std::string& name) {
    std::string shown = shownText(prefix_ + name);
    switch (at) {
      case AtName::nothing: return true;
      case AtName::theLibrary: refuse(shown + " is the library itself; not replaced"); return false;
      case AtName::directory: refuse(shown + " is a directory; not replaced"); return false;
      case AtName::file:
        if (options_.force) return true;
        if (options_.skipExisting) {
          ++counts_.skipped;
          return false;
        }
        refuse(shown + " exists; not replaced (-f replaces it, -s skips it)");
        return false;
    }
    return false;
  }

  // A new file of our own in DIR, which does not outlive the run (careful_files.h).
  TemporaryFile createTemporary(const std::string& target) {
    TemporaryFile temporary = zobrix::createTemporary(folder_, kNewFileMode, random_);
    if (temporary.fd() < 0)
      refuse("cannot create a file for " + shownText(prefix_ + target) + " in " +
             shownText(options_.directory) + ": " + std::strerror(errno));
    return temporary;
  }

  // The member's recorded date, read as local time; a standalone file's own time.
  void setTimes(int fd, const ArchiveMember& member) {
    std::optional<std::time_t> when;
    const std::optional<EntryDate> date = shownDate(options_, member);
    if (date) {
      when = localTime(*date);
    } else if (member.fileTime) {
      when = static_cast<std::time_t>(*member.fileTime);
    }
    if (!when) return;  // nothing recorded: the time of writing stands
    timespec times[2] = {{*when, 0}, {*when, 0}};
    futimens(fd, times);
  }

  // The temporary file becomes the member's file: over a file only where
  // one was there before the run and -f allows it, never over one that
  // appeared while the member was decoded.
  bool place(TemporaryFile& temporary, const std::string& target, bool replacing) {
    if (placeTemporary(folder_, temporary, target, replacing, random_)) return true;
    std::string why = errno == EEXIST ? "exists; not replaced (-f replaces it, -s skips it)" : std::strerror(errno);
    run_->fail(subject_, shownText(prefix_ + target) + ": " + why);
    return false;
  }

  void report(const MemberCheck& check, int writeError, const std::string& target) {
    ++counts_.failed;
    std::string what = writeError != 0 ? shownText(prefix_ + target) + " cannot be written: " + std::strerror(writeError)
                                       : std::string(resultName(check.result)) + ": " + check.detail;
    run_->fail(subject_, what + (options_.keepFailed ? "; what was decoded is kept"
                                                          : "; no file written (-k keeps what was decoded)"));
  }

  const ScriptOptions& options_;
  ScriptRun* run_ = nullptr;  // the run of the member being written
  int directory_;  // DIR
  std::mt19937 random_;
  std::string subject_;            // the member, as messages name it
  int folder_ = -1;                // the member's folder: DIR or one below it
  std::string prefix_;             // that folder's path below DIR, ending in "/"; "" for DIR
  std::map<std::string, FileHandle> openFolders_;  // folders below DIR kept open, by prefix
  std::set<std::string> written_;  // paths below DIR this run has given files
  std::map<std::string, unsigned> nextNumber_;  // by path: the last n of NAME_n this run gave
  Counts counts_;
};

namespace {

void extractArchive(ScriptRun& run, Extractor& extractor) {
  if (directoryVerdict(run.archive) == CrcVerdict::bad)
    run.failLibrary("directory CRC does not match: names, places or dates may be wrong");
  run.forEachMember(
      [&](const MemberView& view, MemberBytes& bytes) { extractor.extract(run, view, bytes); },
      // Under -r an archive is not written as a file: its members are, in a folder of its name.
      [&](const MemberView& view, MemberBytes& bytes, ScriptRun& inner, bool chosen) {
        const MemberCheck& check = *bytes.readAhead();
        if (chosen && !isGood(check.result))
          run.fail(run.memberName(view), std::string(resultName(check.result)) + ": " + check.detail);
        if (extractor.enterArchive(run, view, inner)) extractArchive(inner, extractor);
      });
}

}  // namespace

struct Extraction::State {
  FileHandle directory;
  std::unique_ptr<Extractor> extractor;
};

Extraction::Extraction(const ScriptOptions& options) : state_(std::make_unique<State>()) {
  const std::string& path = options.directory;
  if (int error = makeDirectories(path); error != 0) {
    failure_ = shownText(path) + ": " + std::strerror(error);
    return;
  }
  state_->directory = FileHandle(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (state_->directory.get() < 0) {
    failure_ = shownText(path) + ": " + std::strerror(errno);
    return;
  }
  state_->extractor = std::make_unique<Extractor>(options, state_->directory.get());
}

Extraction::~Extraction() = default;

void Extraction::extract(ScriptRun& run) {
  if (!failure_.empty()) {
    run.failLibrary(failure_);
    return;
  }
  InterruptCleanup cleanup;
  extractArchive(run, *state_->extractor);
  run.line(state_->extractor->summary());
}

void extractMembers(ScriptRun& run) { Extraction(run.options).extract(run); }


}  // namespace zobrix::cli
