// A whole standalone compressed file (squeezed, crunched or CrLZH) decoded
// through the codec layer's own header readers and decoders, for tests of
// the encoders. Nothing here is a gtest assertion, so the fuzz targets use
// it too; a read after the source said it had no more is recorded.
#pragma once

#include <cstddef>
#include <string>

#include "codec/codec.h"
#include "codec/walk.h"
#include "support/bytes.h"

namespace zobrix::testing {

struct DecodedFile {
  bool recognised = false;  // the marks and the header were read whole
  codec::Method method = codec::Method::stored;
  std::string name;         // the stored name (squeezed) or the whole name field, bytes as stored
  codec::Ending ending = codec::Ending::corrupt;
  Bytes bytes;              // what the decoder gave
  std::size_t consumed = 0;  // bytes of the file taken, header included
  bool readPastEnd = false;  // a byte was asked for after the file had ended
};

// Decodes with the fast walks (run), or with the reference walks where a
// decoder has one (squeezed and CrLZH).
DecodedFile decodeCompressedFile(const Bytes& file, codec::Walk walk = codec::Walk::fast);

}  // namespace zobrix::testing
