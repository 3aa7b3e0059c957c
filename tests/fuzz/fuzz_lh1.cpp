// Feeds arbitrary bytes to the -lh1- decoder (LZHUF, 314 symbols, no end
// code), laid out as support/lzh_fuzzing.h says: both walks must agree on
// every byte and on the ending.
#include <cstddef>
#include <cstdint>

#include "support/lzh_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zobrix::codec::LzhMethod;
  return zobrix::testing::fuzzLzhDecoders({LzhMethod::lh1}, data, size);
}
