// The PMarc decoders (-pm1-, -pm2-) driven directly, every case decoded
// four ways (fast and reference walk, each from a source that hands out
// one byte at a time and from one that shows what it holds), which must
// agree on the bytes, the ending and the bytes taken: the byte list, the
// format's hand-made vectors and the cases around the end of the data,
// damaged tables, every fixture member against its manifest, round trips
// through the tests' encoders (every start table, every way of renewing
// the tables, copies across every table point), cut and damaged data, and
// the fast walk's reads held to the reference's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_text.h"
#include "codec/crc16_arc.h"
#include "codec/pmarc_byte_list.h"
#include "codec/pmarc_pm1_decoder.h"
#include "codec/pmarc_pm2_decoder.h"
#include "support/arc_tools.h"
#include "support/bytes.h"
#include "support/collecting_sink.h"
#include "support/codec_fixtures.h"
#include "support/lzh_members.h"
#include "support/pmarc_encoder.h"
#include "support/process_runner.h"
#include "support/read_log_source.h"
#include "support/sample_text.h"
#include "support/sha256.h"
#include "support/strict_source.h"

namespace zobrix::testing {
namespace {

using codec::Ending;
using codec::Walk;

enum class Pmarc { pm1, pm2 };

const char* nameOf(Pmarc method) { return method == Pmarc::pm1 ? "-pm1-" : "-pm2-"; }

struct Decoded {
  Ending ending = Ending::corrupt;
  Bytes out;
  std::uint16_t crc = 0;
  std::size_t consumed = 0;  // bytes taken from the byte-at-a-time source
};

struct Decoders {
  codec::Pm1Decoder pm1;
  codec::Pm2Decoder pm2;
};

// One pair for every test, as a reader keeps one for every member.
Decoders& decoders() {
  static const auto made = std::make_unique<Decoders>();
  return *made;
}

template <Walk How, class In, class Out>
Ending runDecoder(Pmarc method, In& source, Out& sink, std::uint64_t size) {
  return method == Pmarc::pm1 ? decoders().pm1.run<How>(source, sink, size) : decoders().pm2.run<How>(source, sink, size);
}

template <Walk How, bool Buffered>
Decoded decodeOnce(Pmarc method, const Bytes& data, std::uint64_t size) {
  StrictSource<Buffered> source(data);
  RunCollectingSink collected;
  codec::Crc16ArcSink<RunCollectingSink> sink{collected};
  Decoded decoded;
  decoded.ending = runDecoder<How>(method, source, sink, size);
  decoded.out = std::move(collected.out);
  decoded.crc = sink.crc;
  decoded.consumed = source.position;
  return decoded;
}

std::string endingText(Ending ending) { return std::string(codec::endingName(ending)); }

// The four ways, held to each other; the fast walk's result, from the
// buffered source.
Decoded decodeEveryWay(Pmarc method, const Bytes& data, std::uint64_t size) {
  const Decoded fast = decodeOnce<Walk::fast, true>(method, data, size);
  const Decoded fastBytewise = decodeOnce<Walk::fast, false>(method, data, size);
  const Decoded reference = decodeOnce<Walk::reference, false>(method, data, size);
  const Decoded referenceBuffered = decodeOnce<Walk::reference, true>(method, data, size);
  for (const Decoded* other : {&fastBytewise, &reference, &referenceBuffered}) {
    EXPECT_EQ(endingText(other->ending), endingText(fast.ending)) << "the walks end differently";
    EXPECT_TRUE(sameBytes(fast.out, other->out)) << "the walks give different bytes";
  }
  EXPECT_EQ(fastBytewise.consumed, reference.consumed) << "the walks take different bytes";
  EXPECT_EQ(referenceBuffered.consumed, reference.consumed) << "the reference walk took bytes ahead";
  EXPECT_LE(fast.out.size(), size);
  Decoded result = fast;
  result.consumed = reference.consumed;
  return result;
}

// Bits given as '0' and '1' (spaces ignored), the first the high bit of
// the first byte; the last byte padded with zero bits.
Bytes highBits(std::string_view bits) {
  Bytes out;
  int used = 8;
  for (char bit : bits) {
    if (bit == ' ') continue;
    if (used == 8) {
      out.push_back(0);
      used = 0;
    }
    if (bit == '1') out.back() = static_cast<std::uint8_t>(out.back() | 0x80u >> used);
    ++used;
  }
  return out;
}

std::size_t bitCount(std::string_view bits) {
  return static_cast<std::size_t>(std::count_if(bits.begin(), bits.end(), [](char c) { return c != ' '; }));
}

// ---- the byte list ----

TEST(PmarcByteList, StartsInTheFormatsOrder) {
  const codec::PmarcByteList list;
  struct Place {
    unsigned position;
    std::uint8_t byte;
  };
  // The ends of each of the five runs.
  for (const Place& place : {Place{0, 0x20}, {1, '!'}, {33, 'A'}, {95, 0x7F}, {96, 0x00}, {127, 0x1F}, {128, 0xA0},
                             {191, 0xDF}, {192, 0x80}, {223, 0x9F}, {224, 0xE0}, {255, 0xFF}})
    EXPECT_EQ(list.at(place.position), place.byte) << "position " << place.position;
}

TEST(PmarcByteList, FastMovesAreTheReferences) {
  codec::PmarcByteList fast;
  codec::PmarcByteList reference;
  std::mt19937 random(5);
  for (int step = 0; step < 20000; ++step) {
    // Positions near the front far more often, as real literals are; runs
    // of moves of bytes found anywhere, repeated bytes among them, now and
    // then long enough to hold every byte value.
    auto position = [&] { return static_cast<unsigned>(random() % 4 == 0 ? random() % 256 : random() % 20); };
    if (step % 2 == 0) {
      const unsigned at = position();
      ASSERT_EQ(fast.take(at), reference.takeReference(at));
    } else {
      const bool everyValue = step % 100 == 1;
      Bytes moved(everyValue ? 3000 : random() % 12);
      for (std::uint8_t& byte : moved) byte = everyValue ? static_cast<std::uint8_t>(random()) : reference.at(position());
      fast.moveToFront(moved.data(), moved.size());
      for (std::uint8_t byte : moved) reference.moveToFrontReference(byte);
    }
    ASSERT_TRUE(fast == reference) << "after step " << step;
  }
}

// ---- hand-made streams ----

struct Vector {
  const char* what;
  Pmarc method;
  Bytes data;
  std::uint64_t size;
  const char* ending;
  Bytes out;
  std::size_t consumed;  // bytes a decode takes when each is fetched as needed
};

void expectVector(const Vector& v) {
  SCOPED_TRACE(v.what);
  const Decoded decoded = decodeEveryWay(v.method, v.data, v.size);
  EXPECT_EQ(endingText(decoded.ending), v.ending);
  EXPECT_TRUE(sameBytes(v.out, decoded.out));
  EXPECT_EQ(decoded.consumed, v.consumed);
}

TEST(Pm1Vectors, TheFormatsStreamsAndTheEndOfTheData) {
  const Bytes bangs = {0xF4, 0x08, 0x00, 0x00};
  const Bytes abab = {0xED, 0xC3, 0x8B, 0x80, 0x40};
  // t = 30; a run of three literals that reaches the size with one bit of
  // the data left, where the copy that would follow the run is not sent.
  const std::string_view oneBitLeft = "11110 1 10 00001 00010 00011";
  ASSERT_EQ(bitCount(oneBitLeft) % 8, 7u);
  const Vector vectors[] = {
      {"!!!!!", Pmarc::pm1, bangs, 5, "ok", toBytes("!!!!!"), 4},
      {"ABABABAB", Pmarc::pm1, abab, 8, "ok", toBytes("ABABABAB"), 5},
      {"a run that reaches the size: the copy after it is not read", Pmarc::pm1, bangs, 1, "ok", toBytes("!"), 2},
      {"a copy cut at the size", Pmarc::pm1, bangs, 2, "ok", toBytes("!!"), 3},
      {"one bit left after the last byte", Pmarc::pm1, highBits(oneBitLeft), 3, "ok", toBytes("!\"#"), 3},
      // The last byte's four padding bits begin a copy (0, range 0) that
      // zeros past the end finish: distance 0, two more bytes.
      {"a copy begun in the padding is finished with zero bits", Pmarc::pm1, bangs, 7, "ok", toBytes("!!!!!!!"), 4},
      {"a command due with no bit left ends early", Pmarc::pm1, bangs, 8, "ends-early", toBytes("!!!!!!!"), 4},
      {"no data at all", Pmarc::pm1, {}, 1, "ends-early", {}, 0},
      {"an empty file reads nothing", Pmarc::pm1, bangs, 0, "ok", {}, 0},
      // t = 31: class 0 with no bits; the literal is list[1], then a copy
      // of distance 1 with only one byte output.
      {"a copy from before the first byte", Pmarc::pm1, highBits("11111 1 00 0001 0 000001"), 5, "corrupt",
       toBytes("!"), 3},
      // t = 17 has no code for class 0 or 1, and so no code begins 01...
      // except class 2's: 01 00001 is list[33].
      {"t = 17, class 2", Pmarc::pm1, highBits("10001 1 00 01 00001"), 1, "ok", toBytes("A"), 2},
  };
  for (const Vector& v : vectors) expectVector(v);
}

TEST(Pm2Vectors, TheFormatsStreamsAndTheirEdges) {
  const Bytes bangs = {0x24, 0xA4, 0x00, 0x04, 0x60, 0x40};
  const Bytes abab = {0x34, 0x91, 0x00, 0x90, 0x00, 0x04, 0x28, 0x20};
  // n = 29, m = 0: the only command is the copy of 256 bytes at distance
  // 0, with no bits and no distance table: the window's spaces.
  const Bytes spaces = highBits("0 11101 000");
  const Vector vectors[] = {
      {"!!!!!", Pmarc::pm2, bangs, 5, "ok", toBytes("!!!!!"), 6},
      {"ABABABAB", Pmarc::pm2, abab, 8, "ok", toBytes("ABABABAB"), 8},
      {"stopped inside a copy", Pmarc::pm2, abab, 5, "ok", toBytes("ABABA"), 8},
      {"data ending inside a command", Pmarc::pm2, Bytes(bangs.begin(), bangs.begin() + 5), 5, "ends-early",
       toBytes("!"), 5},
      {"an empty file reads nothing", Pmarc::pm2, bangs, 0, "ok", {}, 0},
      {"no data at all", Pmarc::pm2, {}, 1, "ends-early", {}, 0},
      {"copy code 20: 256 spaces from the window", Pmarc::pm2, spaces, 256, "ok", Bytes(256, ' '), 2},
      // Past 4,096 bytes a bit says whether tables follow: the padding's
      // zeros keep the table, until at the eighth such point (32,768)
      // there is no bit left.
      {"commands of no bits run until a table point finds no bit", Pmarc::pm2, spaces, 40000, "ends-early",
       Bytes(32768, ' '), 2},
      {"copy code 21 is refused", Pmarc::pm2, highBits("0 11110 000 001 000 000 000 000"), 4, "corrupt", {}, 3},
      {"copy code 22 is refused", Pmarc::pm2, highBits("0 11111 000 001 000 000 000 000"), 4, "corrupt", {}, 3},
  };
  for (const Vector& v : vectors) expectVector(v);
}

// Tables that cannot be, each refused before any byte comes out, or at
// the first command that needs what they lack.
TEST(Pm2Tables, DamagedTablesAreCorrupt) {
  struct Case {
    const char* what;
    std::string_view bits;
    const char* out;
  };
  const Case cases[] = {
      {"no symbols and m = 0", "0 00000 000", ""},
      {"three codes of length 1", "0 00011 001 001 1 1 1", ""},
      {"a code longer than 16 bits", "0 00010 111 100 0001 1011", ""},  // m = 7, v = 11: 17 bits
      {"no code at all", "0 01000 001 000", ""},
      // One symbol (0) of length 1: the pattern 1 is unused.
      {"an unused pattern", "0 00001 001 001 1 0 001 1", "!"},
      // Symbols 3 and 12 (a copy of code 4), the distance table over full.
      {"a distance table of three codes of length 1", "0 01101 001 001 0001000000001 001 001 001 000 000", ""},
      // Symbols 3 and 12 and a distance table of no code: the copy needs one.
      {"a copy with no distance code", "0 01101 001 001 0001000000001 000 000 000 000 000 0 00001 1", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = decodeEveryWay(Pmarc::pm2, highBits(c.bits), 10);
    EXPECT_EQ(endingText(decoded.ending), "corrupt");
    EXPECT_TRUE(sameBytes(toBytes(c.out), decoded.out));
  }
  // The longest code the tables allow, 16 bits (m = 7, v = 10), beside
  // one of 7 bits: symbol 0's code is seven 0s, then its 3 plain bits.
  const Decoded longest = decodeEveryWay(Pmarc::pm2, highBits("0 00010 111 100 0001 1010 0000000 000"), 1);
  EXPECT_EQ(endingText(longest.ending), "ok");
  EXPECT_TRUE(sameBytes(toBytes(" "), longest.out));
}

// ---- the fixtures ----

struct FixtureMember {
  std::string archive;
  LzhMember member;
  std::vector<std::string> row;  // its manifest row
};

std::vector<FixtureMember> findFixtureMembers() {
  std::vector<FixtureMember> found;
  const std::string manifest = sharedFixture("lzh/MANIFEST.tsv");
  if (manifest.empty()) return found;
  std::string archive;
  std::vector<LzhMember> members;
  std::size_t next = 0;
  for (const std::vector<std::string>& row : tsvRows(manifest)) {
    if (row.size() < 11 || (row[2] != "-pm1-" && row[2] != "-pm2-") || row[8] != "ok") continue;
    if (row[0] != archive) {
      archive = row[0];
      members = lzhMembers(readFile(sharedFixture("lzh/" + archive)));
      next = 0;
    }
    while (next < members.size() && members[next].name != row[1]) ++next;
    if (next == members.size()) {
      ADD_FAILURE() << archive << ": no member " << row[1];
      continue;
    }
    found.push_back({archive, members[next++], row});
  }
  return found;
}

const std::vector<FixtureMember>& fixtureMembers() {
  static const std::vector<FixtureMember> found = findFixtureMembers();
  return found;
}

Pmarc methodOf(const LzhMember& member) { return member.method == "-pm1-" ? Pmarc::pm1 : Pmarc::pm2; }

TEST(PmarcFixtures, EveryMemberDecodesToItsManifest) {
  if (fixtureMembers().empty()) GTEST_SKIP() << "the shared fixtures are not here";
  for (const FixtureMember& fixture : fixtureMembers()) {
    SCOPED_TRACE(fixture.archive + " " + fixture.member.name);
    const Decoded decoded = decodeEveryWay(methodOf(fixture.member), fixture.member.data, fixture.member.originalSize);
    EXPECT_EQ(endingText(decoded.ending), "ok");
    EXPECT_EQ(std::to_string(decoded.out.size()), fixture.row[6]);
    EXPECT_EQ(sha256Hex(decoded.out), fixture.row[10]);
    char crc[8];
    std::snprintf(crc, sizeof crc, "%04x", decoded.crc);
    EXPECT_EQ(crc, fixture.row[7]);
    EXPECT_EQ(decoded.crc, fixture.member.crc);
  }
}

// Each of pm1.pma's members opens with its own start table.
TEST(PmarcFixtures, ThePm1ArchiveHasEveryStartTable) {
  std::vector<bool> seen(codec::kPm1StartTables, false);
  for (const FixtureMember& fixture : fixtureMembers())
    if (fixture.member.method == "-pm1-" && !fixture.member.data.empty()) seen[fixture.member.data[0] >> 3] = true;
  if (fixtureMembers().empty()) GTEST_SKIP() << "the shared fixtures are not here";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), codec::kPm1StartTables);
}

// ---- round trips through the tests' encoders ----

struct Input {
  const char* name;
  Bytes data;
};

// What the decoders meet: text, prose, machine code, random bytes, long
// runs, every byte value, and the smallest.
const std::vector<Input>& inputs() {
  static const std::vector<Input> made = [] {
    Bytes everyByte;
    for (int round = 0; round < 4; ++round)
      for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<std::uint8_t>(round % 2 ? 255 - b : b));
    return std::vector<Input>{
        {"text", bench::sampleText(30000, 1)},
        {"prose", variedProse(24000, 2)},
        {"machine code", bench::programBinary(30000)},
        {"random", randomBytes(12000, 3)},
        {"runs", runsAndRepeatMarks()},
        {"every byte value", everyByte},
        {"one byte", toBytes("Q")},
        {"two bytes", toBytes("QQ")},
        {"empty", {}},
    };
  }();
  return made;
}

void expectRoundTrip(Pmarc method, const Bytes& coded, const Bytes& data, const std::string& what) {
  SCOPED_TRACE(what);
  const Decoded decoded = decodeEveryWay(method, coded, data.size());
  EXPECT_EQ(endingText(decoded.ending), "ok");
  EXPECT_TRUE(sameBytes(data, decoded.out));
  EXPECT_EQ(decoded.crc, codec::crc16Arc(data));
}

TEST(Pm1RoundTrips, EveryInput) {
  for (const Input& input : inputs()) {
    for (bool matches : {true, false}) {
      const std::optional<Bytes> coded = pm1Encode(input.data, {std::nullopt, matches});
      ASSERT_TRUE(coded) << input.name;
      expectRoundTrip(Pmarc::pm1, *coded, input.data, std::string(input.name) + (matches ? "" : ", literals only"));
    }
  }
}

// A byte taken from list position `position` again and again: every
// literal of one class.
Bytes takenFrom(unsigned position, std::size_t n) {
  codec::PmarcByteList list;
  Bytes out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(list.takeReference(position));
  return out;
}

TEST(Pm1RoundTrips, EveryStartTable) {
  // Text uses classes 0 to 3 or so; t = 17 codes only 2 to 4, t = 31 only 0.
  const Bytes text = bench::sampleText(20000, 4);
  const Bytes classThree = takenFrom(100, 3000);
  const Bytes punctuation = [] {
    Bytes out = randomBytes(3000, 6);
    for (std::uint8_t& byte : out) byte = static_cast<std::uint8_t>(0x20 + byte % 16);
    return out;
  }();
  for (int t = 0; t < codec::kPm1StartTables; ++t) {
    int coded = 0;
    for (const Bytes* data : {&text, &classThree, &punctuation}) {
      for (bool matches : {true, false}) {
        const std::optional<Bytes> stream = pm1Encode(*data, {t, matches});
        if (!stream) continue;
        ++coded;
        ASSERT_EQ((*stream)[0] >> 3, t);
        expectRoundTrip(Pmarc::pm1, *stream, *data, "t = " + std::to_string(t));
      }
    }
    EXPECT_GT(coded, 0) << "no input could be coded with t = " << t;
  }
}

TEST(Pm2RoundTrips, EveryInputEveryRenewal) {
  for (const Input& input : inputs()) {
    for (Pm2Renewal renewal : {Pm2Renewal::every, Pm2Renewal::never, Pm2Renewal::alternate}) {
      for (bool before : {true, false}) {
        const Bytes coded = pm2Encode(input.data, {renewal, true, before});
        expectRoundTrip(Pmarc::pm2, coded, input.data,
                        std::string(input.name) + ", renewal " + std::to_string(static_cast<int>(renewal)) +
                            (before ? "" : ", nothing before the start"));
      }
    }
    expectRoundTrip(Pmarc::pm2, pm2Encode(input.data, {Pm2Renewal::every, false}), input.data,
                    std::string(input.name) + ", literals only");
  }
}

// -pm1-'s copies are coded by how many bytes came before them: a copy of
// each range begun just before and just at each count where its coding
// changes.
TEST(Pm1RoundTrips, CopiesAtEveryCountWhereTheirCodingChanges) {
  struct Copy {
    unsigned length;
    unsigned distance;
  };
  for (std::size_t count : {64u, 320u, 576u, 832u, 1088u, 1600u, 2624u, 2880u, 3136u, 3648u, 4672u, 6720u}) {
    for (std::size_t at : {count - 1, count}) {
      // Ranges 0 and 1 (two bytes), then 2 to 5.
      for (const Copy copy : {Copy{2, 10}, Copy{2, 200}, Copy{10, 10}, Copy{10, 300}, Copy{10, 600}, Copy{10, 2700}}) {
        if (copy.distance > at) continue;
        Bytes data = randomBytes(at, static_cast<std::uint32_t>(at));
        data.insert(data.end(), data.end() - copy.distance, data.end() - copy.distance + copy.length);
        data = concat({data, randomBytes(20, 1)});
        expectRoundTrip(Pmarc::pm1, *pm1Encode(data), data,
                        "a copy of " + std::to_string(copy.length) + " from " + std::to_string(copy.distance) +
                            " back at " + std::to_string(at));
      }
    }
  }
}

// A long copy across each table point, so that the tables' bits follow a
// copy's and the copy's bytes are counted on both sides of the point.
TEST(PmarcRoundTrips, CopiesAcrossEveryTablePoint) {
  // Random bytes, but for a block of 300 that comes again from 100 bytes
  // before each point, within reach of the one before.
  const Bytes block = randomBytes(300, 7);
  Bytes data = block;
  for (std::size_t point : {1024u, 2048u, 4096u, 8192u, 12288u, 16384u})
    data = concat({data, randomBytes(point - 100 - data.size(), static_cast<std::uint32_t>(point)), block});
  for (Pm2Renewal renewal : {Pm2Renewal::every, Pm2Renewal::never, Pm2Renewal::alternate})
    expectRoundTrip(Pmarc::pm2, pm2Encode(data, {renewal}), data, "-pm2-");
  expectRoundTrip(Pmarc::pm1, *pm1Encode(data), data, "-pm1-");
}

// ---- cut and damaged data ----

struct Coded {
  std::string what;
  Pmarc method;
  Bytes data;
  Bytes original;
};

std::vector<Coded> findCodedSamples() {
  std::vector<Coded> samples;
  const Bytes text = bench::sampleText(9000, 8);
  const Bytes code = bench::programBinary(9000);
  samples.push_back({"-pm1- text", Pmarc::pm1, *pm1Encode(text), text});
  samples.push_back({"-pm1- machine code", Pmarc::pm1, *pm1Encode(code), code});
  samples.push_back({"-pm2- text", Pmarc::pm2, pm2Encode(text), text});
  samples.push_back({"-pm2- machine code", Pmarc::pm2, pm2Encode(code, {Pm2Renewal::alternate}), code});
  // The small -pm2- members and one of pm1.pma's, whose members are all alike.
  for (const FixtureMember& fixture : fixtureMembers()) {
    const LzhMember& member = fixture.member;
    if (member.method == "-pm2-" ? member.data.size() > 8000 : member.name != "DATA_00.BIN") continue;
    const Decoded whole = decodeOnce<Walk::reference, false>(methodOf(member), member.data, member.originalSize);
    samples.push_back({fixture.archive + " " + member.name, methodOf(member), member.data, whole.out});
  }
  return samples;
}

const std::vector<Coded>& codedSamples() {
  static const std::vector<Coded> samples = findCodedSamples();
  return samples;
}

// Data cut short ends early, having given the bytes the whole data gives
// up to there. -pm1- finishes a step begun before the cut with zero bits,
// so its last step's bytes may differ, and where that step reached the
// size it ends ok.
TEST(PmarcDamage, CutDataEndsEarlyWithWhatCameBefore) {
  for (const Coded& sample : codedSamples()) {
    SCOPED_TRACE(sample.what);
    const std::size_t needed = decodeOnce<Walk::fast, false>(sample.method, sample.data, sample.original.size()).consumed;
    // Every cut in the first and last bytes, a stride in between.
    const std::size_t stride = std::max<std::size_t>(1, needed / 24);
    for (std::size_t cut = 0; cut < needed; cut = cut < 16 || cut + 32 >= needed ? cut + 1 : cut + stride) {
      const Bytes part(sample.data.begin(), sample.data.begin() + static_cast<std::ptrdiff_t>(cut));
      const Decoded decoded = decodeEveryWay(sample.method, part, sample.original.size());
      const std::size_t lastStep = sample.method == Pmarc::pm1 ? 244 : 0;
      const std::size_t agreed = decoded.out.size() - std::min(decoded.out.size(), lastStep);
      ASSERT_TRUE(std::equal(decoded.out.begin(), decoded.out.begin() + static_cast<std::ptrdiff_t>(agreed), sample.original.begin()))
          << "cut at " << cut;
      if (decoded.ending == Ending::ok && sample.method == Pmarc::pm1) {
        ASSERT_EQ(decoded.out.size(), sample.original.size()) << "cut at " << cut;
      } else {
        ASSERT_EQ(endingText(decoded.ending), "ends-early") << "cut at " << cut << " of " << needed;
      }
    }
  }
}

// Flipped bits and plain garbage give whatever ending they give, the same
// by every walk: the tables' odd corners, the fast walk's fallbacks.
TEST(PmarcDamage, DamagedDataDecodesAlikeEveryWay) {
  std::mt19937 random(9);
  for (const Coded& sample : codedSamples()) {
    SCOPED_TRACE(sample.what);
    for (int flip = 0; flip < 16; ++flip) {
      Bytes damaged = sample.data;
      const std::size_t at = random() % damaged.size();
      damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      decodeEveryWay(sample.method, damaged, sample.original.size());
    }
  }
  for (int round = 0; round < 100; ++round) {
    const Bytes garbage = randomBytes(1 + random() % 3000, static_cast<std::uint32_t>(round));
    for (Pmarc method : {Pmarc::pm1, Pmarc::pm2}) {
      SCOPED_TRACE(std::string(nameOf(method)) + " garbage " + std::to_string(round));
      decodeEveryWay(method, garbage, random() % 40000);
    }
  }
}

// ---- what the sink has at each read ----

// The fast walk hands on every byte it has made before it asks for the
// next one: whenever it asks, however the source shows its bytes, the sink
// holds what the reference walk's held when it asked for the same byte.
TEST(PmarcReads, TheSinkHasAtEveryReadWhatTheReferenceGave) {
  for (const Coded& sample : codedSamples()) {
    SCOPED_TRACE(sample.what);
    auto readsOf = [&](bool reference, std::size_t piece) {
      RunCollectingSink sink;
      ReadLogSource source(sample.data, piece, [&] { return sink.out.size(); });
      const Ending ending = reference ? runDecoder<Walk::reference>(sample.method, source, sink, sample.original.size())
                                      : runDecoder<Walk::fast>(sample.method, source, sink, sample.original.size());
      EXPECT_EQ(endingText(ending), "ok");
      EXPECT_TRUE(sameBytes(sample.original, sink.out));
      return source.reads;
    };
    // The reference asks for every byte, one at a time.
    const std::vector<ReadLogSource::Read> byByte = readsOf(true, 1);
    std::vector<std::size_t> sinkAt(sample.data.size() + 1, SIZE_MAX);
    for (const ReadLogSource::Read& read : byByte) sinkAt[read.position] = read.sinkBytes;
    EXPECT_TRUE(readsOf(false, 1) == byByte);
    for (std::size_t piece : {std::size_t{5}, std::size_t{37}, std::size_t{4096}}) {
      for (const ReadLogSource::Read& read : readsOf(false, piece))
        ASSERT_EQ(read.sinkBytes, sinkAt[read.position]) << "pieces of " << piece << ", the read at " << read.position;
    }
  }
}

// ---- lhasa, an independent decoder ----

// The encoders' archives as lhasa extracts them: the inputs, so the round
// trips above meet the format as another decoder reads it.
TEST(PmarcOracle, LhasaExtractsTheEncodersArchives) {
  const char* lhasa = "/usr/bin/lhasa";
  if (!installed(lhasa)) GTEST_SKIP() << "lhasa is not installed";
  TempDir dir;
  for (const Input& input : inputs()) {
    if (input.data.empty()) continue;  // lhasa writes nothing for an empty member's -p
    const std::uint16_t crc = codec::crc16Arc(input.data);
    const auto size = static_cast<std::uint32_t>(input.data.size());
    const Bytes archive = concat({lzhLevel0Member("-pm1-", "pm1.bin", *pm1Encode(input.data), size, crc),
                                  lzhLevel0Member("-pm2-", "pm2.bin", pm2Encode(input.data), size, crc),
                                  lzhLevel0Member("-pm2-", "pm2k.bin", pm2Encode(input.data, {Pm2Renewal::alternate}), size, crc),
                                  {0x00}});
    dir.write("TEST.PMA", archive);
    for (const char* member : {"pm1.bin", "pm2.bin", "pm2k.bin"}) {
      SCOPED_TRACE(std::string(input.name) + " " + member);
      const RunResult run = runProgram(lhasa, {"-pq", "TEST.PMA", member}, {}, dir.path());
      EXPECT_EQ(run.exitStatus, 0) << describe(run);
      EXPECT_TRUE(sameBytes(input.data, run.out));
    }
  }
}

}  // namespace
}  // namespace zobrix::testing
