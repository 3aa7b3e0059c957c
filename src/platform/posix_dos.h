// The DOS services on POSIX: the console half and the file half, sharing
// the break handler, and the program segment prefix built from the
// arguments. Constructing it takes the terminal; every way out gives it back.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/posix_console.h"
#include "platform/posix_files.h"

namespace zobrix {

class PosixDos final : public DosServices {
 public:
  PosixDos(const std::vector<std::string>& arguments, DriveMap drives, ConsoleTranslation translation);
  ~PosixDos() override;

  const ProgramSegmentPrefix& programSegmentPrefix() override { return psp_; }
  std::uint16_t interruptVectorE0Offset() override { return 0; }  // no vector table here
  ConsoleServices& consoleServices() override { return console_; }
  FileServices& fileServices() override { return files_; }

 protected:
  [[noreturn]] void terminateProgram(int status) override;

 private:
  // The end of the run: no break acts any more, the console is written
  // out and the terminal given back. Safe to call more than once.
  void finish();

  ProgramSegmentPrefix psp_;
  PosixConsole console_;
  PosixFiles files_;
};

}  // namespace zobrix
