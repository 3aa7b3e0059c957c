// OutputName: the drive prefix chosen at the destination prompt, followed
// by the name the next output file is created under.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/codec.h"
#include "console/console.h"
#include "lbr/directory_entry.h"
#include "platform/ascii.h"

namespace zobrix {

struct OutputName {
  // Far more than any host accepts for one name, and the most of a stored
  // name either front end keeps; a longer one is refused.
  static constexpr std::size_t kCapacity = codec::kNameBytesKept;

  std::array<char, 2> prefix{' ', ' '};  // "  " = the current drive, else "B:" ...
  std::array<std::uint8_t, kCapacity> name{};
  std::size_t length = 0;  // bytes stored of the name
  bool tooLong = false;    // a name that did not fit

  // The member's name from its directory entry: the name field without
  // its trailing blanks, a period, the extension field as it stands.
  void setFromEntry(const DirectoryEntry& entry) {
    std::uint8_t* at = std::copy(entry.name.begin(), entry.name.end(), name.data());
    at = trimTrailingSpaces(at);
    *at++ = '.';
    at = std::copy(entry.extension.begin(), entry.extension.end(), at);
    *at = 0;
    length = static_cast<std::size_t>(at - name.data());
    tooLong = false;
  }

  // A name stored in a squeezed member comes from the file, so it must not
  // steer the path: only its last component names the file, and every
  // "/", "\" or ":" starts that component afresh. A stored name longer
  // than kCapacity as a whole is refused, as the command line refuses it,
  // even when its last component would fit.
  void startStoredName() {
    length = 0;
    storedLength_ = 0;
    tooLong = false;
  }
  void appendStored(std::uint8_t byte) {
    if (++storedLength_ > kCapacity) tooLong = true;
    if (ascii::isPathSeparator(byte)) {
      length = 0;
    } else if (byte != 0) {
      if (length < kCapacity) name[length++] = byte;
      else tooLong = true;
    }
  }

  // The name up to its zero byte, as DOS would take it.
  std::string_view text() const {
    const std::uint8_t* end = std::find(name.data(), name.data() + length, 0);
    return {reinterpret_cast<const char*>(name.data()), static_cast<std::size_t>(end - name.data())};
  }
  // The drive the file goes to: 0 for the current drive, 1 for A, ...
  std::uint8_t drive() const { return prefix[0] == ' ' ? 0 : static_cast<std::uint8_t>(prefix[0] - 'A' + 1); }

 private:
  std::size_t storedLength_ = 0;  // bytes of the stored name so far, separators included
};

}  // namespace zobrix
