// OutputName: the drive prefix chosen at the destination prompt, followed
// by the name the next output file is created under.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zobrix {

struct OutputName {
  // Room for any stored name a host could accept; a longer one is refused.
  static constexpr std::size_t kCapacity = 4096;

  std::array<char, 2> prefix{' ', ' '};  // "  " = the current drive, else "B:" ...
  std::array<std::uint8_t, kCapacity> name{};
  std::size_t length = 0;   // bytes of the name before its zero byte
  bool tooLong = false;     // a stored name that did not fit
  bool storedName = false;  // taken from a squeezed member, not the directory

  void startStoredName() {
    length = 0;
    tooLong = false;
    storedName = true;
  }
  // Adds a stored name's byte; the zero byte ends the name.
  void appendStored(std::uint8_t byte) {
    if (byte == 0) return;
    if (length < kCapacity) name[length++] = byte;
    else tooLong = true;
  }
  std::string_view text() const { return {reinterpret_cast<const char*>(name.data()), length}; }
};

}  // namespace zobrix
