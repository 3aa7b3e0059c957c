// The ARC data decoders through their one entry point, every case decoded
// four ways (fast and reference walk, bytes one at a time and buffered) that
// must agree: the repeat layer's rules, squeezed bodies stopping at the
// original size, the hashed LZW of methods 5-7 (its hash check values and
// pinned vectors, round trips through the tests' encoder, a code that
// lands elsewhere), the dynamic LZW of methods 8 and 9 (vectors, the bits
// byte, a clear followed by padding, round trips with clears at every
// place in a group), empty bodies, the cap at the original size, and data
// cut at every byte.
#include "codec/arc_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "codec/hashed_lzw.h"
#include "support/arc_crunch_encoder.h"
#include "support/arc_reading.h"
#include "support/bytes.h"
#include "support/sample_text.h"
#include "support/squeezer.h"

namespace zobrix::testing {
namespace {

using codec::ArcDecodeResult;
using codec::ArcMethod;

// Checks the ARC decoders from both sides: data pinned byte by byte or made by hand, and data that
// the tests' own encoders write from a shared set of samples. Most cases go through expectDecodes,
// which picks the decoder from the method byte, decodes every way and compares both the result and
// the bytes, so a case that fails must also give the right bytes before it fails. The original
// size is part of each case because it, and not an end mark, decides when decoding is complete.
// Tests that need the count of bytes read, or many cheap runs, decode once instead.
ArcMethod methodOf(int byte) { return codec::classifyArcMethod(static_cast<std::uint8_t>(byte)); }

// Decodes every way and expects the result and the bytes.
void expectDecodes(int method, const Bytes& data, std::uint64_t originalSize, ArcDecodeResult result,
                   const Bytes& expected, const std::string& what) {
  // The trace adds the case's description to any failure below it, which matters because nearly
  // every test calls this in a loop. Results are compared by name so that a failure shows a word.
  SCOPED_TRACE(what);
  const ArcDecoded decoded = decodeArcEveryWay(methodOf(method), data, originalSize);
  EXPECT_EQ(arcResultName(decoded.result), arcResultName(result));
  EXPECT_TRUE(sameBytes(expected, decoded.out));
}

// Makes text from a few words with a tab and line ends among them. The tests give different seeds
// so that their texts need not be the same.
Bytes text(std::size_t n, std::uint32_t seed) {
  static const WordTextShape kShape{{"ARC", "the", "squashed", "table", "of", "a", "CP/M", "member", "is", "full",
                                     "1986", "\tTAB", "ENTRY", "clear", "and", "DONE.\r\n"},
                                    70};
  return wordText(kShape, n, seed);
}

// A named input; the name appears in the failure messages.
struct Sample {
  const char* name;
  Bytes data;
};

// Inputs for the round trips: text, binary, runs and 0x90s, one big enough
// to fill every table, and the small edges.
const std::vector<Sample>& samples() {
  // Built once, on first use, and shared by all the tests. The order matters: the test of the full
  // table takes the fourth entry by its index, so new samples belong at the end.
  static const std::vector<Sample> made = {
      {"Text", text(40000, 1)},
      {"Binary", randomBytes(30000, 2)},
      {"RunsAndMarks", runsAndRepeatMarks()},
      {"FillsTheTables", concat({text(200000, 3), randomBytes(60000, 4)})},
      {"OneByte", toBytes("Q")},
      {"TwoEqualBytes", toBytes("QQ")},
      {"EveryByteValue",
       [] {
         // Three rounds of 0 to 255 give 768 bytes in which no byte equals its neighbour.
         Bytes all;
         for (int round = 0; round < 3; ++round)
           for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
         return all;
       }()},
  };
  return made;
}

// ---- the repeat layer (method 3) ----

TEST(ArcPacked, RepeatLayerCases) {
  // The length of the expected bytes also serves as the original size.
  struct Case {
    const char* what;
    Bytes data;
    Bytes expected;
  };
  // A count is the length of the whole run, including the byte already written. So 0x41 0x90 0x05
  // would give five 0x41, and 300 of X are written as runs of 255 and 45. A count of 0 stands for
  // a literal 0x90, which does not become the byte to repeat: in the first case the next count
  // still repeats 0x41, four more times. Before any byte has come, the byte to repeat is 0x00.
  const Case cases[] = {
      {"a count after a literal 0x90 repeats the byte before it", {0x41, 0x90, 0x00, 0x90, 0x05},
       {0x41, 0x90, 0x41, 0x41, 0x41, 0x41}},
      {"90 01 adds nothing", {0x41, 0x90, 0x01, 0x42}, {0x41, 0x42}},
      {"a count first repeats 0x00", {0x90, 0x05, 0x42}, {0, 0, 0, 0, 0x42}},
      {"a lone final 0x90 adds nothing", {0x41, 0x90}, {0x41}},
      {"300 x X as ARC writes it", {'X', 0x90, 0xFF, 'X', 0x90, 0x2D}, Bytes(300, 'X')},
      {"0x90 runs stay pairs", {0x90, 0x00, 0x90, 0x00, 0x90, 0x00}, {0x90, 0x90, 0x90}},
      {"a run of 2 stays two bytes", {'A', 'A'}, {'A', 'A'}},
  };
  for (const Case& c : cases) {
    expectDecodes(3, c.data, c.expected.size(), ArcDecodeResult::ok, c.expected, c.what);
    // One byte more than the data gives: the data ended first.
    expectDecodes(3, c.data, c.expected.size() + 1, ArcDecodeResult::endsEarly, c.expected,
                  std::string(c.what) + ", size too large");
  }
}

// The pinned cases above are short; this takes whole samples through the encoder and back, among
// them one made of runs and repeat marks.
TEST(ArcPacked, ArcsRepeatEncodingComesBack) {
  for (const Sample& s : samples())
    expectDecodes(3, arcRepeatEncode(s.data), s.data.size(), ArcDecodeResult::ok, s.data, s.name);
}

// ---- squeezed (method 4) ----

// The body from the node count on: count, nodes, code bits.
Bytes squeezedBody(const SqNodes& nodes, const std::string& bits) {
  // The node count goes first, as 16 bits with the low byte first. The spaces in the bit strings
  // of the tests only set the codes apart for the reader.
  const auto count = static_cast<std::uint16_t>(nodes.size());
  return concat({{static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)}, encodeNodes(nodes),
                 packBits(bits)});
}

// The original size ends the decoding, so an end code that is whole, cut, missing or preceded by
// more symbols gives the same three bytes.
TEST(ArcSqueezed, StopsAtTheOriginalSizeWhateverTheEndCodeDoes) {
  // 0 = 'A', 10 = 'B', 11 = end.
  const SqNodes tree = {{sqLeaf('A'), 1}, {sqLeaf('B'), kSqEndOfDataChild}};
  // The count and two nodes of four bytes each make ten bytes. The case that keeps five of them
  // ends inside the first node.
  const Bytes treeOnly = squeezedBody(tree, "");
  struct Case {
    const char* what;
    Bytes data;
    std::uint64_t size;
    ArcDecodeResult result;
    Bytes expected;
  };
  // When the bits run out, the padding of the last byte is still decoded: 0 10 0 is four bits,
  // four zeros fill the byte, and those read as four more A, giving ABAAAAA and then the early
  // end. A child outside the tree counts as corrupt only when a code leads to it, as the two cases
  // with bad children show. An end code that comes before the size is a good result, with fewer
  // bytes than the size.
  const Case cases[] = {
      {"no nodes: an empty file", squeezedBody({}, ""), 0, ArcDecodeResult::ok, {}},
      {"no nodes, a size: the end came", squeezedBody({}, ""), 5, ArcDecodeResult::ok, {}},
      {"one node with the end code", squeezedBody({{sqLeaf('A'), kSqEndOfDataChild}}, "0 0 1"), 2,
       ArcDecodeResult::ok, toBytes("AA")},
      {"end code whole", squeezedBody(tree, "0 10 0 11"), 3, ArcDecodeResult::ok, toBytes("ABA")},
      {"end code cut after its first bit", squeezedBody(tree, "0 10 0 1"), 3, ArcDecodeResult::ok, toBytes("ABA")},
      {"end code missing", squeezedBody(tree, "0 10 0"), 3, ArcDecodeResult::ok, toBytes("ABA")},
      {"extra symbols after the original size", squeezedBody(tree, "0 10 0 0 0 10 11"), 3, ArcDecodeResult::ok,
       toBytes("ABA")},
      {"bits run out before the size", squeezedBody(tree, "0 10 0"), 9, ArcDecodeResult::endsEarly,
       toBytes("ABAAAAA")},
      {"a child past the nodes", squeezedBody({{sqLeaf('A'), 1}}, "0 1 1"), 4, ArcDecodeResult::corrupt,
       toBytes("A")},
      {"a bad child after the size is never reached", squeezedBody({{sqLeaf('A'), 5}}, "0 0 1"), 2,
       ArcDecodeResult::ok, toBytes("AA")},
      {"the tree cut short", Bytes(treeOnly.begin(), treeOnly.begin() + 5), 3, ArcDecodeResult::endsEarly, {}},
      {"the node count cut short", {0x02}, 3, ArcDecodeResult::endsEarly, {}},
  };
  for (const Case& c : cases) expectDecodes(4, c.data, c.size, c.result, c.expected, c.what);
}

// All the nodes are alike and the first alone decodes the bit 0 to A, so only their number differs
// between the two cases. With 258 the data is refused before any byte is given.
TEST(ArcSqueezed, NodeCountLimit) {
  SqNodes many(257, {sqLeaf('A'), kSqEndOfDataChild});
  expectDecodes(4, squeezedBody(many, "0"), 1, ArcDecodeResult::ok, toBytes("A"), "257 nodes");
  many.push_back(many.back());
  expectDecodes(4, squeezedBody(many, "0"), 1, ArcDecodeResult::corrupt, {}, "258 nodes");
}

// The samples pass through two layers, the repeat encoding and then the codes of the tree, and the
// decoder has to undo them in the reverse order.
TEST(ArcSqueezed, TheSqueezersBodiesComeBack) {
  for (const Sample& s : samples()) {
    const Bytes repeated = repeatEncode(s.data);
    const SqTree tree = buildSqTree(sqFrequencies(repeated));
    std::string bits;
    for (std::uint8_t symbol : repeated) bits += tree.codes[symbol];
    // As ARC 5.21q writes it: the end code only partly there.
    bits += tree.codes[kSqEndOfData].substr(0, 1);
    expectDecodes(4, squeezedBody(tree.nodes, bits), s.data.size(), ArcDecodeResult::ok, s.data, s.name);
  }
}

// ---- methods 5, 6, 7 ----

TEST(ArcHashedLzw, HashCheckValues) {
  // With 0xFFFF as the predecessor, adding byte 0x01 wraps to 0 in 16 bits, which is why both
  // hashes give slot 0 for it.
  EXPECT_EQ(codec::midSquareHash(0xFFFF, 0x00), 0x800);
  EXPECT_EQ(codec::midSquareHash(0xFFFF, 0x01), 0x000);
  EXPECT_EQ(codec::midSquareHash(0xFFFF, 0x41), 0x040);
  EXPECT_EQ(codec::multiplyHash(0xFFFF, 0x00), 0x51F);
  EXPECT_EQ(codec::multiplyHash(0xFFFF, 0x01), 0x000);
  EXPECT_EQ(codec::multiplyHash(0xFFFF, 0x41), 0x840);
}

TEST(ArcHashedLzw, SingleBytesLandWhereArcPutsThem) {
  // A place depends on which slots are already taken, so the bytes must be entered in order from 0
  // and each find followed by its take. Under the mid-square hash 0x41 hashes to 0x040, but that
  // slot is taken by then, and it moves on by 101 to 0x0A5. Under the other hash it stays at
  // 0x840. The 256 bytes leave 3,840 of 4,096 slots.
  for (codec::LzwHash hash : {codec::LzwHash::midSquare, codec::LzwHash::multiply}) {
    codec::HashedLzwSlots slots;
    slots.reset(false);
    std::vector<std::uint16_t> slotOf(256);
    for (unsigned byte = 0; byte < 256; ++byte) {
      const codec::HashedPlace at = slots.find(hash, codec::kHashedNoPredecessor, static_cast<std::uint8_t>(byte));
      slots.take(at);
      slotOf[byte] = at.slot;
    }
    EXPECT_EQ(slotOf[0x00], hash == codec::LzwHash::midSquare ? 0x800 : 0x51F);
    EXPECT_EQ(slotOf[0x01], 0x000) << "byte 0x01 lives in slot 0";
    EXPECT_EQ(slotOf[0x41], hash == codec::LzwHash::midSquare ? 0x0A5 : 0x840);
    EXPECT_EQ(slots.free(), 3840u);
  }
}

// Crunch 1.x keeps slot 0 reserved: there byte 0x01, whose hash is 0,
// takes the collision path to slot 101, and 3,839 placements remain.
TEST(ArcHashedLzw, WithSlotZeroReservedTheTableIsCrunch1s) {
  codec::HashedLzwSlots slots;
  slots.reset(true);
  // The reserved slot has to count as taken before the first byte is entered, or byte 0x01 would
  // get it.
  EXPECT_TRUE(slots.taken(0));
  std::vector<std::uint16_t> slotOf(256);
  for (unsigned byte = 0; byte < 256; ++byte) {
    const codec::HashedPlace at =
        slots.find(codec::LzwHash::midSquare, codec::kHashedNoPredecessor, static_cast<std::uint8_t>(byte));
    slots.take(at);
    slotOf[byte] = at.slot;
  }
  // Byte 0x00 hashes to a slot other than 0, so the reservation does not move it.
  EXPECT_EQ(slotOf[0x00], 0x800);
  EXPECT_EQ(slotOf[0x01], 101);
  EXPECT_EQ(slots.free(), 3839u);
}

// Fixed bytes are needed besides the round trips, because a mistake shared by the encoder and the
// decoder would cancel out there.
TEST(ArcHashedLzw, PinnedVectorsFromTheEncoderAndIntoTheDecoder) {
  const Bytes abra = toBytes("ABRACADABRA ABRACADABRA");
  const Bytes runs = concat({Bytes(20, 'A'), {0x90, 0x90}, toBytes("BB")});
  struct Case {
    Bytes input;
    int method;
    Bytes data;
  };
  // The first input shows the layers. Method 5 writes four 12-bit codes, for strings of 1, 2, 3
  // and 2 letters, in six bytes. Method 6 first turns the run into 'a', 0x90, 8 and needs three
  // codes, 36 bits, which four zero bits fill up to five bytes. The second input has no runs, so
  // methods 5 and 6 write the same bytes for it.
  const Case cases[] = {
      {toBytes("aaaaaaaa"), 5, {0x89, 0x00, 0x95, 0x19, 0x60, 0x95}},
      {toBytes("aaaaaaaa"), 6, {0x89, 0x04, 0xFF, 0x1C, 0x00}},
      {toBytes("aaaaaaaa"), 7, {0x46, 0x03, 0xAF, 0xC2, 0x70}},
      {abra, 5, {0x0A, 0x50, 0x82, 0x4A, 0x60, 0xA5, 0x0C, 0x40, 0xA5, 0x10, 0x6D, 0x66, 0x9E, 0x17, 0xCF, 0x0D, 0x1D,
                 0xAE, 0xDF, 0x59, 0x15}},
      {abra, 6, {0x0A, 0x50, 0x82, 0x4A, 0x60, 0xA5, 0x0C, 0x40, 0xA5, 0x10, 0x6D, 0x66, 0x9E, 0x17, 0xCF, 0x0D, 0x1D,
                 0xAE, 0xDF, 0x59, 0x15}},
      {abra, 7, {0x84, 0x03, 0x21, 0x13, 0x18, 0x40, 0xE0, 0x28, 0x40, 0x8E, 0x3E, 0x42, 0x93, 0x21, 0x3F, 0x81, 0x49,
                 0x23, 0x40, 0x44, 0xB5}},
      {runs, 5, {0x0A, 0x5D, 0x1F, 0xB9, 0x0E, 0x82, 0x7A, 0x27, 0xA2, 0x4F, 0xF4, 0xFF, 0x08, 0x20, 0x82}},
      {runs, 6, {0x0A, 0x54, 0xFF, 0x4C, 0x54, 0xFF, 0x80, 0x03, 0x98, 0x08, 0x20, 0x82}},
      {runs, 7, {0x84, 0x03, 0xAF, 0xEB, 0x33, 0xAF, 0x51, 0xF2, 0xCF, 0x32, 0x13, 0x21}},
  };
  for (const Case& c : cases) {
    const std::string what = escaped(c.input) + " method " + std::to_string(c.method);
    EXPECT_TRUE(sameBytes(c.data, arcCrunch(c.input, c.method))) << what;
    expectDecodes(c.method, c.data, c.input.size(), ArcDecodeResult::ok, c.input, what);
  }
}

// Every sample goes through all three methods, including the one meant to fill the table.
TEST(ArcHashedLzw, TheEncodersDataComesBack) {
  for (int method : {5, 6, 7})
    for (const Sample& s : samples())
      expectDecodes(method, arcCrunch(s.data, method), s.data.size(), ArcDecodeResult::ok, s.data,
                    std::string(s.name) + " method " + std::to_string(method));
}

// Data made with one hash names slots that the other hash fills differently. Either a bad result
// or other bytes will do; the test only rules out a good result with the right text.
TEST(ArcHashedLzw, HashesAreNotInterchangeable) {
  const Bytes data = text(5000, 9);
  const ArcDecoded wrong = decodeArcOnce(ArcMethod::crunched6, arcCrunch(data, 7), data.size(), true);
  EXPECT_FALSE(wrong.result == ArcDecodeResult::ok && wrong.out == data);
}

// 12-bit codes, high bit first.
Bytes twelveBitCodes(const std::vector<std::uint16_t>& codes) {
  // Each code adds its twelve bits from the highest down. An odd number of codes ends in the
  // middle of a byte, so zeros fill it up: one code makes two bytes, two codes make three.
  std::string bits;
  for (std::uint16_t code : codes)
    for (int bit = 11; bit >= 0; --bit) bits += ((code >> bit) & 1) != 0 ? '1' : '0';
  while (bits.size() % 8 != 0) bits += '0';
  Bytes out;
  for (std::size_t i = 0; i < bits.size(); i += 8) out.push_back(static_cast<std::uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  return out;
}

// When a string is followed by itself plus its own first letter, the encoder uses a code for an
// entry that the decoder has not made yet. The decoder must accept it only if the new string would
// land on exactly that slot.
TEST(ArcHashedLzw, CodesOfFreeSlots) {
  const Bytes kwkwk = arcCrunch(toBytes("aaa"), 5);
  ASSERT_EQ(kwkwk.size(), 3u);
  // The three bytes 0x89 0x00 0x95 hold two codes: the first byte and the high half of the second
  // give 0x890, the rest gives 0x095.
  const std::uint16_t first = static_cast<std::uint16_t>(kwkwk[0] << 4 | kwkwk[1] >> 4);
  ASSERT_EQ(first, 0x890) << "the slot of 'a' under the mid-square hash";
  const std::uint16_t second = static_cast<std::uint16_t>((kwkwk[1] & 0x0F) << 8 | kwkwk[2]);
  expectDecodes(5, kwkwk, 3, ArcDecodeResult::ok, toBytes("aaa"), "a code that lands where it names");
  // The size of 10 is more than the first code can fill, so the decoder has to go on to the bad
  // one. The a before it is still given.
  for (std::uint16_t elsewhere : {static_cast<std::uint16_t>(second + 1), static_cast<std::uint16_t>(0xFFF)})
    expectDecodes(5, twelveBitCodes({first, elsewhere}), 10, ArcDecodeResult::corrupt, toBytes("a"),
                  "a free slot that the next string does not land on");
  // As the first code it has no string before it that could define the entry, so nothing is given.
  expectDecodes(5, twelveBitCodes({second}), 3, ArcDecodeResult::corrupt, {}, "a free slot first");
}

// ---- methods 8 and 9 ----

const Bytes kAbraCrunched = {0x0C, 0x41, 0x84, 0x48, 0x09, 0x32, 0x24, 0x08, 0x91,
                             0x80, 0x03, 0x41, 0x20, 0x24, 0x68, 0x70, 0x21};

// Method 8 begins with the byte 0x0C, the code width of 12 bits, and method 9 has no such byte.
// The text has no runs and no 0x90, so the repeat layer of method 8 changes nothing and the codes
// after the first byte serve as the vector for method 9 too.
TEST(ArcDynamicLzw, VectorsOfArc521) {
  const Bytes abra = toBytes("ABRACADABRA ABRACADABRA");
  expectDecodes(8, kAbraCrunched, abra.size(), ArcDecodeResult::ok, abra, "crunched");
  expectDecodes(9, Bytes(kAbraCrunched.begin() + 1, kAbraCrunched.end()), abra.size(), ArcDecodeResult::ok, abra,
                "squashed");
  EXPECT_TRUE(sameBytes(kAbraCrunched, arcDynamicCrunch(abra, 8)));
  EXPECT_TRUE(sameBytes(Bytes(kAbraCrunched.begin() + 1, kAbraCrunched.end()), arcDynamicCrunch(abra, 9)));
}

TEST(ArcDynamicLzw, OnlyTwelveBitsAreDecoded) {
  const Bytes abra = toBytes("ABRACADABRA ABRACADABRA");
  // The codes stay good and only the width byte changes, so the refusal must come from that byte,
  // with no output.
  for (std::uint8_t bits : {0x0B, 0x0D, 0x10, 0x00}) {
    Bytes data = kAbraCrunched;
    data[0] = bits;
    expectDecodes(8, data, abra.size(), ArcDecodeResult::unsupported, {}, "bits byte " + std::to_string(bits));
  }
  // A correct width byte with no codes after it is data that ended early, unlike no data at all,
  // which is an empty file.
  expectDecodes(8, {0x0C}, 5, ArcDecodeResult::endsEarly, {}, "the bits byte alone");
}

// Joins lists of codes in order, so that a case can put the padding between its own codes.
std::vector<LzwCode> joined(std::initializer_list<std::vector<LzwCode>> parts) {
  std::vector<LzwCode> all;
  for (const std::vector<LzwCode>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Codes are written in groups of eight, and a clear makes the decoder skip the rest of its group.
// A clear in third place leaves 8 - 3 = 5 codes to skip, one in eighth place leaves none. The
// padding is 0x1FF, far past the table, so a decoder that read it as a code would fail.
TEST(ArcDynamicLzw, HandMadeCodes) {
  const auto nine = [](std::uint32_t value) { return LzwCode{value, 9}; };
  const std::vector<LzwCode> padding(5, nine(0x1FF));
  struct Case {
    const char* what;
    std::vector<LzwCode> codes;
    ArcDecodeResult result;  // with the original size the expected bytes' length
    Bytes expected;
  };
  // Code 256 is the clear and 257 the first new entry. After 'A', code 257 names the string now
  // being made, AA, which gives AAA in all. After the clear, 257 follows 'C' and gives CC, not the
  // AB it stood for before, which shows that the table was emptied.
  const std::vector<Case> cases = {
      {"a clear as the third code skips five codes of padding",
       joined({{nine('A'), nine('B'), nine(256)}, padding, {nine('C'), nine('D')}}), ArcDecodeResult::ok,
       toBytes("ABCD")},
      {"a clear as the eighth code skips nothing",
       {nine('A'), nine('B'), nine('C'), nine('D'), nine('E'), nine('F'), nine('G'), nine(256), nine('H'), nine('I')},
       ArcDecodeResult::ok, toBytes("ABCDEFGHI")},
      {"a clear resets the table", joined({{nine('A'), nine('B'), nine(256)}, padding, {nine('C'), nine(257)}}),
       ArcDecodeResult::ok, toBytes("ABCCC")},
      {"a code that names the entry being defined", {nine('A'), nine(257)}, ArcDecodeResult::ok, toBytes("AAA")},
      {"a code past it", {nine('A'), nine(258)}, ArcDecodeResult::corrupt, toBytes("A")},
      {"a first code past the bytes", {nine(257)}, ArcDecodeResult::corrupt, {}},
      {"a clear first", {nine(256), nine('A')}, ArcDecodeResult::corrupt, {}},
  };
  for (const Case& c : cases) {
    const Bytes codes = packCodesLowFirst(c.codes);
    // A corrupt case asks for one byte more than its good codes give. With the exact size the
    // decoder would stop before it met the bad code.
    const std::size_t size = c.expected.size() + (c.result == ArcDecodeResult::ok ? 0 : 1);
    expectDecodes(9, codes, size, c.result, c.expected, std::string(c.what) + ", squashed");
    // Through the repeat layer, with nothing to repeat, method 8 gives the same.
    expectDecodes(8, concat({{0x0C}, codes}), size, c.result, c.expected, std::string(c.what) + ", crunched");
    // With one byte more asked, the bits left over in the last byte are too few for a nine-bit
    // code, so the data has ended early.
    if (c.result == ArcDecodeResult::ok)
      expectDecodes(9, codes, size + 1, ArcDecodeResult::endsEarly, c.expected, std::string(c.what) + ", a byte more");
  }
  // Only one code follows the clear where five are to be skipped.
  expectDecodes(9, packCodesLowFirst({nine('A'), nine('B'), nine(256), nine(0)}), 3, ArcDecodeResult::endsEarly,
                toBytes("AB"), "the data ends inside the padding");
}

// The intervals differ so that the clears do not all fall at the same place in a group. The
// encoder and the decoder must agree on the padding after each, or everything that follows is read
// out of step.
TEST(ArcDynamicLzw, TheEncodersDataComesBackWithClearsAnywhereInAGroup) {
  for (int method : {8, 9})
    for (const Sample& s : samples())
      for (std::size_t every : {0u, 1u, 2u, 3u, 5u, 7u, 8u, 100u, 1001u}) {
        ArcDynamicOptions options;
        options.clearEvery = every;
        expectDecodes(method, arcDynamicCrunch(s.data, method, options), s.data.size(), ArcDecodeResult::ok, s.data,
                      std::string(s.name) + " method " + std::to_string(method) + " clear every " +
                          std::to_string(every));
      }
}

// Here the encoder goes on with the table as it is once it is full. The decoder must then stop
// adding entries too, and still read the later codes correctly.
TEST(ArcDynamicLzw, AFullTableStaysFullWithoutAClear) {
  ArcDynamicOptions options;
  options.clearWhenFull = false;
  // This is the sample named FillsTheTables, 260,000 bytes long.
  const Bytes data = samples()[3].data;
  for (int method : {8, 9})
    expectDecodes(method, arcDynamicCrunch(data, method, options), data.size(), ArcDecodeResult::ok, data,
                  "method " + std::to_string(method));
}

// ---- every method ----

// Every method's data for a sample, as the tests' encoders write it.
Bytes encoded(int method, const Bytes& data) {
  // Unlike the earlier squeezed round trip, method 4 gets its whole end code here. Methods 1 and 2
  // are stored and come back as they are; the default is for 8 and 9.
  switch (method) {
    case 1:
    case 2: return data;
    case 3: return arcRepeatEncode(data);
    case 4: {
      const Bytes repeated = repeatEncode(data);
      const SqTree tree = buildSqTree(sqFrequencies(repeated));
      std::string bits;
      for (std::uint8_t symbol : repeated) bits += tree.codes[symbol];
      return squeezedBody(tree.nodes, bits + tree.codes[kSqEndOfData]);
    }
    case 5:
    case 6:
    case 7: return arcCrunch(data, method);
    default: return arcDynamicCrunch(data, method);
  }
}

// Even a size of 1000 gives a good, empty result when there is no data. The squeezed node count
// and the width byte of method 8 must therefore not be asked for before the check for empty data.
TEST(ArcDecoders, NoDataIsAnEmptyFileForEveryMethodAndNothingIsRead) {
  for (int method = 1; method <= 9; ++method)
    for (std::uint64_t size : {0u, 1u, 1000u}) {
      const ArcDecoded decoded = decodeArcEveryWay(methodOf(method), {}, size);
      EXPECT_EQ(arcResultName(decoded.result), "ok") << "method " << method << " size " << size;
      EXPECT_TRUE(decoded.out.empty()) << "method " << method;
    }
}

// The data holds far more than each size asks for, so a decoder that ran on to the end of its
// input would give too much. Stored data is the exception and comes whole, even for a size of 0.
TEST(ArcDecoders, NeverMoreThanTheOriginalSizeExceptStored) {
  const Bytes data = text(20000, 5);
  for (int method = 1; method <= 9; ++method) {
    const Bytes coded = encoded(method, data);
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4097}, data.size() - 1}) {
      const bool stored = method <= 2;
      const Bytes expected = stored ? data : Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
      expectDecodes(method, coded, size, ArcDecodeResult::ok, expected,
                    "method " + std::to_string(method) + " size " + std::to_string(size));
      // Nothing beyond what the size needs is read.
      if (!stored && size > 0 && size <= 4097) {
        // The size one byte short of the whole is left out of this check, because the last code
        // can stand for several bytes and would be needed for both.
        const ArcDecoded whole = decodeArcOnce(methodOf(method), coded, data.size(), false);
        const ArcDecoded part = decodeArcOnce(methodOf(method), coded, size, false);
        EXPECT_LT(part.consumed, whole.consumed) << "method " << method << " size " << size;
      }
    }
  }
}

// The value 0x82 would be method 2 if its high bit were dropped; it must be refused as it stands.
TEST(ArcDecoders, OtherMethodsAreUnsupported) {
  for (int method : {0, 10, 11, 12, 20, 30, 31, 40, 0x82})
    expectDecodes(method, toBytes("data"), 4, ArcDecodeResult::unsupported, {}, "method " + std::to_string(method));
}

// Cut at every byte of the first few KB (then more sparsely), each method's
// data ends early or is found corrupt, having given a start of the bytes,
// and never reads past the cut.
TEST(ArcDecoders, DataCutAtEveryByteEndsEarly) {
  // The mix gives each method something of its own to be cut in: words, bytes with little to pack,
  // a run of the repeat mark itself, and words again.
  const Bytes data = concat({text(6000, 6), randomBytes(1500, 7), Bytes(400, 0x90), text(3000, 8)});
  for (int method = 3; method <= 9; ++method) {
    const Bytes coded = encoded(method, data);
    // The cuts begin at 1 because no data at all is a good, empty file. Past 3,072 bytes the step
    // grows to 61, which keeps the number of runs down.
    for (std::size_t cut = 1; cut < coded.size(); cut += cut < 3072 ? 1 : 61) {
      const Bytes part(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(cut));
      // Every second cut switches the last argument, so both of its settings are tried over the
      // series without decoding each cut twice.
      const ArcDecoded decoded = decodeArcOnce(methodOf(method), part, data.size(), cut % 2 == 0);
      const std::string what = "method " + std::to_string(method) + " cut at " + std::to_string(cut);
      if (decoded.result == ArcDecodeResult::ok) {
        // Only the end code's bytes were cut.
        ASSERT_TRUE(sameBytes(data, decoded.out)) << what;
        continue;
      }
      ASSERT_TRUE(decoded.result == ArcDecodeResult::endsEarly || decoded.result == ArcDecodeResult::corrupt)
          << what << ": " << arcResultName(decoded.result);
      // The length is checked first because the comparison after it walks the sample for as many
      // bytes as were decoded and must not run past its end. ASSERT stops at the first bad cut,
      // where thousands could follow.
      ASSERT_LT(decoded.out.size(), data.size()) << what;
      ASSERT_TRUE(std::equal(decoded.out.begin(), decoded.out.end(), data.begin())) << what;
    }
    if (method >= 8 || method == 3) {
      // The ways agree on a few cuts too.
      for (std::size_t cut : {std::size_t{1}, coded.size() / 3, coded.size() - 1}) {
        // Only the agreement of the ways is checked here, inside the helper, so the result is not
        // used. Three cuts are enough for this slower check: almost nothing, a third, and all but
        // the last byte.
        const Bytes part(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(cut));
        decodeArcEveryWay(methodOf(method), part, data.size());
      }
    }
  }
}

}  // namespace
}  // namespace zobrix::testing
