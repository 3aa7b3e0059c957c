// A fake system for the driver's tests: scripted keys, captured console
// bytes, drives held in memory, a break injected at the n-th service,
// failures injected into reads and writes, and a log of what was asked.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "platform/dos_services.h"
#include "support/bytes.h"

namespace zobrix::testing {

class FakeDos final : public DosServices, public ConsoleServices, public FileServices {
 public:
  // A program started with these arguments ("A:FOO", "B:", ...); none
  // gives the usage text.
  explicit FakeDos(const std::vector<std::string>& arguments = {"TEST"});

  // Drive A exists from the start; others exist once a file or addDrive
  // puts them there.
  void addDrive(char letter) { drive(letter).exists = true; }
  void putFile(char letter, const std::string& name, Bytes bytes);
  const Bytes* file(char letter, const std::string& name) const;
  std::vector<std::string> fileNames(char letter) const;

  std::deque<std::uint8_t> keys;  // when they run out, input has ended
  Bytes console;                  // every byte shown, in order
  std::vector<std::string> log;   // reads, creates, writes, closes, flushes
  std::uint16_t vectorE0 = 0;

  // The n-th service (counting from 1) notices a break.
  std::optional<long> breakAtService;
  long services = 0;
  // The n-th random block read (from 1) fails with status 02h.
  std::optional<int> failReadNumber;
  // The n-th write to a file (from 1) fails, or writes only `shortWrite` bytes.
  std::optional<int> failWriteNumber;
  std::optional<int> shortWriteNumber;
  std::size_t shortWrite = 0;
  // Bytes the drives still take, all files together: a write beyond them
  // writes what fits and is short, as a disk that is full (ENOSPC) is.
  std::optional<std::size_t> diskSpace;
  int flushes = 0;
  // The library's open fails with this host error number.
  int openError = 0;
  // What the program is started with (-D and the like).
  WalkOptions walkOptions;

  // Runs the program to its end; the exit status.
  int run(MenuBlock menu = MenuBlock());
  // Puts the library on drive A as TEST.LBR (the name the default
  // argument looks for), types the keys and runs the program to its end.
  int runLibrary(const Bytes& library, std::string_view keys, MenuBlock menu = MenuBlock());
  std::string consoleText() const { return std::string(console.begin(), console.end()); }

  const ProgramSegmentPrefix& programSegmentPrefix() override { return psp_; }
  std::uint16_t interruptVectorE0Offset() override { return vectorE0; }
  ConsoleServices& consoleServices() override { return *this; }
  FileServices& fileServices() override { return *this; }

  void characterOutput(std::uint8_t character) override;
  void blockOutput(const std::uint8_t* data, std::size_t count) override;
  std::uint8_t directInput() override;
  void flushKeyboard() override;
  bool searchFirst(Fcb& fcb) override;
  OpenResult open(Fcb& fcb) override;
  BlockRead randomBlockRead(Fcb& fcb, std::uint8_t* transfer, std::uint16_t records) override;
  std::optional<Handle> create(std::uint8_t drive, std::string_view name) override;
  WriteOutcome write(Handle handle, const std::uint8_t* data, std::size_t count) override;
  void close(Handle handle) override;

 protected:
  void terminateProgram(int status) override;

 private:
  struct Drive {
    bool exists = false;
    std::map<std::string, Bytes> files;
  };
  struct OpenFile {
    char letter;
    std::string name;
  };

  Drive& drive(char letter) { return drives_[static_cast<std::size_t>(letter - 'A')]; }
  const Drive& drive(char letter) const { return drives_[static_cast<std::size_t>(letter - 'A')]; }
  // Counts the service and runs the break handler when the break falls here.
  void service();
  bool takeBreak();

  ProgramSegmentPrefix psp_;
  std::array<Drive, 16> drives_;
  std::map<Handle, OpenFile> open_;
  Handle nextHandle_ = 5;
  Handle library_ = -1;
  OpenFile libraryFile_{};
  int reads_ = 0;
  int writes_ = 0;
  bool breakPending_ = false;
};

}  // namespace zobrix::testing
