// A file as the system knows it, whatever name or link reaches it: what
// keeps both front ends from writing over the library they are reading.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace zobrix {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;  // false until a file is taken: then nothing is that file

  static FileIdentity of(const struct stat& status) { return {status.st_dev, status.st_ino, true}; }
  bool is(const struct stat& status) const { return known && status.st_dev == device && status.st_ino == inode; }
};

}  // namespace zobrix
