// The console primitives: every character the program shows goes through
// putChar (bit 7 cleared), every key it reads through readKey.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ascii.h"
#include "platform/dos_services.h"

namespace zobrix {

class Console {
 public:
  explicit Console(DosServices& dos) : services_(dos.consoleServices()) {}

  void putChar(std::uint8_t character) { services_.characterOutput(ascii::sevenBit(character)); }
  // putChar of a byte of a name on the member line, which a terminal shows
  // in caret notation when it is a control byte.
  void putNameChar(std::uint8_t character) { services_.nameOutput(ascii::sevenBit(character)); }
  // putChar of each byte in turn.
  void putRun(const std::uint8_t* characters, std::size_t count);
  void newLine();
  void putText(const char* text);
  // The number in decimal, right-aligned in exactly five columns.
  void putCount(std::uint16_t number);
  // The next key, bit 7 cleared, a to z folded to A to Z.
  std::uint8_t readKey();
  // readKey, echoing keys from 0x20 up.
  std::uint8_t readKeyEcho();

 private:
  ConsoleServices& services_;
};

// Given the write position just after an eight-byte name field has been
// copied, moves it back over the field's trailing blanks (at most eight).
std::uint8_t* trimTrailingSpaces(std::uint8_t* position);

}  // namespace zobrix
