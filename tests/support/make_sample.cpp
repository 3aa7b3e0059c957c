// Writes the sample library bundled with ZOBRIX:
//   make_sample examples/SAMPLE.LBR
// The output depends on nothing but this file, so it can be regenerated and
// compared byte for byte.
#include <cstdio>
#include <exception>
#include <string>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/squeezer.h"

namespace {

using namespace zobrix::testing;

// The writer pads a last record with this same byte, but a text that exactly fills its records
// would get no filler. The explicit byte makes sure every text carries a mark: 128 bytes become
// 129 and take two records.
Bytes withEof(Bytes text) {
  text.push_back(kCpmEof);
  return text;
}

Bytes readmeText() {
  return withEof(crlfText({
      "ZOBRIX sample library",
      "",
      "A small library to try each command on:",
      "",
      "  README.TXT  this text",
      "  LONG.TXT    60 numbered lines; P pauses after each screenful",
      "  NOTES.TQT   a squeezed text; E unsqueezes it to NOTES.TXT",
      "  DATA.BIN    300 bytes of binary patterns; Q and E copy it as stored",
  }));
}

Bytes longText() {
  Bytes text;
  for (int i = 1; i <= 60; ++i) {
    char line[64];
    // The longest line, such as the one for 60, is 40 characters with its CR LF, plus the
    // terminating zero. It has to stay below 64, since snprintf would cut a longer one and lose
    // the line end.
    std::snprintf(line, sizeof line, "%02d: this is line %d of 60 of LONG.TXT.\r\n", i, i);
    const Bytes b = toBytes(line);
    text.insert(text.end(), b.begin(), b.end());
  }
  return withEof(text);
}

Bytes notesText() {
  const std::string dashes(60, '-');
  const std::string stars(60, '*');
  return withEof(crlfText({
      "NOTES",
      dashes,
      "This member is stored squeezed: a Huffman code over the bytes,",
      "with runs of one byte, like the lines of dashes and stars here,",
      "written as the byte, a repeat mark and a count.",
      dashes,
      "",
      "Commands on a squeezed member:",
      "  E   unsqueeze to a file named after the stored name NOTES.TXT",
      "  Q   copy the member as stored, still squeezed",
      "  V   show the unsqueezed text",
      "  P   show it a screenful at a time",
      "",
      stars,
      "Columns kept with runs of blanks:",
      "  name          kind            try",
      "  README.TXT    text            V",
      "  LONG.TXT      text            P",
      "  NOTES.TQT     squeezed text   E",
      "  DATA.BIN      binary          Q",
      stars,
      "",
      "A row of equal signs longer than one repeat count can hold:",
      std::string(300, '='),
      "",
      "Tabs\tand\ttext\tare\tkept\tas\tthey\tare.",
      dashes,
      "End of NOTES.",
      dashes,
      "",
  }));
}

Bytes dataBin() {
  Bytes data;
  for (int i = 0; i < 256; ++i) data.push_back(static_cast<uint8_t>(i));
  // 44 bytes falling in steps of 3, from 0xFF to 0x7E, bring the total to 300. That is not a whole
  // number of 128-byte records: the member takes three, with 84 bytes of padding.
  for (int i = 0; i < 44; ++i) data.push_back(static_cast<uint8_t>(0xFF - 3 * i));
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT_PATH\n");
    return 2;
  }
  try {
    // The library is complete in memory before the output path is touched, so an exception while
    // building leaves an existing file as it was. Four members and entry 0 need 160 bytes of
    // directory, hence two records.
    const Bytes library = LbrWriter()
                              .member("README.TXT", readmeText())
                              .member("LONG.TXT", longText())
                              .member("NOTES.TQT", squeeze(notesText(), "NOTES.TXT"))
                              .member("DATA.BIN", dataBin(), 0x00)
                              .build();
    writeFile(argv[1], library);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
