// Loaded into the program (LD_PRELOAD) by the tests of -u failing while its
// new library exists: just before the program's own temporary file is
// flushed to the disk, that is after it is written and before it is read
// back, it does what ZOBRIX_BEFORE_FSYNC says:
//   overwrite    512 bytes of the file are overwritten, as another process
//                writing into it would do;
//   signal N     the program is sent signal N.
// Acting from here rather than racing the program from outside makes these
// tests certain on a loaded machine.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isTheProgramsTemporaryFile(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  return std::strncmp(slash == nullptr ? path : slash + 1, ".zobrix-", 8) == 0;
}

// -1 where the action failed.
int act(int fd, const char* action) {
  if (std::strcmp(action, "overwrite") == 0) {
    unsigned char junk[512];
    std::memset(junk, 0x55, sizeof junk);
    return pwrite(fd, junk, sizeof junk, 1024) == static_cast<ssize_t>(sizeof junk) ? 0 : -1;
  }
  if (std::strncmp(action, "signal ", 7) == 0) return kill(getpid(), std::atoi(action + 7));
  return -1;
}

}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  const char* action = std::getenv("ZOBRIX_BEFORE_FSYNC");
  if (action != nullptr && isTheProgramsTemporaryFile(fd) && act(fd, action) != 0) return -1;
  return real(fd);
}
