/*
 * Builds the fixed inputs and the encoder table that parameterised tests cross with each other.
 * The local builders make inputs aimed at the repeat layer, encoderText and randomBytes supply
 * text and binary from fixed seeds, and productEncoders hides three encoders behind one function
 * pointer type. encoderCaseName then joins an encoder's name and an input's name into the test's
 * name, so both must stay unique and free of punctuation.
 */
#include "support/encoder_cases.h"

#include "codec/crlzh_encoder.h"
#include "codec/crunch_encoder.h"
#include "codec/squeeze_encoder.h"
#include "support/sample_text.h"

namespace zobrix::testing {
namespace {

// Neighbouring bytes always differ, even where 255 wraps to 0, so the 768 bytes hold no run to
// shorten, while 0x90 still turns up three times as a literal.
Bytes everyByteValue() {
  Bytes bytes;
  for (int round = 0; round < 3; ++round)
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

// 0x90 alone, in pairs, in runs and beside runs of other bytes, so that a
// literal 0x90 meets a count on either side.
Bytes repeatMarks() {
  Bytes bytes = {0x90, 'a', 0x90, 0x90, 'b', 'b', 'b', 'b', 0x90, 0x00, 0x90, 0x01, 0x90};
  // The list above ends in 0x90, so this run is really 301 long.
  bytes.insert(bytes.end(), 300, 0x90);
  bytes.insert(bytes.end(), 300, 'c');
  bytes.insert(bytes.end(), {0x90, 'c', 'c', 'c', 0x90});
  bytes.insert(bytes.end(), 144, 'd');  // a count of 0x90
  return bytes;
}

// Runs at the lengths where the repeat layer changes its mind: 2, 3, 255,
// 256, 510, 511 and a long one.
Bytes runs() {
  Bytes bytes;
  std::uint8_t value = 1;
  for (std::size_t length : {2u, 3u, 255u, 256u, 510u, 511u, 70000u}) {
    // The values go from 1 to 7 and never equal the '-' after each run, so neighbouring runs can't
    // merge and change the lengths under test.
    bytes.insert(bytes.end(), length, value++);
    bytes.push_back('-');
  }
  return bytes;
}

}  // namespace

Bytes encoderText(std::size_t n, std::uint32_t seed) {
  static const WordTextShape kShape{{"the", "library", "member", "of", "a", "record", "CP/M", "squeezed", "DIR",
                                     "crunched", "and", "to", "file", "1987", "is", "BDOS", "window", "code"},
                                    64, 6};
  return wordText(kShape, n, seed);
}

std::vector<EncoderInput> encoderEdgeInputs() {
  return {
      {"Empty", {}},
      {"OneByte", {'A'}},
      {"OneRepeatMark", {0x90}},
      {"RecordLess1", encoderText(127, 1)},
      {"OneRecord", encoderText(128, 2)},
      {"RecordPlus1", encoderText(129, 3)},
      {"OneByteValueOnly", Bytes(5000, 'z')},
      {"EveryByteValue", everyByteValue()},
      {"RepeatMarks", repeatMarks()},
      {"Runs", runs()},
      {"Blanks", Bytes(6000, ' ')},
      {"Text", encoderText(60000, 4)},
      {"Binary", randomBytes(40000, 5)},
  };
}

std::vector<ProductEncoder> productEncoders() {
  return {
      {"Squeeze", codec::Method::squeezed, 'Q',
       [](const Bytes& data, std::string_view name) { return codec::squeezeFile(data, name); }},
      {"Crunch", codec::Method::crunched2, 'Z',
       [](const Bytes& data, std::string_view name) { return codec::crunchFile(data, name); }},
      {"Crlzh", codec::Method::crlzh2, 'Y',
       [](const Bytes& data, std::string_view name) { return codec::crlzhFile(data, name); }},
  };
}

// gtest finds PrintTo by argument-dependent lookup, so these overloads must stay in the namespace
// of their types.
void PrintTo(const ProductEncoder& encoder, std::ostream* os) { *os << encoder.name; }
void PrintTo(const EncoderInput& input, std::ostream* os) { *os << input.name << " (" << input.data.size() << " bytes)"; }
std::string encoderCaseName(const ::testing::TestParamInfo<std::tuple<ProductEncoder, EncoderInput>>& info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

std::vector<EncoderInput> encoderBigInputs() {
  return {{"MegabyteOfText", encoderText(1'000'000, 6)}, {"MegabyteOfBinary", randomBytes(1'000'000, 7)}};
}

}  // namespace zobrix::testing
