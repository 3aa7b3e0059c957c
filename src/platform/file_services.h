// The file half of the DOS services: the FCB search, open and random block
// read of the library, and the handle create, write and close of the
// output files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/records.h"

namespace zobrix {

// A file control block: what the program relies on of the DOS structure,
// plus the host's additions that let a Linux path or long name through.
struct Fcb {
  std::uint8_t drive = 0;  // 0 = current drive, 1 = A, 2 = B, ...
  std::array<std::uint8_t, 8> name{};
  std::array<std::uint8_t, 3> extension{};
  std::uint32_t randomRecord = 0;  // the record at which the next block read starts

  // Host additions, filled while the command line is parsed or by the search.
  std::string directory;  // directory named by a path argument ("" = the drive's)
  std::string givenName;  // the argument's last component as given, case kept, drive removed
  std::string hostName;   // the found file's name as it is on disk
  int handle = -1;        // the open file, set by open()
};

// What open reports. DOS gives no result here; the host says why a found
// file could not be opened, in its own error number.
struct OpenResult {
  int hostError = 0;  // 0 when the file opened
  bool opened() const { return hostError == 0; }
};

// Statuses of the random block read, as DOS gives them.
enum BlockReadStatus : std::uint8_t {
  kReadComplete = 0x00,
  kReadEndOfFile = 0x01,
  kReadNoRoom = 0x02,
  kReadPartialRecord = 0x03,
};

struct BlockRead {
  std::uint8_t status = kReadComplete;
  std::uint16_t records = 0;  // records delivered, the last possibly zero-padded
  std::size_t bytes = 0;      // bytes the file really held of them
};

// What a write did: all of it, failed outright (the carry), or wrote fewer
// bytes than asked, which is how a full disk shows.
enum class WriteOutcome : std::uint8_t { kComplete, kFailed, kShort };

using Handle = int;

class FileServices {
 public:
  virtual ~FileServices() = default;

  virtual bool searchFirst(Fcb& fcb) = 0;  // 11h: whether a file was found
  virtual OpenResult open(Fcb& fcb) = 0;   // 0Fh
  virtual BlockRead randomBlockRead(Fcb& fcb, std::uint8_t* transfer,
                                    std::uint16_t records) = 0;  // 27h
  // 3Ch, on a drive (0 = the current one) given apart from the name, so
  // that no name can choose the drive by starting with one. Nothing when
  // the file cannot be made.
  virtual std::optional<Handle> create(std::uint8_t drive, std::string_view name) = 0;
  virtual WriteOutcome write(Handle handle, const std::uint8_t* data,
                             std::size_t count) = 0;  // 40h
  virtual void close(Handle handle) = 0;              // 3Eh
};

}  // namespace zobrix
