// The tests' own static-Huffman encoder for -lh4- to -lhx- and LHARK's
// -lh7-: a greedy match finder over the method's window (primed with
// blanks, as the decoder's is), blocks of at most `blockCommands`
// commands, and for each block Huffman codes of at most 16 bits from the
// block's counts, written as the block layout says: the code-length code
// with its 2-bit skip, literal lengths with the run codes, a single-symbol
// table wherever one symbol is used. It makes streams no tool here writes
// (-lh4-, -lhx- with far matches, LHARK, many small blocks), for holding
// the decoder's two walks to each other and, where lhasa reads the method,
// to lhasa.
#pragma once

#include <cstddef>

#include "codec/lh_huffman_decoder.h"
#include "support/bytes.h"

namespace zobrix::testing {

Bytes lhHuffmanEncode(const Bytes& data, const codec::LhHuffmanFormat& format, std::size_t blockCommands = 16384);

}  // namespace zobrix::testing
