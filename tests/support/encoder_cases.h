// The product encoders and the inputs every one is tried on, named once
// for the unit tests, the unar cross-checks and the library tests. The
// inputs: the sizes around a record, the degenerate ones (nothing, one byte
// value, every byte value), the repeat layer's edges (runs at and past a
// count's reach, runs of 0x90), blanks (which CrLZH's window starts with),
// text, binary, and a megabyte of each.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "codec/codec.h"
#include "support/bytes.h"

namespace zobrix::testing {

struct EncoderInput {
  std::string name;  // a word usable in a file and test name
  Bytes data;
};

// Every input but the megabyte ones.
std::vector<EncoderInput> encoderEdgeInputs();
// A megabyte of text and one of binary.
std::vector<EncoderInput> encoderBigInputs();

// Words and CR LF lines, as a text member holds them.
Bytes encoderText(std::size_t n, std::uint32_t seed);

struct ProductEncoder {
  std::string name;           // "Squeeze", "Crunch", "Crlzh"
  codec::Method method;       // what its files decode as
  char middleLetter;          // of a compressed file's extension: Q, Z or Y
  Bytes (*encode)(const Bytes& data, std::string_view storedName);
};

// squeezeFile, crunchFile and crlzhFile.
std::vector<ProductEncoder> productEncoders();

// For parameterised tests over encoders and inputs: what gtest prints, and
// the case names ("Crunch_Empty").
void PrintTo(const ProductEncoder& encoder, std::ostream* os);
void PrintTo(const EncoderInput& input, std::ostream* os);
std::string encoderCaseName(const ::testing::TestParamInfo<std::tuple<ProductEncoder, EncoderInput>>& info);

}  // namespace zobrix::testing
