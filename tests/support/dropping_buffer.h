// A stream buffer that takes every byte and keeps none, so that what is
// written to a stream over it is formatted as it would be: for the fuzz
// targets that run the command line in process.
#pragma once

#include <streambuf>

namespace zobrix::testing {

class DroppingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace zobrix::testing
