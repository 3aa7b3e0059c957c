#include "cli/library_writing/library_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "cli/archive/byte_output.h"
#include "cli/archive/file_names.h"
#include "cli/archive/lbr_archive.h"
#include "cli/archive/member_reading.h"
#include "cli/report/member_report.h"
#include "platform/careful_files.h"
#include "platform/interrupt_cleanup.h"
#include "platform/io.h"

namespace zobrix::cli {

namespace {

constexpr mode_t kNewLibraryMode = 0666;  // less the umask, for a library made anew
constexpr mode_t kPrivateMode = 0600;     // a replacement's, until it takes the old library's mode
constexpr std::size_t kReadBackPiece = 64 * 1024;  // the new file is compared with the image this much at a time

std::string withError(const std::string& text, int error) { return text + ": " + std::strerror(error); }

// Judges what a reading gives against a digest: the first `length` bytes
// must have it, and `fill` must follow up to `total` bytes in all.
class DigestWriter final : public PieceWriter {
 public:
  DigestWriter(const ExpectedMember& expected, std::uint64_t total, std::uint8_t fill)
      : expected_(expected), total_(total), fill_(fill) {}

  void write(const std::uint8_t* data, std::size_t count) override {
    const std::uint64_t hashed = std::min<std::uint64_t>(count, expected_.length - std::min(at_, expected_.length));
    digest_.update({data, static_cast<std::size_t>(hashed)});
    for (std::size_t i = static_cast<std::size_t>(hashed); i < count && filled_; ++i) filled_ = data[i] == fill_;
    at_ += count;
  }
  bool matched() { return filled_ && at_ == total_ && digest_.final() == expected_.digest; }

 private:
  const ExpectedMember& expected_;
  std::uint64_t total_;
  std::uint8_t fill_;
  Sha256 digest_;
  std::uint64_t at_ = 0;  // bytes given so far
  bool filled_ = true;    // every byte past the digest's has been `fill`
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
      DigestWriter same(expected, expected.length, 0);
      MemberCheck check = reading.check(view, Reading::asStored, &same);
      if (check.data == codec::Ending::ok && same.matched()) return true;
      why = shown + " does not hold its old records";
      return false;
    }
    case ExpectedMember::Kind::stored: {
      DigestWriter same(expected, recordsHolding(expected.length) * kRecordSize, kImagePadding);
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
      DigestWriter same(expected, expected.length, 0);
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

// Whether the file holds exactly the image's bytes, read a piece at a time.
bool holdsImage(const ByteSource& file, const LibraryImage& image) {
  if (file.size != image.bytes.size()) return false;
  std::vector<std::uint8_t> piece(std::min<std::size_t>(image.bytes.size(), kReadBackPiece));
  for (std::size_t at = 0; at < image.bytes.size(); at += piece.size()) {
    const std::size_t count = std::min(piece.size(), image.bytes.size() - at);
    if (!file.readExactly(piece.data(), count, at) ||
        !std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count),
                    image.bytes.begin() + static_cast<std::ptrdiff_t>(at)))
      return false;
  }
  return true;
}

// Whether the file just written reads back as the library meant: the same
// bytes, recognised as a library with a good directory CRC, and each member
// as memberReadsBack expects it. `path` reaches the open file itself.
bool readsBack(const std::string& path, const LibraryImage& image, std::span<const ExpectedMember> members,
               std::string& why) {
  ByteSource source;
  std::string failure;
  std::unique_ptr<LbrLibrary> library;
  if (openByteSource(path, source, failure) && looksLikeLibrary(source))
    library = openLbrLibrary(std::move(source), failure);
  if (!library) {
    why = "it is not read as a library";
    return false;
  }
  const Archive& archive = *library;
  if (!holdsImage(archive.file(), image)) {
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

// Whether the library is still the file that was read: the same file (not
// another renamed into its place), of the same size and modification time;
// for a library made anew, still nothing at its name.
bool stillAsRead(const LibraryPlace& place) {
  struct stat now {};
  if (fstatat(place.folderFd.get(), place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return !place.exists;
  const struct stat& read = place.status;
  return place.exists && now.st_dev == read.st_dev && now.st_ino == read.st_ino && now.st_size == read.st_size &&
         now.st_mtim.tv_sec == read.st_mtim.tv_sec && now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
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

Located locateLibrary(const std::string& path, LibraryPlace& place, std::string& failure) {
  std::string resolved = path;
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr) {
      failure = withError(path + ": a symbolic link to nothing that can be updated", errno);
      return Located::refused;
    }
    resolved = real;
  }
  const std::size_t slash = resolved.rfind('/');
  place.folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : resolved.substr(0, slash));
  place.name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    failure = path + ": names a folder, not a library";
    return Located::refused;
  }
  place.folderFd = FileHandle(open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (place.folderFd.get() < 0) {
    failure = withError(path, errno);
    return Located::refused;
  }
  const int folder = place.folderFd.get();
  if (flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return Located::locked;
  if (fstatat(folder, place.name.c_str(), &place.status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Located::found;
    failure = withError(path, errno);
    return Located::refused;
  }
  if (!S_ISREG(place.status.st_mode)) {
    failure = path + ": not a regular file";
    return Located::refused;
  }
  // Renaming over a file needs no leave of the file itself: a library its
  // mode keeps from being written is not changed behind that mode.
  if (faccessat(folder, place.name.c_str(), W_OK, AT_EACCESS) != 0) {
    failure = withError(path, errno) + " (its mode does not let it be changed)";
    return Located::refused;
  }
  place.exists = true;
  return Located::found;
}

Installed installLibrary(const LibraryPlace& place, const LibraryImage& image, std::span<const ExpectedMember> members,
                         std::string& failure) {
  InterruptCleanup cleanup;
  std::mt19937 random(std::random_device{}());
  const int folder = place.folderFd.get();
  TemporaryFile temporary = createTemporary(folder, place.exists ? kPrivateMode : kNewLibraryMode, random);
  if (temporary.fd() < 0) {
    failure = withError("cannot make the new library beside it", errno);
    return Installed::failed;
  }
  auto abandon = [&](const std::string& why) {
    removeTemporary(folder, temporary);
    failure = why;
    return Installed::failed;
  };
  const io::Transfer written = io::writeAll(temporary.fd(), image.bytes.data(), image.bytes.size());
  if (written.error != 0) return abandon(withError("the new library cannot be written", written.error));
  if (place.exists) keepOwnerAndMode(temporary.fd(), place.status);
  if (fsync(temporary.fd()) != 0) return abandon(withError("the new library cannot be written", errno));
  std::string why;
  if (!readsBack(reopeningPath(temporary, place.folder), image, members, why))
    return abandon("the new library did not read back as written (" + why + ")");
  if (const int closing = closeNamed(temporary); closing != 0)
    return abandon(withError("the new library cannot be written", closing));
  // The lock keeps other runs of this program out; this finds any other
  // writer that came between the reading and now.
  if (!stillAsRead(place)) {
    removeTemporary(folder, temporary);
    return Installed::overtaken;
  }
  if (!placeTemporary(folder, temporary, place.name, place.exists, random)) {
    if (errno == EEXIST && !place.exists) {
      removeTemporary(folder, temporary);
      return Installed::overtaken;
    }
    return abandon(withError("the new library cannot take its place", errno));
  }
  fsync(folder);
  return Installed::done;
}

}  // namespace zobrix::cli
