// The DOS services the program relies on: a console half and a file half,
// the break handler both halves run, and what the system hands the program
// at start. Everything the program does outside its own memory goes
// through here, so that tests can put a fake system in place of the real one.
#pragma once

#include <array>
#include <cstdint>
#include <exception>

#include "platform/break_notice.h"
#include "platform/console_services.h"
#include "platform/file_services.h"

namespace zobrix {

// What the system hands the program at start: the first argument parsed
// into an FCB, and the command tail (length byte, text, CR).
struct ProgramSegmentPrefix {
  Fcb firstArgument;
  std::array<std::uint8_t, 128> commandTail{};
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

  virtual ConsoleServices& consoleServices() = 0;
  virtual FileServices& fileServices() = 0;

  // 4Ch. Implementations end by throwing ProgramExit.
  [[noreturn]] void terminate(int status) {
    terminateProgram(status);
    std::terminate();
  }

  // 25h for interrupt 23h.
  void setBreakHandler(BreakHandler* handler) { breaks_.setHandler(handler); }
  // 33h: extended break checking. A break is noticed at every service in
  // any case, so turning it on changes nothing here.
  void setBreakChecking(bool) {}

 protected:
  virtual void terminateProgram(int status) = 0;
  BreakNotice& breaks() { return breaks_; }

 private:
  BreakNotice breaks_;
};

}  // namespace zobrix
