#include "platform/posix_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/ascii.h"
#include "platform/command_line.h"
#include "platform/host_names.h"

namespace zobrix {

namespace {

constexpr std::size_t kDrives = 16;

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool endsWithLbr(const std::string& name) {
  return name.size() >= 4 && ascii::upper(std::string_view(name).substr(name.size() - 4)) == ".LBR";
}

void writeAll(int fd, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    ssize_t done = ::write(fd, data, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;  // a console that went away takes nothing more
    data += done;
    count -= static_cast<std::size_t>(done);
  }
}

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

PosixDos::PosixDos(const std::vector<std::string>& arguments, DriveMap drives, ConsoleTranslation translation)
    : psp_(buildProgramSegmentPrefix(arguments)), drives_(std::move(drives)), translation_(translation) {
  terminal::enterKeyMode();
}

PosixDos::~PosixDos() {
  flushConsole();
  terminal::leaveKeyMode();
}

void PosixDos::actOnBreak() {
  terminal::breakSignal = 0;
  flushConsole();
  runBreakHandler();
}

void PosixDos::flushConsole() {
  if (consoleFill_ == 0) return;
  std::size_t fill = consoleFill_;
  consoleFill_ = 0;
  if (translation_.caretControls || translation_.utf8) {
    writeToTerminal(console_.data(), fill);
  } else {
    writeAll(STDOUT_FILENO, console_.data(), fill);
  }
}

// Bytes that could change the terminal's state are shown in caret notation;
// code page 437 bytes (only the framed menu sends any) become UTF-8.
void PosixDos::writeToTerminal(const std::uint8_t* data, std::size_t count) {
  std::string out;
  out.reserve(count + count / 8);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t byte = data[i];
    if (translation_.caretControls && (byte == ascii::kEscape || byte == ascii::kShiftOut || byte == ascii::kShiftIn)) {
      out += '^';
      out += static_cast<char>(byte + ascii::kCaretOffset);
    } else if (translation_.utf8 && byte >= 0x80) {
      out += cp437ToUtf8(byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  writeAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
}

void PosixDos::appendToConsole(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    if (consoleFill_ == console_.size()) flushConsole();
    std::size_t room = std::min(count, console_.size() - consoleFill_);
    std::memcpy(console_.data() + consoleFill_, data, room);
    consoleFill_ += room;
    data += room;
    count -= room;
  }
}

std::uint8_t PosixDos::directInput() {
  flushConsole();
  noticeBreak();  // a break from before the wait is a break, not a key
  for (;;) {
    // SIGINT stays blocked but for the wait itself, so that one arriving
    // during the wait ends it as the key 0x03, and none slips in unseen
    // between the test and the wait.
    sigset_t interrupt;
    sigset_t open;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &open);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = terminal::breakSignal ? -1 : ::ppoll(&input, 1, nullptr, &open);
    sigprocmask(SIG_SETMASK, &open, nullptr);
    if (terminal::breakSignal) {
      terminal::breakSignal = 0;
      return ascii::kCtrlC;
    }
    if (ready < 0 && errno == EINTR) continue;
    std::uint8_t key = 0;
    ssize_t got = ::read(STDIN_FILENO, &key, 1);
    if (got == 1) return key;
    if (got < 0 && errno == EINTR) continue;
    terminate(0);  // end of input ends the program as X would
  }
}

void PosixDos::flushKeyboard() {
  noticeBreak();
  if (terminal::inKeyMode()) tcflush(STDIN_FILENO, TCIFLUSH);
}

const std::string& PosixDos::driveDirectory(std::uint8_t drive) const {
  static const std::string kNoDrive;
  std::size_t index = drive == 0 ? 0 : drive - 1u;  // the current drive is A
  return index < kDrives ? drives_[index] : kNoDrive;
}

bool PosixDos::searchFirst(Fcb& fcb) {
  noticeBreak();
  const std::string& directory = fcb.directory.empty() ? driveDirectory(fcb.drive) : fcb.directory;
  if (directory.empty()) return false;

  std::array<std::uint8_t, 11> pattern;
  std::copy(fcb.name.begin(), fcb.name.end(), pattern.begin());
  std::copy(fcb.extension.begin(), fcb.extension.end(), pattern.begin() + 8);

  // The lowest match in byte order of the upper-cased names (names equal
  // once upper-cased in their own byte order), so that every machine picks
  // the same file whatever order its directory lists.
  std::string best;
  std::optional<std::array<std::uint8_t, 11>> bestFields;
  if (DIR* listing = ::opendir(directory.c_str())) {
    while (const dirent* item = ::readdir(listing)) {
      std::string name = item->d_name;
      auto fields = dosNameFields(name);
      if (!fields || !matchesPattern(pattern, *fields)) continue;
      if (bestFields && std::pair(ascii::upper(name), name) >= std::pair(ascii::upper(best), best)) continue;
      if (!isRegularFile(joinPath(directory, name))) continue;
      best = name;
      bestFields = fields;
    }
    ::closedir(listing);
  }
  if (bestFields) {
    std::copy(bestFields->begin(), bestFields->begin() + 8, fcb.name.begin());
    std::copy(bestFields->begin() + 8, bestFields->end(), fcb.extension.begin());
  } else if (!fcb.longName.empty()) {
    std::string name = endsWithLbr(fcb.longName) ? fcb.longName : fcb.longName + ".lbr";
    if (isRegularFile(joinPath(directory, name))) best = name;
  }
  if (best.empty()) return false;

  if (fcb.drive == 0 && fcb.directory.empty()) fcb.drive = 1;
  fcb.hostName = best;
  fcb.randomRecord = 0;
  return true;
}

int PosixDos::open(Fcb& fcb) {
  noticeBreak();
  const std::string& directory = fcb.directory.empty() ? driveDirectory(fcb.drive) : fcb.directory;
  int fd = ::open(joinPath(directory, fcb.hostName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status {};
  if (::fstat(fd, &status) == 0) {
    libraryDevice_ = status.st_dev;
    libraryInode_ = status.st_ino;
    libraryOpen_ = true;
  }
  fcb.handle = fd;
  return 0;
}

BlockRead PosixDos::randomBlockRead(Fcb& fcb, std::uint8_t* transfer, std::uint16_t records) {
  noticeBreak();
  std::size_t wanted = std::size_t{records} * kRecordSize;
  off_t offset = static_cast<off_t>(fcb.randomRecord) * static_cast<off_t>(kRecordSize);
  std::size_t got = 0;
  while (got < wanted) {
    ssize_t done = ::pread(fcb.handle, transfer + got, wanted - got, offset + static_cast<off_t>(got));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return BlockRead{kReadNoRoom, 0, 0};
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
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

std::optional<Handle> PosixDos::create(std::uint8_t drive, std::string_view name) {
  noticeBreak();
  const std::string& directory = driveDirectory(drive);
  std::optional<std::string> hostName = hostFileName(name);
  if (directory.empty() || !hostName) return std::nullopt;
  std::string path = joinPath(directory, *hostName);

  // The library itself, under whatever name it is reached, is refused
  // before anything opens it for writing, and checked again once opened.
  auto isLibrary = [this](const struct stat& status) {
    return libraryOpen_ && status.st_dev == libraryDevice_ && status.st_ino == libraryInode_;
  };
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && isLibrary(status)) return std::nullopt;
  // Opened without truncating, so that the second check comes before any
  // harm; O_NONBLOCK keeps a FIFO without a reader from hanging the program.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return std::nullopt;
  bool usable = ::fstat(fd, &status) == 0 && !isLibrary(status);
  if (usable) usable = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (usable && S_ISREG(status.st_mode)) usable = ::ftruncate(fd, 0) == 0;
  if (!usable) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

WriteResult PosixDos::write(Handle handle, const std::uint8_t* data, std::size_t count) {
  noticeBreak();
  if (handle == kStandardOutput) {
    appendToConsole(data, count);
    return WriteResult{false, count};
  }
  WriteResult result;
  while (result.written < count) {
    ssize_t done = ::write(handle, data + result.written, count - result.written);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == ENOSPC) break;  // the disk is full: a short write
    if (done < 0) {
      result.failed = true;
      break;
    }
    if (done == 0) break;
    result.written += static_cast<std::size_t>(done);
  }
  return result;
}

void PosixDos::close(Handle handle) {
  noticeBreak();
  ::close(handle);
}

void PosixDos::terminateProgram(int status) {
  flushConsole();
  terminal::leaveKeyMode();
  throw ProgramExit{status};
}

}  // namespace zobrix
