// The file half of the DOS services on POSIX. Drives are directories: A: is
// the current directory unless ZOBRIX_DRIVE_A names another, B: to P: exist
// where ZOBRIX_DRIVE_B ... ZOBRIX_DRIVE_P name one.
#pragma once

#include <sys/types.h>

#include <array>
#include <string>

#include "platform/break_notice.h"
#include "platform/console_services.h"
#include "platform/file_identity.h"
#include "platform/file_services.h"
#include "platform/terminal.h"

namespace zobrix {

// Drive letters A to P and their directories ("" where a drive does not exist).
using DriveMap = std::array<std::string, 16>;
DriveMap drivesFromEnvironment();

class PosixFiles final : public FileServices {
 public:
  // The console is shown before every service that can take time or block.
  PosixFiles(DriveMap drives, BreakNotice& breaks, ConsoleServices& console);

  bool searchFirst(Fcb& fcb) override;
  OpenResult open(Fcb& fcb) override;
  BlockRead randomBlockRead(Fcb& fcb, std::uint8_t* transfer, std::uint16_t records) override;
  std::optional<Handle> create(std::uint8_t drive, std::string_view name) override;
  WriteOutcome write(Handle handle, const std::uint8_t* data, std::size_t count) override;
  void close(Handle handle) override;

 private:
  void noticeBreak() { breaks_.notice(terminal::breakSignal); }
  // A service that can take time: the console first, then the break.
  void startSlowService() {
    console_.flushOutput();
    noticeBreak();
  }
  const std::string& driveDirectory(std::uint8_t drive) const;

  DriveMap drives_;
  BreakNotice& breaks_;
  ConsoleServices& console_;
  FileIdentity library_;  // the open library, which no create may replace
};

}  // namespace zobrix
