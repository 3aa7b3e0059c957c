// Runs the whole program over the fake system on a library and a key
// script taken from the fuzzer's input: the first byte is the number of
// keys (its low seven bits) and whether the walk decodes crunched and
// CrLZH members too (its high bit, as -D does), the keys follow, and the
// rest is the library file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/fake_dos.h"

namespace {

constexpr unsigned char kMenu[] = "\r\nmenu\r\n";
constexpr std::uint8_t kKeyCountBits = 0x7F;
constexpr std::uint8_t kDecodeAllBit = 0x80;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t keyCount = data[0] & kKeyCountBits;
  if (size < 1 + keyCount) return 0;
  using zobrix::testing::Bytes;
  zobrix::testing::FakeDos dos;
  dos.addDrive('B');
  dos.walkOptions.decodeAll = (data[0] & kDecodeAllBit) != 0;
  std::string_view keys(reinterpret_cast<const char*>(data + 1), keyCount);
  dos.runLibrary(Bytes(data + 1 + keyCount, data + size), keys, {kMenu, sizeof kMenu - 1});
  return 0;
}
