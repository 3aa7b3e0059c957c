// Feeds arbitrary bytes to the static-Huffman decoder (-lh4- to -lhx- and
// LHARK's -lh7-), laid out as support/lzh_fuzzing.h says: both walks must
// agree on every byte and on the ending.
#include <cstddef>
#include <cstdint>

#include "support/lzh_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zobrix::codec::LzhMethod;
  return zobrix::testing::fuzzLzhDecoders(
      {LzhMethod::lh4, LzhMethod::lh5, LzhMethod::lh6, LzhMethod::lh7, LzhMethod::lhark, LzhMethod::lhx}, data, size);
}
