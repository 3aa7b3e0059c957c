// -x: every selected member into DIR, each through a temporary file of its
// own that becomes the member's file only once the member has ended
// cleanly. DIR is opened once, and every name is taken relative to it, so
// no stored name, symbolic link or "..", nor a change of the working
// directory, can make a file appear anywhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>

#include "cli/entry_dates.h"
#include "cli/interrupt_cleanup.h"
#include "cli/file_names.h"
#include "cli/script_run.h"
#include "cli/text_columns.h"

namespace zobrix::cli {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask
constexpr mode_t kNewDirectoryMode = 0777;
constexpr int kTemporaryAttempts = 100;

// DIR and its parents, as mkdir -p makes them.
int makeDirectories(const std::string& path) {
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    std::string prefix = path.substr(0, at);
    if (!prefix.empty() && mkdir(prefix.c_str(), kNewDirectoryMode) != 0 && errno != EEXIST) return errno;
    if (at == std::string::npos) return 0;
  }
}

struct Temporary {
  int fd = -1;
  std::string name;
};

class Extractor {
 public:
  Extractor(ScriptRun& run, int directory) : run_(run), directory_(directory), random_(std::random_device{}()) {}

  void extract(const MemberView& view) {
    const ArchiveMember& member = view.member;
    const ScriptOptions& options = run_.options;
    subject_ = shownText(member.name);
    if (!options.asStored && view.header.nameTooLong) {
      run_.fail(subject_, "not extracted: its stored name is longer than " + std::to_string(codec::kNameBytesKept) +
                              " bytes");
      return;
    }
    TargetName target = targetName(decodedName(view, options.asStored), options.lowerCase);
    if (target.name.empty()) {
      run_.fail(subject_, "not extracted: " + std::string(target.refusal));
      return;
    }
    if (!targetUsable(target.name)) return;

    Temporary temporary = createTemporary(target.name);
    if (temporary.fd < 0) return;

    FileWriter file(temporary.fd);
    TextFilter text(file);
    PieceWriter& writer = options.text ? static_cast<PieceWriter&>(text) : file;
    MemberCheck check = run_.reading.check(view, options.asStored ? Reading::asStored : Reading::decoded, &writer);
    setTimes(temporary.fd, member);
    int writeError = file.error();
    if (close(temporary.fd) != 0 && writeError == 0) writeError = errno;

    bool good = isGood(check.result) && writeError == 0;
    if (!good) report(check, writeError, target.name);
    if (good || options.keepFailed) {
      if (place(temporary.name, target.name)) {
        run_.out << padded(shownText(target.name), 14) << " " << rightAligned(std::to_string(file.written()), 9)
                 << "  " << codec::methodName(shownMethod(view, options.asStored)) << (good ? "" : "  partial")
                 << "\n";
        return;
      }
    }
    InterruptCleanup::Hold hold;
    unlinkat(directory_, temporary.name.c_str(), 0);
    InterruptCleanup::disarm();
  }

 private:
  // Refuses what must not be replaced: the library itself (even with -f,
  // even through another hard link), a directory, and without -f anything.
  bool targetUsable(const std::string& name) {
    struct stat status {};
    if (fstatat(directory_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return true;
    std::string shown = shownText(name);
    const ArchiveFile& library = run_.archive.file();
    if (status.st_dev == library.device && status.st_ino == library.inode) {
      run_.fail(subject_, shown + " is the library itself; not replaced");
      return false;
    }
    if (S_ISDIR(status.st_mode)) {
      run_.fail(subject_, shown + " is a directory; not replaced");
      return false;
    }
    if (!run_.options.force) {
      run_.fail(subject_, shown + " exists; not replaced (-f replaces it)");
      return false;
    }
    return true;
  }

  // A new file of our own in DIR, armed for removal on a signal.
  Temporary createTemporary(const std::string& target) {
    Temporary temporary;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, ".zobrix-%ld-%08lx", static_cast<long>(getpid()),
                    static_cast<unsigned long>(random_() & 0xFFFFFFFFu));
      InterruptCleanup::Hold hold;
      int fd = openat(directory_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
      if (fd >= 0) {
        InterruptCleanup::arm(directory_, name);
        temporary.fd = fd;
        temporary.name = name;
        return temporary;
      }
      if (errno != EEXIST) break;
    }
    run_.fail(subject_, "cannot create a file for " + shownText(target) + " in " + shownText(run_.options.directory) +
                            ": " + std::strerror(errno));
    return temporary;
  }

  void setTimes(int fd, const ArchiveMember& member) {
    if (!member.hasEntry) return;  // nothing recorded: the time of writing stands
    std::optional<EntryDate> date = memberDate(member.entry, run_.options.creationDates);
    if (!date) return;
    std::optional<std::time_t> when = localTime(*date);
    if (!when) return;
    timespec times[2] = {{*when, 0}, {*when, 0}};
    futimens(fd, times);
  }

  // The temporary file becomes the member's file: never over an existing
  // one without -f, even one that appeared while the member was decoded.
  bool place(const std::string& temporary, const std::string& target) {
    InterruptCleanup::Hold hold;
    int result;
    if (run_.options.force) {
      result = renameat(directory_, temporary.c_str(), directory_, target.c_str());
    } else {
      result = renameat2(directory_, temporary.c_str(), directory_, target.c_str(), RENAME_NOREPLACE);
      if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the flag: a hard link refuses to replace, too.
        result = linkat(directory_, temporary.c_str(), directory_, target.c_str(), 0);
        if (result == 0) unlinkat(directory_, temporary.c_str(), 0);
      }
    }
    if (result != 0) {
      std::string why = errno == EEXIST ? "exists; not replaced (-f replaces it)" : std::strerror(errno);
      run_.fail(subject_, shownText(target) + ": " + why);
      return false;
    }
    InterruptCleanup::disarm();
    return true;
  }

  void report(const MemberCheck& check, int writeError, const std::string& target) {
    std::string what = writeError != 0 ? shownText(target) + " cannot be written: " + std::strerror(writeError)
                                       : std::string(resultName(check.result)) + ": " + check.detail;
    run_.fail(subject_, what + (run_.options.keepFailed ? "; what was decoded is kept" : "; no file written"));
  }

  ScriptRun& run_;
  int directory_;
  std::mt19937 random_;
  std::string subject_;  // the member, as messages name it
};

}  // namespace

void extractMembers(ScriptRun& run) {
  const std::string& path = run.options.directory;
  if (int error = makeDirectories(path); error != 0) {
    run.fail(shownText(path), std::strerror(error));
    return;
  }
  FileHandle directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) {
    run.fail(shownText(path), std::strerror(errno));
    return;
  }
  InterruptCleanup cleanup;
  Extractor extractor(run, directory.get());
  run.forEachSelected([&](const MemberView& view) { extractor.extract(view); });
}

}  // namespace zobrix::cli
