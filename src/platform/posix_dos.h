// The DOS services on POSIX. Drives are directories: A: is the current
// directory unless ZOBRIX_DRIVE_A names another, B: to P: exist where
// ZOBRIX_DRIVE_B ... ZOBRIX_DRIVE_P name one. The break key is Ctrl-C.
#pragma once

#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/terminal.h"

namespace zobrix {

// Drive letters A to P and their directories ("" where a drive does not exist).
using DriveMap = std::array<std::string, 16>;
DriveMap drivesFromEnvironment();

// How console bytes reach a terminal; decided once at start.
struct ConsoleTranslation {
  bool caretControls = false;  // show ESC, SO and SI as ^[, ^N, ^O
  bool utf8 = false;           // spell code page 437 bytes in UTF-8
};

class PosixDos final : public DosServices {
 public:
  PosixDos(const std::vector<std::string>& arguments, DriveMap drives, ConsoleTranslation translation);
  ~PosixDos() override;

  const ProgramSegmentPrefix& programSegmentPrefix() override { return psp_; }
  std::uint16_t interruptVectorE0Offset() override { return 0; }  // no vector table here

  void characterOutput(std::uint8_t character) override {
    noticeBreak();
    if (consoleFill_ == console_.size()) flushConsole();
    console_[consoleFill_++] = character;
  }
  void characterOutputRun(const std::uint8_t* characters, std::size_t count) override {
    noticeBreak();
    appendToConsole(characters, count);
  }
  std::uint8_t directInput() override;
  void flushKeyboard() override;
  bool searchFirst(Fcb& fcb) override;
  int open(Fcb& fcb) override;
  BlockRead randomBlockRead(Fcb& fcb, std::uint8_t* transfer, std::uint16_t records) override;
  std::optional<Handle> create(std::uint8_t drive, std::string_view name) override;
  WriteResult write(Handle handle, const std::uint8_t* data, std::size_t count) override;
  void close(Handle handle) override;

  // Writes out what the console buffer holds.
  void flushConsole();

 protected:
  void terminateProgram(int status) override;

 private:
  // Every service first notices a break that SIGINT left pending.
  void noticeBreak() {
    if (terminal::breakSignal) actOnBreak();
  }
  void actOnBreak();
  const std::string& driveDirectory(std::uint8_t drive) const;
  void writeToTerminal(const std::uint8_t* data, std::size_t count);
  void appendToConsole(const std::uint8_t* data, std::size_t count);

  ProgramSegmentPrefix psp_;
  DriveMap drives_;
  ConsoleTranslation translation_;
  std::array<std::uint8_t, 64 * 1024> console_{};
  std::size_t consoleFill_ = 0;
  dev_t libraryDevice_ = 0;  // the open library, which no create may replace
  ino_t libraryInode_ = 0;
  bool libraryOpen_ = false;
};

}  // namespace zobrix
