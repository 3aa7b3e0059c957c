// Feeds arbitrary bytes to LArc's LZSS decoders (-lz5- and -lzs-), laid
// out as support/lzh_fuzzing.h says: both walks must agree on every byte
// and on the ending.
#include <cstddef>
#include <cstdint>

#include "support/lzh_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zobrix::codec::LzhMethod;
  return zobrix::testing::fuzzLzhDecoders({LzhMethod::lz5, LzhMethod::lzs}, data, size);
}
