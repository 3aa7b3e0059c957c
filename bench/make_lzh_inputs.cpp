// Writes the inputs of the LZH benchmarks (lzh_inputs.h) into a folder.
// Usage: make_lzh_inputs FOLDER
#include <cstdio>
#include <exception>

#include "lzh_inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_lzh_inputs FOLDER\n");
    return 2;
  }
  try {
    if (!zobrix::bench::writeLzhInputs(argv[1])) {
      std::fprintf(stderr, "make_lzh_inputs: jlha is missing or failed; only the -lh1- archives were written\n");
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_lzh_inputs: %s\n", error.what());
    return 1;
  }
  return 0;
}
