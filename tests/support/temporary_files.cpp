/*
 * Looks for a named file by listing the folder, and for an unnamed one by reading where the
 * process's open descriptors point.
 */
#include "support/temporary_files.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace zobrix::testing {

std::string temporaryFileIn(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".zobrix-")) return name;
  }
  return "";
}

// An unnamed file shows in /proc/PID/fd as "FOLDER/#INODE (deleted)".
bool holdsTemporaryFile(pid_t pid, const std::string& folder) {
  if (!temporaryFileIn(folder).empty()) return true;
  std::error_code error;
  // The links under /proc hold resolved paths, so a folder named through a symbolic link would
  // match none of them unless resolved first.
  const std::filesystem::path real = std::filesystem::canonical(folder, error);
  if (error) return false;
  const std::string unnamed = (real / "#").string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    // A descriptor can close between listing and reading; that entry is then passed over.
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (!unreadable && target.starts_with(unnamed) && target.ends_with(" (deleted)")) return true;
  }
  return false;
}

}  // namespace zobrix::testing
