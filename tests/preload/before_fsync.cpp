// Loaded into the program (LD_PRELOAD) by the tests of -u and -x that act
// on a run at a known point of its work, which makes them certain on a
// loaded machine where racing the program from outside is not. The
// program's temporary file is the one it makes beside its target: named
// ".zobrix-*", or unnamed (O_TMPFILE: "/folder/#inode (deleted)" in
// /proc/self/fd).
//
//   ZOBRIX_BEFORE_FSYNC=ACTION    just before the temporary file is flushed
//                                 (after it is written, before it is read back)
//   ZOBRIX_BEFORE_RENAME=ACTION   just before the temporary file is first
//                                 renamed or linked into place (once a run)
//   ZOBRIX_AFTER_FIRST_READ=ACTION, ZOBRIX_AFTER_FIRST_READ_OF=NAME
//                                 just after the first read of a file named NAME
//   ZOBRIX_NO_TMPFILE=1           O_TMPFILE fails as on a file system without
//                                 unnamed files (EOPNOTSUPP)
//
// An ACTION is one of
//   overwrite    512 bytes of the temporary file are overwritten, as another
//                process writing into it would do (ZOBRIX_BEFORE_FSYNC only);
//   signal N     the program is sent signal N;
//   run COMMAND  COMMAND is run by /bin/sh, and waited for;
//   hold DIR     a barrier: the file DIR/held-PID is made, then the run waits
//                until DIR/go exists (a minute at most).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kHoldMilliseconds = 60'000;

// What /proc/self/fd/N leads to, or "".
std::string pathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return "";
  return std::string(path, static_cast<std::size_t>(length));
}

std::string lastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isTemporaryName(const char* path) {
  return path != nullptr && lastComponent(path).starts_with(".zobrix-");
}

// A regular file with no name: /proc/self/fd shows it as "#inode (deleted)"
// in its folder (a memfd's is "memfd:...").
bool isUnnamedFile(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 0) return false;
  return lastComponent(pathOf(fd)).starts_with("#");
}

bool isTheProgramsTemporaryFile(int fd) {
  return fd >= 0 && (isTemporaryName(pathOf(fd).c_str()) || isUnnamedFile(fd));
}

// The descriptor a "/proc/self/fd/N" path names, or -1.
int procDescriptor(const char* path) {
  constexpr const char kPrefix[] = "/proc/self/fd/";
  if (path == nullptr || std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return -1;
  return std::atoi(path + sizeof kPrefix - 1);
}

bool fileExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

int hold(const char* folder) {
  const std::string held = std::string(folder) + "/held-" + std::to_string(getpid());
  const int fd = open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  close(fd);
  const std::string go = std::string(folder) + "/go";
  for (int waited = 0; waited < kHoldMilliseconds && !fileExists(go); ++waited) usleep(1000);
  return 0;
}

// -1 where the action failed.
int act(int fd, const char* action) {
  if (std::strcmp(action, "overwrite") == 0 && fd >= 0) {
    unsigned char junk[512];
    std::memset(junk, 0x55, sizeof junk);
    return pwrite(fd, junk, sizeof junk, 1024) == static_cast<ssize_t>(sizeof junk) ? 0 : -1;
  }
  if (std::strncmp(action, "signal ", 7) == 0) return kill(getpid(), std::atoi(action + 7));
  if (std::strncmp(action, "run ", 4) == 0) {
    // The command, and what it runs, must not act in turn.
    const std::string command = action + 4;
    for (const char* name : {"ZOBRIX_BEFORE_FSYNC", "ZOBRIX_BEFORE_RENAME", "ZOBRIX_AFTER_FIRST_READ", "ZOBRIX_NO_TMPFILE"})
      unsetenv(name);
    return std::system(command.c_str()) == 0 ? 0 : -1;
  }
  if (std::strncmp(action, "hold ", 5) == 0) return hold(action + 5);
  return -1;
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The action before the first rename or link of the temporary file.
int beforeRename(bool temporary) {
  static bool done = false;
  const char* action = std::getenv("ZOBRIX_BEFORE_RENAME");
  if (!temporary || done || action == nullptr) return 0;
  done = true;
  return act(-1, action);
}

}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = next<Fsync>("fsync");
  const char* action = std::getenv("ZOBRIX_BEFORE_FSYNC");
  if (action != nullptr && isTheProgramsTemporaryFile(fd) && act(fd, action) != 0) return -1;
  return real(fd);
}

extern "C" int renameat(int from, const char* oldPath, int to, const char* newPath) {
  using Renameat = int (*)(int, const char*, int, const char*);
  static const Renameat real = next<Renameat>("renameat");
  if (beforeRename(isTemporaryName(oldPath)) != 0) return -1;
  return real(from, oldPath, to, newPath);
}

extern "C" int renameat2(int from, const char* oldPath, int to, const char* newPath, unsigned int flags) {
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
  static const Renameat2 real = next<Renameat2>("renameat2");
  if (beforeRename(isTemporaryName(oldPath)) != 0) return -1;
  return real(from, oldPath, to, newPath, flags);
}

extern "C" int linkat(int from, const char* oldPath, int to, const char* newPath, int flags) {
  using Linkat = int (*)(int, const char*, int, const char*, int);
  static const Linkat real = next<Linkat>("linkat");
  if (beforeRename(isTemporaryName(oldPath) || isUnnamedFile(procDescriptor(oldPath))) != 0) return -1;
  return real(from, oldPath, to, newPath, flags);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = next<Read>("read");
  static bool done = false;
  const ssize_t got = real(fd, buffer, count);
  const char* action = std::getenv("ZOBRIX_AFTER_FIRST_READ");
  const char* name = std::getenv("ZOBRIX_AFTER_FIRST_READ_OF");
  if (got > 0 && !done && action != nullptr && name != nullptr && lastComponent(pathOf(fd)) == name) {
    done = true;
    const int error = errno;
    act(fd, action);
    errno = error;
  }
  return got;
}

namespace {

int openatWith(int (*real)(int, const char*, int, ...), int folder, const char* path, int flags, va_list modes) {
  const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(modes, mode_t) : 0;
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("ZOBRIX_NO_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(folder, path, flags, mode);
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
  using Openat = int (*)(int, const char*, int, ...);
  static const Openat real = next<Openat>("openat");
  va_list modes;
  va_start(modes, flags);
  const int fd = openatWith(real, folder, path, flags, modes);
  va_end(modes);
  return fd;
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  using Openat = int (*)(int, const char*, int, ...);
  static const Openat real = next<Openat>("openat64");
  va_list modes;
  va_start(modes, flags);
  const int fd = openatWith(real, folder, path, flags, modes);
  va_end(modes);
  return fd;
}
