#include "cli/library_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/byte_output.h"
#include "cli/careful_files.h"
#include "cli/archive/extent_reader.h"
#include "cli/archive/file_names.h"
#include "platform/interrupt_cleanup.h"
#include "cli/archive/member_reading.h"
#include "cli/report/member_report.h"

namespace zobrix::cli {

namespace {

constexpr mode_t kNewLibraryMode = 0666;  // less the umask, for a library made anew
constexpr mode_t kPrivateMode = 0600;     // a replacement's, until it takes the old library's mode

std::string withError(const std::string& text, int error) { return text + ": " + std::strerror(error); }

// Compares what a reading gives with what it must give: `bytes`, then
// `fill` up to `length` bytes in all.
class MatchingWriter final : public PieceWriter {
 public:
  MatchingWriter(std::span<const std::uint8_t> bytes, std::uint64_t length, std::uint8_t fill)
      : bytes_(bytes), length_(length), fill_(fill) {}

  void write(const std::uint8_t* data, std::size_t count) override {
    for (std::size_t i = 0; i < count && same_; ++i, ++at_)
      same_ = at_ < length_ && data[i] == (at_ < bytes_.size() ? bytes_[at_] : fill_);
  }
  bool matched() const { return same_ && at_ == length_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t length_;
  std::uint8_t fill_;
  std::uint64_t at_ = 0;  // bytes compared so far
  bool same_ = true;      // no byte has differed yet
};

// Whether the reader finds the member as it was meant: a copy with its old
// records (whatever its CRC says of them), a stored file padded to its
// records under a good CRC, a packed file decoding, under its name and a
// good CRC, to the file's own bytes. A stored file is never decoded, since
// a file may look like a damaged squeezed one and still be what was given.
bool memberReadsBack(MemberReading& reading, const MemberView& view, const ExpectedMember& expected,
                     std::string& why) {
  const std::string shown = shownName(view.member.name, view.member.slot);
  switch (expected.kind) {
    case ExpectedMember::Kind::copied: {
      MatchingWriter same(expected.bytes, expected.bytes.size(), 0);
      MemberCheck check = reading.check(view, Reading::asStored, &same);
      if (check.data == codec::Ending::ok && same.matched()) return true;
      why = shown + " does not hold its old records";
      return false;
    }
    case ExpectedMember::Kind::stored: {
      MatchingWriter same(expected.bytes, recordsHolding(expected.bytes.size()) * kRecordSize, kImagePadding);
      MemberCheck check = reading.check(view, Reading::asStored, &same);
      if (isGood(check.result) && check.crc != CrcVerdict::bad && same.matched()) return true;
      why = shown + " does not hold the file's bytes under a good CRC";
      return false;
    }
    case ExpectedMember::Kind::packed: {
      if (view.header.name != expected.name) {
        why = shown + " does not name " + shownText(expected.name);
        return false;
      }
      MatchingWriter same(expected.bytes, expected.bytes.size(), 0);
      MemberCheck check = reading.check(view, Reading::decoded, &same);
      if (!isGood(check.result)) {
        why = shown + " does not test good: " + check.detail;
        return false;
      }
      if (check.crc == CrcVerdict::bad || !same.matched()) {
        why = shown + " does not decode to the file's bytes";
        return false;
      }
      return true;
    }
  }
  return false;
}

// Whether the file just written reads back as the library meant: the same
// bytes, recognised as a library with a good directory CRC, and each member
// as memberReadsBack expects it.
bool readsBack(const std::string& path, const LibraryImage& image, std::span<const ExpectedMember> members,
               std::string& why) {
  OpenedArchive opened = openArchive(path);
  if (opened.status != OpenStatus::ok || opened.archive->format() != ArchiveFormat::lbr) {
    why = "it is not read as a library";
    return false;
  }
  const Archive& archive = *opened.archive;
  const ArchiveFile& file = archive.file();
  std::vector<std::uint8_t> written(static_cast<std::size_t>(file.size));
  if (file.size != image.bytes.size() || !readExactly(file.fd(), written.data(), written.size(), 0) ||
      written != image.bytes) {
    why = "its bytes are not those written";
    return false;
  }
  if (directoryVerdict(archive) != CrcVerdict::ok || archive.memberCount() != members.size()) {
    why = "its directory does not read back as written";
    return false;
  }
  MemberReading reading(archive);
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!memberReadsBack(reading, reading.view(archive.member(i)), members[i], why)) return false;
  }
  return true;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes, int& error) {
  const std::uint8_t* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t put = write(fd, next, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? errno : EIO;
      return false;
    }
    next += put;
    left -= static_cast<std::size_t>(put);
  }
  return true;
}

// The old library's owner and group where the system lets us give them
// (only the group, or neither, for a user who is not root), then its mode:
// in that order, since a change of owner clears the set-user-ID and
// set-group-ID bits that the mode may hold.
void keepOwnerAndMode(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] int groupOnly = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  fchmod(fd, old.st_mode & 07777);
}

}  // namespace

bool locateLibrary(const std::string& path, LibraryPlace& place, std::string& failure) {
  std::string resolved = path;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) {
      failure = withError(path + ": a symbolic link to nothing that can be updated", errno);
      return false;
    }
    resolved = real;
  }
  const std::size_t slash = resolved.rfind('/');
  place.folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : resolved.substr(0, slash));
  place.name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    failure = path + ": names a folder, not a library";
    return false;
  }
  place.folderFd = FileHandle(open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (place.folderFd.get() < 0) {
    failure = withError(path, errno);
    return false;
  }
  const int folder = place.folderFd.get();
  if (fstatat(folder, place.name.c_str(), &place.status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    failure = withError(path, errno);
    return false;
  }
  if (!S_ISREG(place.status.st_mode)) {
    failure = path + ": not a regular file";
    return false;
  }
  // Renaming over a file needs no leave of the file itself: a library its
  // mode keeps from being written is not changed behind that mode.
  if (faccessat(folder, place.name.c_str(), W_OK, AT_EACCESS) != 0) {
    failure = withError(path, errno) + " (its mode does not let it be changed)";
    return false;
  }
  place.exists = true;
  return true;
}

bool installLibrary(const LibraryPlace& place, const LibraryImage& image, std::span<const ExpectedMember> members,
                    std::string& failure) {
  InterruptCleanup cleanup;
  std::mt19937 random(std::random_device{}());
  const int folder = place.folderFd.get();
  TemporaryFile temporary = createTemporary(folder, place.exists ? kPrivateMode : kNewLibraryMode, random);
  if (temporary.fd < 0) {
    failure = withError("cannot make the new library beside it", errno);
    return false;
  }
  FileHandle file(temporary.fd);
  auto abandon = [&](const std::string& why) {
    file = FileHandle();
    removeTemporary(folder, temporary.name);
    failure = why;
    return false;
  };
  int error = 0;
  if (!writeAll(file.get(), image.bytes, error)) return abandon(withError("the new library cannot be written", error));
  if (place.exists) keepOwnerAndMode(file.get(), place.status);
  if (fsync(file.get()) != 0) return abandon(withError("the new library cannot be written", errno));
  std::string why;
  if (!readsBack(place.folder + "/" + temporary.name, image, members, why))
    return abandon("the new library did not read back as written (" + why + ")");
  if (close(file.release()) != 0) return abandon(withError("the new library cannot be written", errno));
  if (!placeTemporary(folder, temporary.name, place.name, place.exists)) {
    return abandon(withError("the new library cannot take its place", errno));
  }
  fsync(folder);
  return true;
}

}  // namespace zobrix::cli
