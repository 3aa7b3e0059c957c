#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/host_names.h"
#include "platform/io.h"
#include "platform/library_search.h"

namespace zobrix {

namespace {

constexpr std::size_t kDrives = 16;

}  // namespace

DriveMap drivesFromEnvironment() {
  DriveMap drives;
  for (std::size_t drive = 0; drive < kDrives; ++drive) {
    std::string variable = std::string("ZOBRIX_DRIVE_") + static_cast<char>('A' + drive);
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0') drives[drive] = value;
  }
  if (drives[0].empty()) drives[0] = ".";
  return drives;
}

PosixFiles::PosixFiles(DriveMap drives, BreakNotice& breaks, ConsoleServices& console)
    : drives_(std::move(drives)), breaks_(breaks), console_(console) {}

const std::string& PosixFiles::driveDirectory(std::uint8_t drive) const {
  static const std::string kNoDrive;
  std::size_t index = drive == 0 ? 0 : drive - 1u;  // the current drive is A
  return index < kDrives ? drives_[index] : kNoDrive;
}

bool PosixFiles::searchFirst(Fcb& fcb) {
  noticeBreak();
  const std::string& directory = fcb.directory.empty() ? driveDirectory(fcb.drive) : fcb.directory;
  if (directory.empty()) return false;

  LibraryRequest request;
  request.given = fcb.givenName;
  std::array<std::uint8_t, 11> pattern;
  std::copy(fcb.name.begin(), fcb.name.end(), pattern.begin());
  std::copy(fcb.extension.begin(), fcb.extension.end(), pattern.begin() + 8);
  request.dosName = pattern;
  std::string found = findLibraryFile(directory, request);
  if (found.empty()) return false;

  // The found file's own fields, where it has 8.3 ones, as DOS leaves them.
  if (std::optional<std::array<std::uint8_t, 11>> fields = dosNameFields(found)) {
    std::copy(fields->begin(), fields->begin() + 8, fcb.name.begin());
    std::copy(fields->begin() + 8, fields->end(), fcb.extension.begin());
  }
  if (fcb.drive == 0 && fcb.directory.empty()) fcb.drive = 1;
  fcb.hostName = found;
  fcb.randomRecord = 0;
  return true;
}

OpenResult PosixFiles::open(Fcb& fcb) {
  noticeBreak();
  const std::string& directory = fcb.directory.empty() ? driveDirectory(fcb.drive) : fcb.directory;
  int fd = ::open(pathInFolder(directory, fcb.hostName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OpenResult{errno};
  struct stat status {};
  if (::fstat(fd, &status) == 0) {
    library_ = FileIdentity::of(status);
  }
  fcb.handle = fd;
  return OpenResult{};
}

BlockRead PosixFiles::randomBlockRead(Fcb& fcb, std::uint8_t* transfer, std::uint16_t records) {
  startSlowService();
  std::size_t wanted = std::size_t{records} * kRecordSize;
  const std::uint64_t offset = std::uint64_t{fcb.randomRecord} * kRecordSize;
  const io::Transfer done = io::readAllAt(fcb.handle, transfer, wanted, offset);
  if (done.error != 0) return BlockRead{kReadNoRoom, 0, 0};
  const std::size_t got = done.bytes;
  BlockRead read;
  read.bytes = got;
  read.records = static_cast<std::uint16_t>((got + kRecordSize - 1) / kRecordSize);
  std::size_t partial = got % kRecordSize;
  if (got == wanted) {
    read.status = kReadComplete;
  } else if (partial != 0) {
    std::memset(transfer + got, 0, kRecordSize - partial);
    read.status = kReadPartialRecord;
  } else {
    read.status = kReadEndOfFile;
  }
  fcb.randomRecord += read.records;
  return read;
}

std::optional<Handle> PosixFiles::create(std::uint8_t drive, std::string_view name) {
  startSlowService();
  const std::string& directory = driveDirectory(drive);
  std::optional<std::string> hostName = hostFileName(name);
  if (directory.empty() || !hostName) return std::nullopt;
  std::string path = pathInFolder(directory, *hostName);

  // The library itself, under whatever name it is reached, is refused
  // before anything opens it for writing, and checked again once opened.
  auto isLibrary = [this](const struct stat& status) { return library_.is(status); };
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && isLibrary(status)) return std::nullopt;
  // A symbolic link at the name is not followed (O_NOFOLLOW): whoever put
  // it there would choose where the member goes, and a dangling one would
  // make its target. A folder cannot be opened for writing. A FIFO or a
  // device the user put there is written to. Opened without truncating, so
  // that the second check comes before any harm; O_NONBLOCK keeps a FIFO
  // without a reader from hanging the program.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return std::nullopt;
  bool usable = ::fstat(fd, &status) == 0 && !isLibrary(status) && !S_ISDIR(status.st_mode);
  if (usable) usable = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (usable && S_ISREG(status.st_mode)) usable = ::ftruncate(fd, 0) == 0;
  if (!usable) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

// A loop of its own, not io::writeAll: it notices a break between writes.
// A full disk (ENOSPC) and a file at its size limit (EFBIG: SIGXFSZ is
// ignored) are the short write DOS gives for a full disk; every other
// error, a reader gone from a FIFO (EPIPE: SIGPIPE is ignored) among them,
// is a failed write.
WriteOutcome PosixFiles::write(Handle handle, const std::uint8_t* data, std::size_t count) {
  startSlowService();
  std::size_t written = 0;
  while (written < count) {
    ssize_t done = ::write(handle, data + written, count - written);
    if (done < 0 && errno == EINTR) {
      noticeBreak();  // a break ends a write that a FIFO holds up
      continue;
    }
    if (done < 0 && (errno == ENOSPC || errno == EFBIG)) return WriteOutcome::kShort;
    if (done < 0) return WriteOutcome::kFailed;
    if (done == 0) return WriteOutcome::kShort;
    written += static_cast<std::size_t>(done);
    // A write that a signal cut short reports what it took, not EINTR: a
    // FIFO whose reader has stopped takes part of the bytes and then waits,
    // and the break that ended the wait is noticed here, not at the next
    // one.
    if (written < count) noticeBreak();
  }
  return WriteOutcome::kComplete;
}

// What an extraction printed last ("DONE." or its failure) is shown before
// the file is closed, as before every other file service.
void PosixFiles::close(Handle handle) {
  startSlowService();
  ::close(handle);
}

}  // namespace zobrix
