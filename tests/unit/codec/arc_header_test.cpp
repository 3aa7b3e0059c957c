// ARC member headers and recognition: every method byte's class and header
// size, the fields of 29-, 25- and 2-byte headers, the name rules (12 bytes
// at most, junk after the NUL, bit 7), DOS dates, and which files are
// archives, where they start, or why not.
#include "codec/arc_header.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/arc_recognition.h"
#include "support/arc_writer.h"
#include "support/bytes.h"

namespace zobrix::testing {
namespace {

using codec::ArcMethod;
using codec::ArcVerdict;

TEST(ArcMethodClass, EveryMethodByteHasItsRowAndHeaderSize) {
  struct Row {
    int from, to;
    ArcMethod method;
    std::size_t headerSize;
  };
  const Row rows[] = {
      {0, 0, ArcMethod::end, 2},
      {1, 1, ArcMethod::storedOld, 25},
      {2, 2, ArcMethod::stored, 29},
      {3, 3, ArcMethod::packed, 29},
      {4, 4, ArcMethod::squeezed, 29},
      {5, 5, ArcMethod::crunched5, 29},
      {6, 6, ArcMethod::crunched6, 29},
      {7, 7, ArcMethod::crunched7, 29},
      {8, 8, ArcMethod::crunched8, 29},
      {9, 9, ArcMethod::squashed, 29},
      {10, 11, ArcMethod::unsupported, 29},
      {12, 19, ArcMethod::unknown, 2},
      {20, 29, ArcMethod::information, 29},
      {30, 30, ArcMethod::subdirectory, 29},
      {31, 31, ArcMethod::subdirectoryEnd, 2},
      {32, 127, ArcMethod::unknown, 2},
      {128, 255, ArcMethod::acorn, 2},
  };
  int next = 0;
  for (const Row& row : rows) {
    // Each row has to begin where the previous one ended plus one: after {12, 19} next is 20, so
    // only a row starting at 20 passes. A gap or overlap stops the test here, and the final check
    // for 256 catches a table that ends before byte 255.
    ASSERT_EQ(row.from, next) << "the rows cover every byte in order";
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the last row's
    // loop would not end.
    for (int byte = row.from; byte <= row.to; ++byte) {
      EXPECT_EQ(codec::classifyArcMethod(static_cast<std::uint8_t>(byte)), row.method) << "method byte " << byte;
      EXPECT_EQ(codec::arcHeaderSize(row.method), row.headerSize) << "method byte " << byte;
    }
    next = row.to + 1;
  }
  EXPECT_EQ(next, 256);
}

// The mismatch check is an EXPECT because gtest's ASSERT macros need a function returning void.
// The header comes back whatever the outcome, so the tests of refused input pass the expected
// result and ignore the returned value.
codec::ArcHeader parsed(const Bytes& bytes, codec::ArcHeaderRead expected = codec::ArcHeaderRead::ok) {
  codec::ArcHeader header;
  EXPECT_EQ(codec::parseArcHeader(bytes, header), expected);
  return header;
}

TEST(ArcHeader, A29ByteHeaderGivesEveryField) {
  ArcHeaderFields fields;
  fields.method = 8;
  // The ten characters fill indexes 0 to 9 and the NUL is at 10, so the first '%' of the junk
  // lands at 11. That is the byte checked in header.field below, while name.view() has to stop at
  // the NUL.
  fields.nameField = arcNameField("CPKERM.DOC", {'%', '%'});
  // Four different bytes, so a wrong byte order or a half-read field gives another number.
  fields.compressedSize = 0x01020304;
  fields.date = dosDate(1988, 5, 20);
  // DOS times count seconds in steps of two, so an even second such as 48 comes back unchanged
  // where an odd one could not.
  fields.time = dosTime(10, 59, 48);
  fields.crc = 0xA4B4;
  // A value above 65535, so reading only 16 bits of the size would fail.
  fields.originalSize = 101611;
  const Bytes bytes = concat({arcHeaderBytes(fields), toBytes("data")});
  ASSERT_EQ(arcHeaderBytes(fields).size(), 29u);
  const codec::ArcHeader header = parsed(bytes);
  EXPECT_EQ(header.methodByte, 8);
  EXPECT_EQ(header.method, ArcMethod::crunched8);
  EXPECT_EQ(header.size, 29u);
  EXPECT_EQ(std::string(header.name.view()), "CPKERM.DOC");
  EXPECT_EQ(header.field[11], '%') << "the field is kept as stored";
  EXPECT_EQ(header.compressedSize, 0x01020304u);
  EXPECT_EQ(header.crc, 0xA4B4);
  EXPECT_EQ(header.originalSize, 101611u);
  const codec::DosDateTime when = header.dateTime();
  EXPECT_EQ(when.year, 1988);
  EXPECT_EQ(when.month, 5);
  EXPECT_EQ(when.day, 20);
  EXPECT_EQ(when.hour, 10);
  EXPECT_EQ(when.minute, 59);
  EXPECT_EQ(when.second, 48);
}

TEST(ArcHeader, MethodOneHas25BytesAndItsOriginalSizeIsItsCompressedSize) {
  ArcHeaderFields fields;
  fields.method = 1;
  fields.compressedSize = 22;
  fields.originalSize = 122;  // not written
  // The four 0xEE bytes bring the input to 29, the length of the longer header. A parser that read
  // an original size here would find 0xEEEEEEEE instead of 22, and would not be stopped by running
  // out of input.
  const Bytes bytes = concat({arcHeaderBytes(fields), Bytes(4, 0xEE)});
  ASSERT_EQ(arcHeaderBytes(fields).size(), 25u);
  const codec::ArcHeader header = parsed(bytes);
  EXPECT_EQ(header.size, 25u);
  EXPECT_EQ(header.originalSize, 22u);
}

TEST(ArcHeader, TwoByteKindsReadOnlyTheirTwoBytes) {
  // The end marker, the subdirectory end (31), two unknown methods (12 and 64) and an Acorn one
  // (130). The input is exactly two bytes, so a parser that wanted more would not return ok.
  for (std::uint8_t method : {0x00, 0x1F, 0x0C, 0x40, 0x82}) {
    const codec::ArcHeader header = parsed({kArcMark, method});
    EXPECT_EQ(header.size, 2u) << int{method};
    EXPECT_EQ(header.methodByte, method);
  }
}

TEST(ArcHeader, ShortOrMisplacedBytesSayWhy) {
  ArcHeaderFields fields;
  const Bytes whole = arcHeaderBytes(fields);
  // With no byte or only the marker there is no method to judge, which is noHeader. A wrong first
  // byte is badMarker even when it stands alone, as 'X' does, so the marker is checked before the
  // length.
  parsed({}, codec::ArcHeaderRead::noHeader);
  parsed({kArcMark}, codec::ArcHeaderRead::noHeader);
  parsed({0x00, 0x02}, codec::ArcHeaderRead::badMarker);
  parsed({'X'}, codec::ArcHeaderRead::badMarker);
  // From two bytes on the method is known, and with it the header size, so each shorter prefix is
  // truncated rather than noHeader. The loop stops one byte short of the whole header.
  for (std::size_t cut = 2; cut < whole.size(); ++cut)
    parsed(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), codec::ArcHeaderRead::truncated);
}

TEST(ArcName, BytesBeforeTheNulAtMostTwelveBit7Cleared) {
  struct Case {
    const char* what;
    Bytes field;
    std::string name;
    bool highBits;
  };
  // The field is 13 bytes, so a 12-character name plus its NUL just fits, and with no NUL the
  // thirteenth character is dropped: "ABCDEFGH.IJKL" gives "ABCDEFGH.IJK". Bit 7 is cleared by
  // masking, so 0xC2 becomes 0x42, 'B'. The flag concerns only bytes of the name: 0xFD and 0xD9
  // after the NUL leave it false.
  const Case cases[] = {
      {"12 characters then NUL", arcNameField("ARKDATZS.HEX"), "ARKDATZS.HEX", false},
      {"13 bytes with no NUL", toBytes("ABCDEFGH.IJKL"), "ABCDEFGH.IJK", false},
      {"'%' fill", arcNameField("BDOSHDR.MYC", {'%'}), "BDOSHDR.MYC", false},
      {"'^' fill", arcNameField("MAP104.ARC", {'^', '^'}), "MAP104.ARC", false},
      {"leftover of a longer name", arcNameField("ARKZS.COM", {'E', 'X'}), "ARKZS.COM", false},
      {"other junk", arcNameField("CPAAAA.ANN", {0xFD, 0xD9}), "CPAAAA.ANN", false},
      {"empty", arcNameField("", toBytes("JUNK")), "", false},
      {"bit 7 set", arcNameField("HI\xC2" "BIT.TXT"), "HIBBIT.TXT", true},
      {"stored case kept", arcNameField("lower.txt"), "lower.txt", false},
      {"leading dash", arcNameField("-03MAR86"), "-03MAR86", false},
  };
  for (const Case& c : cases) {
    // One case builds its field straight from text instead of through arcNameField, so the length
    // is confirmed before arcName gets it.
    ASSERT_EQ(c.field.size(), 13u) << c.what;
    const codec::ArcName name = codec::arcName(c.field);
    EXPECT_EQ(std::string(name.view()), c.name) << c.what;
    EXPECT_EQ(name.highBitsCleared, c.highBits) << c.what;
  }
}

TEST(ArcRecognition, WhereTheArchiveStartsOrWhyItIsNone) {
  const Bytes text = toBytes("some text");
  const Bytes archive = ArcWriter().member("A.TXT", 2, text, text).member("B.TXT", 2, text, text).end().build();
  Bytes bundle = toBytes("\x0c" "stdio.h\n#define EOF (-1)\n");
  // The text takes 26 bytes and the rest up to 128 is filled with the marker byte. The file is
  // thus full of markers, but none lies within the first four offsets, where an archive may start.
  bundle.resize(128, kArcMark);
  ArcHeaderFields lying;
  // The case below supplies 999 data bytes for this header, one fewer than it claims.
  lying.compressedSize = 1000;
  ArcHeaderFields controlName;
  controlName.nameField = arcNameField("A\tB");
  // An end marker alone counts as an empty archive only at offset 0; one byte further in, the same
  // two bytes are refused.
  const Bytes endLate = ArcWriter().raw({0xEB}).end().build();
  struct Case {
    const char* what;
    Bytes file;
    ArcVerdict verdict;
    std::size_t start;
  };
  // A lead of up to three bytes is skipped, a fourth is not. Recognition is stricter than
  // classifyArcMethod: types 20 and 23 are both information, yet only 20 may come first, and a
  // file of nothing but 0x1A reads as method 26 and is refused too. In the last case 38 is the
  // 29-byte header plus the 9 bytes of "some text", so the junk stands where the second header
  // would be and does not change the verdict.
  const Case cases[] = {
      {"marker at 0", archive, ArcVerdict::archive, 0},
      {"1 leading byte", concat({{0xEB}, archive}), ArcVerdict::archive, 1},
      {"2 leading bytes", concat({{0xEB, 0x10}, archive}), ArcVerdict::archive, 2},
      {"3 leading bytes", concat({{0xC3, 0x00, 0x01}, archive}), ArcVerdict::archive, 3},
      {"4 leading bytes", concat({{0xC3, 0x00, 0x01, 0x00}, archive}), ArcVerdict::noMarker, 0},
      {"a compiler's text bundle named .ARC", bundle, ArcVerdict::noMarker, 0},
      {"only 0x1A", Bytes(256, kArcMark), ArcVerdict::implausibleMethod, 0},
      {"1A 00", {kArcMark, 0x00}, ArcVerdict::archive, 0},
      {"1A 00 behind a lead", endLate, ArcVerdict::implausibleMethod, 0},
      {"a 0-byte file", {}, ArcVerdict::emptyFile, 0},
      {"a lone marker", {kArcMark}, ArcVerdict::firstMemberPastEnd, 0},
      {"method 12 first", {kArcMark, 12, 'A', 0}, ArcVerdict::implausibleMethod, 0},
      {"method 23 first", concat({{kArcMark, 23}, Bytes(40, 'A')}), ArcVerdict::implausibleMethod, 0},
      {"method 31 first", {kArcMark, 31}, ArcVerdict::implausibleMethod, 0},
      {"Spark first", concat({{kArcMark, 0x82}, Bytes(40, 'A')}), ArcVerdict::implausibleMethod, 0},
      {"empty first name", ArcWriter().member("", 2, text, text).end().build(), ArcVerdict::implausibleName, 0},
      {"control byte in the name", concat({arcHeaderBytes(controlName), Bytes(2, 0)}), ArcVerdict::implausibleName, 0},
      {"data past the end", concat({arcHeaderBytes(lying), Bytes(999, 0)}), ArcVerdict::firstMemberPastEnd, 0},
      {"header cut short", Bytes(archive.begin(), archive.begin() + 20), ArcVerdict::firstMemberPastEnd, 0},
      {"type 1 first", ArcWriter().member("OLD.TXT", 1, text, text).end().build(), ArcVerdict::archive, 0},
      {"type 10 first", ArcWriter().member("NEW.TXT", 10, text, text).end().build(), ArcVerdict::archive, 0},
      {"type 20 first", ArcWriter().member("INFO", 20, text, text).end().build(), ArcVerdict::archive, 0},
      {"type 30 first", ArcWriter().member("SUBDIR", 30, text, text).end().build(), ArcVerdict::archive, 0},
      {"junk after the first member", concat({Bytes(archive.begin(), archive.begin() + 38), toBytes("junk")}),
       ArcVerdict::archive, 0},
  };
  for (const Case& c : cases) {
    // Only the leading bytes are shown, but the true file size goes in beside them. Whether the
    // first member runs past the end has to be judged from that size, not from the length of the
    // span.
    const std::size_t shown = std::min(c.file.size(), codec::kArcRecognitionBytes);
    const codec::ArcRecognition got = codec::recognizeArc({c.file.data(), shown}, c.file.size());
    EXPECT_EQ(static_cast<int>(got.verdict), static_cast<int>(c.verdict)) << c.what;
    // A refused file reports start 0, so the rows for refusals carry 0 as well.
    EXPECT_EQ(got.start, c.start) << c.what;
    // Showing more bytes than it needs changes nothing.
    const codec::ArcRecognition all = codec::recognizeArc(c.file, c.file.size());
    EXPECT_EQ(static_cast<int>(all.verdict), static_cast<int>(c.verdict)) << c.what;
  }
}

}  // namespace
}  // namespace zobrix::testing
