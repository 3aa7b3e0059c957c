// Feeds arbitrary bytes to the static-Huffman decoder (-lh4- to -lhx- and
// LHARK's -lh7-), laid out as support/lzh_fuzzing.h
// says: both walks must agree on every byte and on the ending.
#include <cstddef>
#include <cstdint>

#include "support/lzh_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zobrix;
  return testing::fuzzLzhDecoders({ -lh4- to -lhx- and LHARK's -lh7-:codec::LzhMethod::lh4, codec::LzhMethod::lh5, codec::LzhMethod::lh6, codec::LzhMethod::lh7, codec::LzhMethod::lhark, codec::LzhMethod::lhx}, data, size);
}
