// The console half of the DOS services on POSIX: standard output through
// the console buffer, keys from standard input. The break key is Ctrl-C.
// On a terminal an escape sequence is one key (see key_reader.h); other
// input is read byte for byte.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/break_notice.h"
#include "platform/buffered_console.h"
#include "platform/key_reader.h"

namespace zobrix {

// How console bytes reach a terminal; decided once at start.
struct ConsoleTranslation {
  bool caretControls = false;  // show ESC, SO and SI as ^[, ^N, ^O, and every control byte of a name
  bool utf8 = false;           // spell code page 437 bytes in UTF-8
};

class PosixConsole final : public BufferedConsole, private ConsoleDevice, private KeyboardSource {
 public:
  PosixConsole(BreakNotice& breaks, ConsoleTranslation translation);

  void nameOutput(std::uint8_t character) override;
  std::uint8_t directInput() override;
  void flushKeyboard() override;
  // On a terminal, what it holds but has not shown is dropped as well.
  void discardOutput() override;

  // The program's end: what the buffer holds written out, and on a
  // terminal a line end when the cursor is not at the start of a line, so
  // that the shell's prompt begins on a line of its own.
  void finish();

 private:
  void writeOut(const std::uint8_t* data, std::size_t count) override;
  void writeTranslated(const std::uint8_t* data, std::size_t count);
  void writeAll(const std::uint8_t* data, std::size_t count);
  KeyboardByte awaitByte(std::optional<std::chrono::milliseconds> within) override;

  ConsoleTranslation translation_;
  bool terminal_;  // standard output is a terminal
  KeyReader keys_{*this};  // standard input's keys, when it is a terminal
};

}  // namespace zobrix
