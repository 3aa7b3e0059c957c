// The console half of the DOS services on POSIX: standard output through
// the console buffer, keys from standard input. The break key is Ctrl-C.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/break_notice.h"
#include "platform/console_buffer.h"
#include "platform/console_services.h"
#include "platform/terminal.h"

namespace zobrix {

// How console bytes reach a terminal; decided once at start.
struct ConsoleTranslation {
  bool caretControls = false;  // show ESC, SO and SI as ^[, ^N, ^O
  bool utf8 = false;           // spell code page 437 bytes in UTF-8
};

class PosixConsole final : public ConsoleServices, private ConsoleDevice {
 public:
  PosixConsole(BreakNotice& breaks, ConsoleTranslation translation);

  void characterOutput(std::uint8_t character) override {
    noticeBreak();
    buffer_.put(character);
  }
  void characterOutputRun(const std::uint8_t* characters, std::size_t count) override {
    noticeBreak();
    buffer_.append(characters, count);
  }
  void blockOutput(const std::uint8_t* data, std::size_t count) override {
    noticeBreak();
    buffer_.append(data, count);
  }
  std::uint8_t directInput() override;
  void flushKeyboard() override;
  void flushOutput() override { buffer_.flush(); }
  void discardOutput() override;

  // The program's end: what the buffer holds written out, and on a
  // terminal a line end when the cursor is not at the start of a line, so
  // that the shell's prompt begins on a line of its own.
  void finish();

 private:
  void noticeBreak() { breaks_.notice(terminal::breakSignal); }
  void writeOut(const std::uint8_t* data, std::size_t count) override;
  void writeTranslated(const std::uint8_t* data, std::size_t count);
  void writeAll(const std::uint8_t* data, std::size_t count);

  BreakNotice& breaks_;
  ConsoleTranslation translation_;
  bool terminal_;  // standard output is a terminal
  ConsoleBuffer buffer_{*this};
};

}  // namespace zobrix
