// The DOS services the program relies on, behind one narrow interface.
// Everything the program does outside its own memory goes through here, so
// that tests can put a fake system in place of the real one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace zobrix {

constexpr std::size_t kRecordSize = 128;

// A file control block: what the program relies on of the DOS structure,
// plus the host's additions that let a Linux path or long name through.
struct Fcb {
  std::uint8_t drive = 0;  // 0 = current drive, 1 = A, 2 = B, ...
  std::array<std::uint8_t, 8> name{};
  std::array<std::uint8_t, 3> extension{};
  std::uint32_t randomRecord = 0;  // the record at which the next block read starts

  // Host additions, filled while the command line is parsed or by the search.
  std::string directory;  // directory named by a path argument ("" = the drive's)
  std::string longName;   // the argument's last component when it does not fit 8.3
  std::string hostName;   // the found file's name as it is on disk
  int handle = -1;        // the open file, set by open()
};

// What the system hands the program at start: the first argument parsed
// into an FCB, and the command tail (length byte, text, CR).
struct ProgramSegmentPrefix {
  Fcb firstArgument;
  std::array<std::uint8_t, 128> commandTail{};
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

struct WriteResult {
  bool failed = false;      // the carry: the write failed outright
  std::size_t written = 0;  // fewer than asked: the disk is full
};

using Handle = int;
constexpr Handle kStandardOutput = 1;

// The routine that runs when a break is noticed during a service.
class BreakHandler {
 public:
  virtual void onBreak() = 0;

 protected:
  ~BreakHandler() = default;
};

// Thrown by terminate() so that every way out unwinds through the same
// place, which restores the terminal and returns the status.
struct ProgramExit {
  int status;
};

class DosServices {
 public:
  virtual ~DosServices() = default;

  virtual const ProgramSegmentPrefix& programSegmentPrefix() = 0;
  // Offset half of interrupt vector E0h: non-zero under Concurrent PC DOS.
  virtual std::uint16_t interruptVectorE0Offset() = 0;

  virtual void characterOutput(std::uint8_t character) = 0;  // 02h
  // 02h for each of the bytes in turn; a system may do it in one go.
  virtual void characterOutputRun(const std::uint8_t* characters, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) characterOutput(characters[i]);
  }
  virtual std::uint8_t directInput() = 0;                    // 07h
  virtual void flushKeyboard() = 0;                          // 0Ch
  virtual bool searchFirst(Fcb& fcb) = 0;                    // 11h
  virtual int open(Fcb& fcb) = 0;  // 0Fh; 0, or the host's error number
  virtual BlockRead randomBlockRead(Fcb& fcb, std::uint8_t* transfer,
                                    std::uint16_t records) = 0;  // 27h
  // 3Ch, on a drive (0 = the current one) given apart from the name, so
  // that no name can choose the drive by starting with one.
  virtual std::optional<Handle> create(std::uint8_t drive, std::string_view name) = 0;
  virtual WriteResult write(Handle handle, const std::uint8_t* data,
                            std::size_t count) = 0;  // 40h
  virtual void close(Handle handle) = 0;             // 3Eh
  // 4Ch. Implementations end by throwing ProgramExit.
  [[noreturn]] void terminate(int status) {
    terminateProgram(status);
    std::terminate();
  }

  // 25h for interrupt 23h. Installing a handler notices no break itself.
  void setBreakHandler(BreakHandler* handler) { breakHandler_ = handler; }
  // 33h: extended break checking. Here a break is noticed at every service
  // in any case; the setting is kept only so that it can be inspected.
  void setBreakChecking(bool on) { breakChecking_ = on; }
  bool breakChecking() const { return breakChecking_; }

 protected:
  virtual void terminateProgram(int status) = 0;

  // Runs the installed handler for a break that a service has noticed.
  void runBreakHandler() {
    if (breakHandler_ != nullptr) breakHandler_->onBreak();
  }

 private:
  BreakHandler* breakHandler_ = nullptr;
  bool breakChecking_ = false;
};

}  // namespace zobrix
