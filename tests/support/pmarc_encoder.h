// The tests' own PMarc encoders, -pm1- and -pm2-, written from the
// format's rules (no encoder of -pm1- is known, and none of either runs
// here), so that the decoders meet data of every kind and size: a greedy
// match finder under each method's limits on lengths and distances, the
// move-to-front list kept by the encoder's own simple code, and the bits
// as each decoder reads them.
//
//  * -pm1-: the start table t is the cheapest that codes every literal
//    class the data needs, or the one asked for; t = 17's two codes for
//    classes 3 and 4 are used in turn.
//  * -pm2-: Huffman code lengths for each table's span of commands
//    (limited to 16 bits for commands, 7 for distances), the tables at
//    the counts the decoder expects them, renewed at each multiple of
//    4,096 as asked; matches may reach into the spaces before the first
//    byte.
#pragma once

#include <optional>

#include "support/bytes.h"

namespace zobrix::testing {

struct Pm1Options {
  std::optional<int> startTable;  // t, 0-31; by default the cheapest that fits
  bool matches = true;            // false: literals only
};

// The coded data, or nothing when the start table asked for has no code
// for a literal class the data needs.
std::optional<Bytes> pm1Encode(const Bytes& data, const Pm1Options& options = {});

enum class Pm2Renewal : std::uint8_t {
  every,      // new tables at every multiple of 4,096 (the bit 1)
  never,      // the first command table kept to the end (the bit 0)
  alternate,  // new tables at 8,192, 16,384 ...; kept at 4,096, 12,288 ...
};

struct Pm2Options {
  Pm2Renewal renewal = Pm2Renewal::every;
  bool matches = true;
  bool reachBeforeStart = true;  // matches may copy the window's first spaces
};

Bytes pm2Encode(const Bytes& data, const Pm2Options& options = {});

}  // namespace zobrix::testing
