// The console half of the DOS services: characters out, keys in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zobrix {

class ConsoleServices {
 public:
  virtual ~ConsoleServices() = default;

  virtual void characterOutput(std::uint8_t character) = 0;  // 02h
  // 02h for a byte of a name on the member line. A console that shows
  // control bytes in caret notation shows every one of a name so (^G, ^M),
  // so that a name cannot ring, or write its line over; elsewhere the bytes
  // go out as they are, as member text does.
  virtual void nameOutput(std::uint8_t character) { characterOutput(character); }
  // 02h for each of the bytes in turn; a system may do it in one go.
  virtual void characterOutputRun(const std::uint8_t* characters, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) characterOutput(characters[i]);
  }
  // 40h on the standard output handle: the bytes as they are, in one call.
  virtual void blockOutput(const std::uint8_t* data, std::size_t count) = 0;
  virtual std::uint8_t directInput() = 0;  // 07h
  virtual void flushKeyboard() = 0;        // 0Ch
  // A console that gathers characters: shows what it holds, before a
  // service that can take time or block; and drops it instead, when a
  // break ends the operation. One that shows every byte at once has none.
  virtual void flushOutput() {}
  virtual void discardOutput() {}
};

}  // namespace zobrix
