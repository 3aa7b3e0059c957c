// LZH member headers, their recognition, names and dates: which files are
// archives and where the first header is (self-extractors included), the
// fields of every header level with their extended headers, each fault as
// its own result, the end of the archive, paths cleaned into components,
// the time that wins and how it shows in two zones, and every real archive
// of the shared fixtures walked header by header against its manifest.
#include "codec/lzh_header.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/arc_recognition.h"
#include "codec/crc16_arc.h"
#include "codec/lzh_path.h"
#include "codec/lzh_recognition.h"
#include "codec/lzh_time.h"
#include "support/arc_writer.h"
#include "support/bytes.h"
#include "support/codec_fixtures.h"
#include "support/lzh_writer.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

using codec::LzhHeaderRead;
using codec::LzhKind;
using codec::LzhVerdict;

// Gives each result its own name so that EXPECT_STREQ prints words instead of enum numbers when a
// test fails. The switch has no default, so a compiler that warns about unhandled enumerators can
// point here when a result is added; a value outside the enum gives "?".
const char* readName(LzhHeaderRead read) {
  switch (read) {
    case LzhHeaderRead::ok: return "ok";
    case LzhHeaderRead::endMarker: return "endMarker";
    case LzhHeaderRead::endOfFile: return "endOfFile";
    case LzhHeaderRead::truncated: return "truncated";
    case LzhHeaderRead::notAHeader: return "notAHeader";
    case LzhHeaderRead::badLevel: return "badLevel";
    case LzhHeaderRead::headerTooSmall: return "headerTooSmall";
    case LzhHeaderRead::nameTooLong: return "nameTooLong";
    case LzhHeaderRead::badWordSize: return "badWordSize";
    case LzhHeaderRead::headerTooLarge: return "headerTooLarge";
    case LzhHeaderRead::badChecksum: return "badChecksum";
    case LzhHeaderRead::badHeaderCrc: return "badHeaderCrc";
    case LzhHeaderRead::extendedHeaderTooSmall: return "extendedHeaderTooSmall";
    case LzhHeaderRead::extendedHeaderPastEnd: return "extendedHeaderPastEnd";
    case LzhHeaderRead::extendedHeadersPastData: return "extendedHeadersPastData";
    case LzhHeaderRead::sizeTooLarge: return "sizeTooLarge";
  }
  return "?";
}

// The same service for recognition verdicts: the tests compare these texts, so a new verdict needs
// its own case here or it shows up as "?".
const char* verdictName(LzhVerdict verdict) {
  switch (verdict) {
    case LzhVerdict::archive: return "archive";
    case LzhVerdict::moreBytes: return "moreBytes";
    case LzhVerdict::emptyFile: return "emptyFile";
    case LzhVerdict::noArchive: return "noArchive";
  }
  return "?";
}

// Parses the bytes and checks the result in one step. The check is an EXPECT, so a header comes
// back even after a mismatch and the caller's own checks still run. Tests of a fault call it with
// the expected result and drop the returned header.
codec::LzhHeader parsed(const Bytes& bytes, LzhHeaderRead expected = LzhHeaderRead::ok) {
  codec::LzhHeader header;
  const LzhHeaderRead read = codec::parseLzhHeader(bytes, header);
  EXPECT_STREQ(readName(read), readName(expected));
  return header;
}

// The headers from `start` on, as a reader walks them: by their sizes, to
// the first thing that is not a whole header.
struct Walk {
  // Holds each header that parsed, including a last one whose data is cut off by the end of the
  // image.
  std::vector<codec::LzhHeader> headers;
  LzhHeaderRead stop = LzhHeaderRead::ok;  // what ended it; ok: a member's data ran past the end
  // The offset that was being parsed when the walk stopped. For an end marker or the end of the
  // file it is the position after the last member's data; for data past the end it is the offset
  // of the cut member's own header, not a place after it.
  std::size_t stopAt = 0;
};

// Parses a header, steps over it and its data by next(), and repeats. The offset grows with every
// sound header because next() counts the header itself, so the loop must reach a stop.
Walk walk(const Bytes& image, std::size_t start) {
  Walk result;
  std::size_t at = start;
  for (;;) {
    codec::LzhHeader header;
    // The span runs to the end of the image, not just to the end of one member. When the last
    // member ends exactly at the image's end, the span is empty and the parser answers endOfFile.
    result.stop = codec::parseLzhHeader(std::span(image).subspan(at), header);
    result.stopAt = at;
    if (result.stop != LzhHeaderRead::ok) return result;
    // Stored before the data is checked against the image, so a cut member still counts as a
    // header. The tests of truncated archives rely on that count.
    result.headers.push_back(header);
    // Only a member that runs beyond the image stops here, with stop still ok. Equality passes, so
    // the next round can tell an end marker from a plain end of file.
    if (at + header.next() > image.size()) return result;
    // The narrowing cast is fit here because the line above has just shown that the new offset is
    // no larger than image.size().
    at += static_cast<std::size_t>(header.next());
  }
}

// A member's path as the fixtures' manifest spells it: cleaned, a link's
// "path|target" cleaned as one path, each control byte shown as '?'.
std::string manifestName(const codec::LzhHeader& header) {
  // Two routes because lzhPath splits a link into components and target, while the manifest keeps
  // both in one field. A link therefore goes back to the joined text and is cleaned from there;
  // other members use the components as they are.
  const codec::LzhPath path = codec::lzhPath(header);
  std::string name = header.kind == LzhKind::symlink ? codec::joinedLzhPath(codec::cleanLzhPath(path.joined))
                                                     : codec::joinedLzhPath(path.components);
  // The cast matters where char is signed: a Shift-JIS byte such as 0x82 would be -126, count as
  // less than 0x20 and turn into '?'. Only 0x00-0x1F and 0x7F are to be replaced.
  for (char& byte : name)
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
  return name;
}

// ---------------------------------------------------------------- recognition

const Bytes kHello = toBytes("hello, world\r\n");

// The smallest whole archive at a given level: one stored member and its end marker. At level 0 it
// is 24 + 9 header bytes, 14 data bytes and the closing 0x00, 48 bytes in all.
Bytes plainArchive(int level) {
  return LzhWriter().member(lzhMember(level, "-lh0-", "HELLO.TXT", kHello)).end().build();
}

// PMarc's CP/M extractor: the jump 18 79, which doubles as H = 24 and a
// checksum, then a sound level-0 header of its own naming "-pms-".
Bytes pmsfxLead() {
  // The two-byte name gives H = 22 + 2 = 24 = 0x18, the first byte wanted. The second byte is the
  // checksum, which has to be steered to 0x79.
  LzhMemberPlan fake = lzhMember(0, "-pms-", "PM", {});
  // Cleared first so that the trial header's checksum leaves the attribute out. The checksum is a
  // sum modulo 256, so adding d to the attribute adds d to it: a trial sum of 0x30 would need an
  // attribute of 0x49 to reach 0x79. Any other change to the plan has to come before this step.
  fake.attribute = 0;
  fake.attribute = static_cast<uint8_t>(0x79 - lzhHeaderBytes(fake)[1]);
  Bytes lead = lzhHeaderBytes(fake);
  // The header takes 26 bytes; the filler brings the lead to 0x7B = 123 bytes, so an archive
  // appended to it starts at offset 0x7B, as the search test expects.
  lead.resize(0x7B, 0xC9);
  return lead;
}

// An Amiga LhASFX hunk file: "SFX!" at 44, the real archive's offset at 0x34,
// a small archive of its own (the decoy) in the code before it.
Bytes amigaSfx(const Bytes& decoy, const Bytes& real) {
  // 64 bytes leave room for the marker at 44-47 and the pointer at 0x34-0x37 (52-55), which don't
  // overlap. The decoy follows directly at 64.
  Bytes image(64, 0x4E);
  image[0] = 0x00, image[1] = 0x00, image[2] = 0x03, image[3] = 0xF3;
  image[44] = 'S', image[45] = 'F', image[46] = 'X', image[47] = '!';
  image = concat({image, decoy, Bytes(10, 0x4E)});
  // Known only after the decoy and its ten filler bytes are in place, so the pointer is filled in
  // afterwards. With a decoy of 42 bytes it is 64 + 42 + 10 = 116.
  const std::size_t at = image.size();
  // The offset is stored with its highest byte first, unlike the little-endian fields of the LZH
  // headers. For 116 the four bytes are 00 00 00 74.
  image[0x34] = static_cast<uint8_t>(at >> 24), image[0x35] = static_cast<uint8_t>(at >> 16);
  image[0x36] = static_cast<uint8_t>(at >> 8), image[0x37] = static_cast<uint8_t>(at);
  return concat({image, real});
}

TEST(LzhRecognition, AtOffsetZeroOnlyASoundHeaderIsAnArchive) {
  // H = 26 (a 4-byte name), checksum 2: the bytes 1A 02, which ARC's check
  // accepts (method 2, the name "-lh0-" up to the NUL of a 0 size).
  LzhMemberPlan arcLookalike = lzhMember(0, "-lh0-", "ABCD", {});
  // The attribute is the free byte that sets the checksum, as in pmsfxLead: zero it, read the sum,
  // then add what is missing to reach 2. The two ASSERTs below confirm both bytes before anything
  // is concluded from them.
  arcLookalike.attribute = 0;
  arcLookalike.attribute = static_cast<uint8_t>(0x02 - lzhHeaderBytes(arcLookalike)[1]);
  const Bytes lookalike = LzhWriter().member(arcLookalike).end().raw(Bytes(16, 0x1A)).build();
  ASSERT_EQ(lookalike[0], 0x1A);
  ASSERT_EQ(lookalike[1], 0x02);
  ASSERT_EQ(codec::recognizeArc(lookalike, lookalike.size()).verdict, codec::ArcVerdict::archive)
      << "why LZH is tried first";

  // The checksum, headerCrcValue, sizeField and compressedSize set on these plans override what
  // the writer would work out. Each plan is otherwise sound, so the result can only come from the
  // one changed value.
  LzhMemberPlan badSum = lzhMember(0, "-lh0-", "A.TXT", kHello);
  badSum.checksum = 0x00;
  LzhMemberPlan badCrc = lzhMember(2, "-lh5-", "A.TXT", kHello);
  badCrc.headerCrcValue = 0x1234;
  LzhMemberPlan level3 = lzhMember(3, "-lh0-", "A.TXT", kHello);
  // At level 3 sizeField is the word size at the start of the header. At levels 0 and 1 the same
  // plan field is H, and at level 2 it is T, so the meaning of an override depends on the level.
  level3.sizeField = 2;
  LzhMemberPlan lying = lzhMember(1, "-lh5-", "BIG.TXT", kHello);
  // The header claims 7004 bytes while the case supplies 3000. Recognition at offset 0 asks only
  // for a sound header, so the file still counts as an archive.
  lying.compressedSize = 7004;
  // At level 2 the name sits in an extended header of 1 + 5000 + 2 bytes, so the whole header is
  // 26 + 5003 = 5029 bytes. That is more than the recognition prefix holds, which is what brings
  // about moreBytes.
  LzhMemberPlan longName = lzhMember(2, "-lh0-", std::string(5000, 'n'), kHello);
  const Bytes longHeader = LzhWriter().member(longName).end().build();
  const Bytes archive = plainArchive(0);

  // Verdict and fault are checked separately: several faults lead to the same noArchive, and
  // truncated goes with noArchive or moreBytes depending on whether the file itself has the
  // missing bytes.
  struct Case {
    const char* what;
    Bytes file;
    LzhVerdict verdict;
    LzhHeaderRead fault;
  };
  // The 20-byte cut and the 5000-byte name both parse as truncated. The first file has no more
  // bytes to give, so it is noArchive; the second has, so it is moreBytes.
  const Case cases[] = {
      {"level 0", plainArchive(0), LzhVerdict::archive, LzhHeaderRead::ok},
      {"level 1", plainArchive(1), LzhVerdict::archive, LzhHeaderRead::ok},
      {"level 2", plainArchive(2), LzhVerdict::archive, LzhHeaderRead::ok},
      {"level 3", plainArchive(3), LzhVerdict::archive, LzhHeaderRead::ok},
      {"a level-0 header that begins 1A 02", lookalike, LzhVerdict::archive, LzhHeaderRead::ok},
      {"data past the end: a truncated member, still an archive",
       concat({lzhHeaderBytes(lying), Bytes(3000, 0x55)}), LzhVerdict::archive, LzhHeaderRead::ok},
      {"a 0-byte file", {}, LzhVerdict::emptyFile, LzhHeaderRead::endOfFile},
      {"a text holding -lh5-", toBytes("Use -lh5- when you pack, -lh0- for stored files.\r\n"),
       LzhVerdict::noArchive, LzhHeaderRead::notAHeader},
      {"a lone 0x00", {0x00}, LzhVerdict::noArchive, LzhHeaderRead::endMarker},
      {"wrong checksum", LzhWriter().member(badSum).end().build(), LzhVerdict::noArchive, LzhHeaderRead::badChecksum},
      {"wrong level-2 header CRC", LzhWriter().member(badCrc).end().build(), LzhVerdict::noArchive,
       LzhHeaderRead::badHeaderCrc},
      {"level 3 with word size 2", LzhWriter().member(level3).end().build(), LzhVerdict::noArchive,
       LzhHeaderRead::badWordSize},
      {"header cut short", Bytes(archive.begin(), archive.begin() + 20), LzhVerdict::noArchive,
       LzhHeaderRead::truncated},
      {"a header longer than the bytes given", longHeader, LzhVerdict::moreBytes, LzhHeaderRead::truncated},
      {"an ARC archive", toBytes("\x1A\x02HELLO.TXT\0\0\0\0\x05\0\0\0"), LzhVerdict::noArchive,
       LzhHeaderRead::notAHeader},
  };
  for (const Case& c : cases) {
    // Only the prefix is handed over, with the true file size beside it. The size is what lets the
    // recognizer tell a file that ends early from a caller that has not read enough yet.
    const std::size_t shown = std::min(c.file.size(), codec::kLzhRecognitionBytes);
    const codec::LzhRecognition got = codec::recognizeLzh({c.file.data(), shown}, c.file.size());
    EXPECT_STREQ(verdictName(got.verdict), verdictName(c.verdict)) << c.what;
    EXPECT_STREQ(readName(got.fault), readName(c.fault)) << c.what;
    EXPECT_EQ(got.start, 0u) << c.what;
    // The second call shows that asking for more bytes is not a dead end: with the whole file at
    // hand the same header is accepted.
    if (got.verdict == LzhVerdict::moreBytes) {
      EXPECT_EQ(got.needed, lzhHeaderBytes(longName).size()) << "the header, not its data";
      const codec::LzhRecognition again = codec::recognizeLzh(c.file, c.file.size());
      EXPECT_STREQ(verdictName(again.verdict), "archive") << c.what;
    }
  }
}

TEST(LzhRecognition, TheSearchFindsTheFirstHeaderBehindAProgram) {
  const Bytes archive = plainArchive(0);
  // A complete archive of 36 header bytes, 5 data bytes and an end marker, 42 in all. A search
  // that took the first sound header would stop at it, so only the Amiga pointer can lead past it.
  const Bytes decoy = LzhWriter().member(lzhMember(0, "-lh5-", "SFXUSAGE.TXT", toBytes("usage"))).end().build();
  Bytes declhaCode = toBytes("MZ");
  // The archive is appended straight after this code, so 300 is both the length set here and the
  // start the case expects.
  declhaCode.resize(300, 0x90);
  const Bytes fakeDir = toBytes("-lhd-");  // as a Windows extractor's code holds it
  // The method sits two bytes into a header, so this text at 100-104 makes offset 98 a candidate.
  // Its other bytes are filler and fail the header checks, and the search has to go on to 300.
  std::copy(fakeDir.begin(), fakeDir.end(), declhaCode.begin() + 100);
  LzhMemberPlan pastEnd = lzhMember(0, "-lh0-", "CUT.TXT", kHello);
  // The search is stricter than recognition at offset 0: a candidate whose data would pass the end
  // of the file is skipped. Here the header has 31 bytes and the real data 14, so the archive
  // behind it is found at 45.
  pastEnd.compressedSize = 100000;
  // One byte longer than the other lead, which makes the pair a test of the boundary: a header
  // exactly at kLzhSearchLimit is still found, one at the next offset is not.
  Bytes farLead(codec::kLzhSearchLimit + 1, 0x90);
  Bytes atLimitLead(codec::kLzhSearchLimit, 0x90);

  struct Case {
    const char* what;
    Bytes file;
    LzhVerdict verdict;
    std::size_t start;
  };
  // Starts are the length of whatever comes first. The jump gives 2 + 592 = 594 and the MZ lead 2
  // + 1634 = 1636, the same offsets as in two of the real extractors tested further down. Where
  // nothing is found, start stays 0, so it has a meaning only together with the verdict.
  const Case cases[] = {
      {"a plain archive", archive, LzhVerdict::archive, 0},
      {"PMsfx: its -pms- header passed over", concat({pmsfxLead(), archive}), LzhVerdict::archive, 0x7B},
      {"a DOS .COM's jump", concat({{0xEB, 0x1C}, Bytes(592, 0x90), archive}), LzhVerdict::archive, 594},
      {"an MZ file", concat({toBytes("MZ"), Bytes(1634, 0x00), archive}), LzhVerdict::archive, 1636},
      {"-lhd- in the code fails the checks", concat({declhaCode, archive}), LzhVerdict::archive, 300},
      {"the Amiga pointer skips the decoy", amigaSfx(decoy, archive), LzhVerdict::archive, 64 + decoy.size() + 10},
      {"data past the end: the next candidate", concat({LzhWriter().member(pastEnd).build(), archive}),
       LzhVerdict::archive, lzhHeaderBytes(pastEnd).size() + kHello.size()},
      {"a header at the search's last offset", concat({atLimitLead, archive}), LzhVerdict::archive,
       codec::kLzhSearchLimit},
      {"a header past it", concat({farLead, archive}), LzhVerdict::noArchive, 0},
      {"a text holding -lh5-", toBytes("pack with -lh5-, it is -lh5- that wins"), LzhVerdict::noArchive, 0},
      {"a 0-byte file", {}, LzhVerdict::emptyFile, 0},
  };
  // Checked before the table runs, so that a writer change which alters these two bytes shows up
  // here and not as a puzzling search result.
  const Bytes lead = pmsfxLead();
  ASSERT_EQ(lead[0], 0x18);
  ASSERT_EQ(lead[1], 0x79);
  parsed(lead);  // the extractor's header is sound: only its method keeps it out
  for (const Case& c : cases) {
    const Bytes& file = c.file;
    // The first call sees the whole file, the second only kLzhSearchBytes of it. Equal answers
    // show that the window is large enough for a header found at the last searched offset.
    codec::LzhRecognition got = codec::findSelfExtractingLzh(file, file.size());
    EXPECT_STREQ(verdictName(got.verdict), verdictName(c.verdict)) << c.what;
    EXPECT_EQ(got.start, c.start) << c.what;
    // Given only the bytes it asks for, it comes to the same answer.
    const std::size_t shown = std::min(file.size(), codec::kLzhSearchBytes);
    got = codec::findSelfExtractingLzh({file.data(), shown}, file.size());
    EXPECT_STREQ(verdictName(got.verdict), verdictName(c.verdict)) << c.what << ", bytes it asks for";
    EXPECT_EQ(got.start, c.start) << c.what << ", bytes it asks for";
  }
}

TEST(LzhRecognition, TheSearchAsksForTheBytesItLacks) {
  // The archive starts at 2 + 9000 = 9002, beyond the 4096 bytes given first, so the first call
  // has seen no header and still may not answer noArchive.
  const Bytes file = concat({toBytes("MZ"), Bytes(9000, 0x00), plainArchive(1)});
  const codec::LzhRecognition some = codec::findSelfExtractingLzh({file.data(), 4096}, file.size());
  EXPECT_STREQ(verdictName(some.verdict), "moreBytes");
  // The request is capped at the file's end. This matters to the next call, which builds a span of
  // needed bytes over the same vector.
  EXPECT_EQ(some.needed, file.size());
  const codec::LzhRecognition all = codec::findSelfExtractingLzh({file.data(), some.needed}, file.size());
  EXPECT_STREQ(verdictName(all.verdict), "archive");
  EXPECT_EQ(all.start, 9002u);
}


// ---------------------------------------------------------------- headers

TEST(LzhHeader, EveryLevelGivesItsFields) {
  const Bytes data = toBytes("0123456789");
  // The same values go through each layout, so the checks below stay the same and only the size,
  // the time format and the OS byte depend on the level.
  for (int level = 0; level <= 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    LzhMemberPlan plan = lzhMember(level, "-lh5-", "GPL-2", data);
    // Neither this size nor the CRC below belongs to the ten data bytes. The parser reports both
    // fields as stored and doesn't measure the data against them.
    plan.originalSize = 18092;
    plan.crc = 0xA33A;
    plan.os = 'U';
    plan.attribute = 0x21;
    // Levels 0 and 1 store a packed DOS date and time, levels 2 and 3 Unix seconds. headerTime is
    // compared as the raw 32 bits, without conversion.
    plan.time = level <= 1 ? lzhDosTime(2010, 1, 1, 1, 0, 0) : 1262322000;
    const Bytes header = lzhHeaderBytes(plan);
    // At levels 0 and 1 the name is inside the base header and adds its 5 bytes. At level 2 it is
    // an extended header of type, name and a 2-byte next size, 1 + 5 + 2 = 8; at level 3 the next
    // size has 4 bytes, so 10. The totals are 29, 32, 34 and 42.
    const std::size_t expectedSize[] = {24 + 5, 27 + 5, 26 + 8, 32 + 10};
    ASSERT_EQ(header.size(), expectedSize[level]);
    // The data and an end marker follow so that the parser has to stop at the header's own length.
    // Both size and next() would come out wrong if it counted the trailing bytes.
    const codec::LzhHeader got = parsed(concat({header, data, {0x00}}));
    EXPECT_EQ(got.level, level);
    EXPECT_EQ(got.methodText(), "-lh5-");
    EXPECT_EQ(got.methodId, codec::LzhMethod::lh5);
    EXPECT_EQ(got.compressedSize, data.size());
    EXPECT_EQ(got.originalSize, 18092u);
    EXPECT_EQ(got.crc, 0xA33A);
    EXPECT_EQ(codec::lzhOsId(got.os), level == 0 ? "None" : "U") << "level 0 has no OS byte";
    EXPECT_EQ(got.attribute, 0x21);
    EXPECT_EQ(got.times.headerTime, plan.time);
    EXPECT_EQ(got.name, "GPL-2");
    EXPECT_EQ(got.size, header.size());
    EXPECT_EQ(got.next(), header.size() + data.size());
    EXPECT_EQ(got.kind, LzhKind::file);
  }
}

TEST(LzhHeader, ExtendedHeadersGiveTheirFieldsAtEveryLevel) {
  const Bytes data = toBytes("abc");
  // FILETIME counts units of 100 ns from 1601, so the first number is the distance to 1970 and
  // Unix seconds are multiplied by 10,000,000. The LL keeps the product in 64 bits; the sum is
  // 129,067,956,000,000,000.
  constexpr std::int64_t kFileTime = 116444736000000000 + 1262322000LL * 10000000;
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    // The plan starts with an empty name: an empty name field at level 1, an empty name header at
    // levels 2 and 3. The 0x01 header added next has to supply the name at each of them.
    LzhMemberPlan plan = lzhMember(level, "-lh0-", "", data);
    plan.extended.push_back({0x01, toBytes("hello.txt")});
    plan.extended.push_back({0x02, toBytes("subdir\xFFsubdir2\xFF")});
    plan.extended.push_back({0x3F, toBytes("a comment")});
    plan.extended.push_back({0x40, le16(0x0021)});
    // The outer two times, 1 and 2, are there to be ignored. If the parser took the wrong one of
    // the three, fileTime would be 1 or 2 instead of the large value.
    plan.extended.push_back({0x41, concat({le64(1), le64(kFileTime), le64(2)})});
    plan.extended.push_back({0x46, le32(932)});
    plan.extended.push_back({0x50, le16(0x81A4)});
    // The two ids differ on purpose: with equal numbers a swap of GID and UID could not be
    // noticed.
    plan.extended.push_back({0x51, concat({le16(100), le16(1000)})});
    plan.extended.push_back({0x54, le32(1262322000)});
    plan.extended.push_back({0x7F, Bytes(20, 0xEE)});  // unknown here: skipped by its size
    // LHMelt's common header comes last and holds a byte after its CRC.
    plan.extended.push_back({0x00, {0, 0, 0x0F}});
    Bytes header = lzhHeaderBytes(plan);
    // The common header's CRC, worked out with its own two bytes as 0.
    const std::size_t crcAt = header.size() - (level == 3 ? 4 : 2) - 3;
    // Both CRC bytes are still 0 in the bytes just built, so the header can be summed as it
    // stands. Counting back from the end, the CRC lies before the closing next size (4 bytes at
    // level 3, otherwise 2) and at the start of the common header's three data bytes.
    const uint16_t crc = arcCrc(header);
    // Stored low byte first. At level 1 the base header's checksum needn't be redone, because the
    // changed bytes lie in the extended headers, outside the range it covers.
    header[crcAt] = static_cast<uint8_t>(crc), header[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
    const codec::LzhHeader got = parsed(concat({header, data}));
    EXPECT_EQ(got.name, "hello.txt");
    EXPECT_EQ(got.directory, "subdir\xFFsubdir2\xFF");
    EXPECT_EQ(got.comment, "a comment");
    EXPECT_EQ(got.owner.dosAttributes, 0x0021);
    EXPECT_EQ(got.times.fileTime, kFileTime) << "the last change, the second of three";
    EXPECT_EQ(got.codePage, 932u);
    EXPECT_EQ(got.owner.unixMode, 0x81A4);
    EXPECT_EQ(got.owner.gid, 100) << "GID first";
    EXPECT_EQ(got.owner.uid, 1000);
    EXPECT_EQ(got.times.unixTime, 1262322000u);
    EXPECT_EQ(got.headerCrc, crc);
    // At level 1 this also shows that the extended headers were taken off the stored size, leaving
    // the three data bytes.
    EXPECT_EQ(got.compressedSize, data.size());
    EXPECT_EQ(got.size, header.size());
  }
}

TEST(LzhHeader, Level1SizeCountsTheExtendedHeadersAndTheDataIsTheRest) {
  const Bytes data(6996, 0x5A);
  // Level 1 is the one level whose size field covers extended headers and data together. The three
  // headers here take 5 + 7 + 7 = 19 bytes, so the writer stores 6996 + 19 = 7015.
  LzhMemberPlan plan = lzhMember(1, "-lh5-", "gpl-2", data);
  plan.extended.push_back({0x50, le16(0x81A4)});              // 5 bytes
  plan.extended.push_back({0x51, concat({le16(1000), le16(1000)})});  // 7 bytes
  plan.extended.push_back({0x54, le32(1262322000)});          // 7 bytes
  const Bytes header = lzhHeaderBytes(plan);
  const codec::LzhHeader got = parsed(concat({header, data}));
  EXPECT_EQ(got.compressedSize, 6996u) << "the field holds 7015";
  EXPECT_EQ(got.size, header.size());
  // If the 19 bytes were not taken off, next() would count them twice, once in the header and once
  // in the data, and a walk would land past the following member.
  EXPECT_EQ(got.next(), header.size() + data.size());

  // The override goes into the field as it is. 18 - 19 would be negative, which an unsigned size
  // would turn into a huge one, so the parser has to refuse it.
  plan.compressedSize = 18;  // less than the 19 bytes of extended headers
  parsed(concat({lzhHeaderBytes(plan), data}), LzhHeaderRead::extendedHeadersPastData);
}

TEST(LzhHeader, WideSizesReplaceTheFields) {
  LzhMemberPlan plan = lzhMember(2, "-lh5-", "huge.bin", Bytes(16, 0));
  // 4,718,592,000 - 4,294,967,296 = 423,624,704 is what a 32-bit field keeps of the size. A parser
  // that ignored 0x42 would report this number.
  plan.originalSize = 423624704;  // 4,718,592,000 cut to 32 bits
  // The compressed size comes first, then the original one, both 64 bits wide. The compressed size
  // is the same in the field and in 0x42; only the original size shows which of them was used.
  plan.extended.push_back({0x42, concat({le64(16), le64(4718592000)})});
  const codec::LzhHeader got = parsed(concat({lzhHeaderBytes(plan), plan.data}));
  EXPECT_TRUE(got.hasWideSizes);
  EXPECT_EQ(got.originalSize, 4718592000u);
  EXPECT_EQ(got.compressedSize, 16u);
}

// The header names its method once, for the reader and the decoders alike:
// LHARK's -lh7- by its level and OS byte, any other "-xxx-" as unknown.
TEST(LzhHeader, TheMethodIsClassifiedWithItsHeader) {
  struct Case {
    int level;
    const char* method;
    uint8_t os;
    codec::LzhMethod expected;
  };
  // The first three rows differ from each other in level or OS byte alone: lhark needs level 1 and
  // a space together, and changing either one gives lh7. The other rows show that an unknown
  // method is still a readable header.
  const Case cases[] = {
      {1, "-lh7-", ' ', codec::LzhMethod::lhark}, {2, "-lh7-", ' ', codec::LzhMethod::lh7},
      {1, "-lh7-", 'M', codec::LzhMethod::lh7},   {0, "-pm2-", 'M', codec::LzhMethod::pm2},
      {1, "-lhd-", 'U', codec::LzhMethod::lhd},   {3, "-lz5-", 'M', codec::LzhMethod::lz5},
      {1, "-lh9-", 'M', codec::LzhMethod::unknown}, {0, "-pm9-", 'M', codec::LzhMethod::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " at level " + std::to_string(c.level));
    LzhMemberPlan plan = lzhMember(c.level, c.method, "A.TXT", {});
    plan.os = c.os;
    // parsed also expects the result ok, so "-lh9-" and "-pm9-" are turned into unknown and not
    // refused as headers.
    EXPECT_EQ(parsed(concat({lzhHeaderBytes(plan), {0x00}})).methodId, c.expected);
  }
}

TEST(LzhHeader, Os968kWritesLevel2SizeTwoBytesShort) {
  const Bytes data = toBytes("hello world\n");
  LzhMemberPlan plan = lzhMember(2, "-lh0-", "hello.txt", data);
  plan.os = 'K';
  // The true size: 26 bytes and a name header of 1 + 9 + 2 = 12, so 38. It is taken before
  // sizeField is overridden with 36.
  const std::size_t t = lzhHeaderBytes(plan).size();
  plan.sizeField = static_cast<uint32_t>(t - 2);
  const codec::LzhHeader got = parsed(concat({lzhHeaderBytes(plan), data}));
  // With OS byte K the size has to be 38 although the field says 36. Otherwise the data would seem
  // to start two bytes early, and next() would miss the following member by as much.
  EXPECT_EQ(got.size, t);
  EXPECT_EQ(got.next(), t + data.size());

  plan.os = 'U';  // the same short T from anyone else: the chain runs past it
  parsed(concat({lzhHeaderBytes(plan), data}), LzhHeaderRead::extendedHeaderPastEnd);
}

TEST(LzhHeader, Level0AreasTellTheirWriter) {
  // An empty optional means that the field must be absent from the parsed header, which is not the
  // same as being present with the value 0.
  struct Case {
    const char* what;
    const char* method;
    Bytes area;
    std::string os;
    std::optional<uint32_t> unixTime;
    std::optional<uint16_t> mode, uid, gid;
    std::string comment;
  };
  // The first byte of the area names its writer, except for PMarc's methods, where the whole area
  // is a comment: "Unix-like comment!" with -pm0- must not be read as a U area. An area that is
  // too short or unknown leaves the fields empty without making the header a fault.
  const Case cases[] = {
      {"U: LHa for Unix", "-lh5-", lzhUnixArea(1262322000, 0x81A4, 1000, 100), "U", 1262322000, 0x81A4, 1000, 100, ""},
      {"K: OS-9/68k, mode UID GID at its end", "-lh5-",
       concat({{'K', 0}, le32(1262322000), le32(1262322000), le16(0x0003), le16(12), le16(34)}), "K", 1262322000,
       0x0003, 12, 34, ""},
      {"9: OS-9", "-lh1-", concat({{'9', 0x03}, Bytes(7, 0), {0xCC}, Bytes(7, 0), {0x03, 0x00}, Bytes(3, 0)}), "9",
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
      {"PMarc: a comment", "-pm2-", toBytes("This is a comment attached to the file hello.txt."), "None",
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, "This is a comment attached to the file hello.txt."},
      {"PMarc: a comment even when it starts with U", "-pm0-", toBytes("Unix-like comment!"), "None", std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, "Unix-like comment!"},
      {"U too short for its fields: passed over", "-lh5-", toBytes("U\0abc"), "None", std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, ""},
      {"an area nobody is known to write: passed over", "-lh5-", toBytes("Tjunk"), "None", std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    LzhMemberPlan plan = lzhMember(0, c.method, "HELLO.TXT", kHello);
    plan.area = c.area;
    const Bytes header = lzhHeaderBytes(plan);
    // Makes sure that H counts the area, so that it is part of the header: the K area has 16 bytes
    // and gives 24 + 9 + 16 = 49.
    ASSERT_EQ(header.size(), 24 + 9 + c.area.size()) << c.what;
    const codec::LzhHeader got = parsed(concat({header, kHello}));
    EXPECT_EQ(codec::lzhOsId(got.os), c.os) << c.what;
    EXPECT_EQ(got.times.unixTime, c.unixTime) << c.what;
    EXPECT_EQ(got.owner.unixMode, c.mode) << c.what;
    EXPECT_EQ(got.owner.uid, c.uid) << c.what;
    EXPECT_EQ(got.owner.gid, c.gid) << c.what;
    EXPECT_EQ(got.comment, c.comment) << c.what;
    EXPECT_EQ(got.size, header.size()) << c.what;
  }
}

TEST(LzhHeader, EachFaultIsItsOwnResult) {
  // Builds a sound member, lets the case change one thing in the plan and returns header and data.
  // The change is made before the bytes are built, so the writer still works out the other values
  // around it.
  auto with = [](int level, auto change) {
    LzhMemberPlan plan = lzhMember(level, "-lh5-", "A.TXT", kHello);
    change(plan);
    return concat({lzhHeaderBytes(plan), plan.data});
  };
  Bytes notMethod = with(0, [](LzhMemberPlan&) {});
  // Changed in the finished bytes, so the checksum no longer fits either. The result must still be
  // notAHeader, which pins the order: the method is judged before the checksum.
  notMethod[2] = 'x';
  // Changed in the plan, so the checksum is worked out over the dot as well, and the method byte
  // is the only thing left to object to.
  Bytes dotMethod = with(1, [](LzhMemberPlan& s) { s.method = toBytes("-l.5-"); });
  Bytes level4 = with(2, [](LzhMemberPlan&) {});
  // Byte 20 holds the level in every layout, so it can be read before the layout is known.
  level4[20] = 4;
  // An extended header with no data is 1 type byte and a 2-byte next size, 3 in all. It gives the
  // level-1 chain something to follow, while the case declares its size as 2.
  LzhExtended tiny{0x7F, {}};
  struct Case {
    const char* what;
    Bytes bytes;
    LzhHeaderRead read;
  };
  // The size cases sit one below the smallest header: H 21 of 22, H 24 of 25, T 25 of 26, T 31 of
  // 32. The long level-1 chain has 17 headers of 65,003 bytes, 1,105,051 in all; 16 would stay
  // under 1 MiB. Its compressed size is set to the maximum so that extendedHeadersPastData cannot
  // come first. The last case has 7 bytes of extended headers against a size of 6.
  const Case cases[] = {
      {"bytes 2-6 not a method", notMethod, LzhHeaderRead::notAHeader},
      {"a method byte that is no letter or digit", dotMethod, LzhHeaderRead::notAHeader},
      {"level 4", level4, LzhHeaderRead::badLevel},
      {"level 0 H of 21", with(0, [](LzhMemberPlan& s) { s.sizeField = 21; }), LzhHeaderRead::headerTooSmall},
      {"level 1 H of 24", with(1, [](LzhMemberPlan& s) { s.sizeField = 24; }), LzhHeaderRead::headerTooSmall},
      {"level 2 T of 25", with(2, [](LzhMemberPlan& s) { s.sizeField = 25; }), LzhHeaderRead::headerTooSmall},
      {"level 3 T of 31", with(3, [](LzhMemberPlan& s) { s.level3Size = 31; }), LzhHeaderRead::headerTooSmall},
      {"level 0 name past H", with(0, [](LzhMemberPlan& s) { s.sizeField = 22 + 4; }), LzhHeaderRead::nameTooLong},
      {"level 1 name past H", with(1, [](LzhMemberPlan& s) { s.sizeField = 25 + 4; }), LzhHeaderRead::nameTooLong},
      {"level 3 word size 2", with(3, [](LzhMemberPlan& s) { s.sizeField = 2; }), LzhHeaderRead::badWordSize},
      {"level 3 T past 1 MiB", with(3, [](LzhMemberPlan& s) { s.level3Size = (1u << 20) + 1; }),
       LzhHeaderRead::headerTooLarge},
      {"level 1 chain past 1 MiB", with(1, [](LzhMemberPlan& s) {
         for (int i = 0; i < 17; ++i) s.extended.push_back({0x7F, Bytes(65000, 0)});
         s.compressedSize = 0xFFFFFFFF;
       }),
       LzhHeaderRead::headerTooLarge},
      {"level 0 checksum", with(0, [](LzhMemberPlan& s) { s.checksum = 0; }), LzhHeaderRead::badChecksum},
      {"level 1 checksum", with(1, [](LzhMemberPlan& s) { s.checksum = 0; }), LzhHeaderRead::badChecksum},
      {"level 1 header CRC", with(1, [](LzhMemberPlan& s) { s.headerCrcValue = 1; }), LzhHeaderRead::badHeaderCrc},
      {"level 2 header CRC", with(2, [](LzhMemberPlan& s) { s.headerCrcValue = 1; }), LzhHeaderRead::badHeaderCrc},
      {"level 3 header CRC", with(3, [](LzhMemberPlan& s) { s.headerCrcValue = 1; }), LzhHeaderRead::badHeaderCrc},
      {"level 1 extended size 2", with(1, [&](LzhMemberPlan& s) {
         s.extended.push_back(tiny);
         s.firstExtendedSize = 2;
       }),
       LzhHeaderRead::extendedHeaderTooSmall},
      {"level 2 extended size 2", with(2, [](LzhMemberPlan& s) { s.firstExtendedSize = 2; }),
       LzhHeaderRead::extendedHeaderTooSmall},
      {"level 3 extended size 4", with(3, [](LzhMemberPlan& s) { s.firstExtendedSize = 4; }),
       LzhHeaderRead::extendedHeaderTooSmall},
      {"level 2 extended header past T", with(2, [](LzhMemberPlan& s) { s.firstExtendedSize = 200; }),
       LzhHeaderRead::extendedHeaderPastEnd},
      {"level 3 extended header past T", with(3, [](LzhMemberPlan& s) { s.firstExtendedSize = 200; }),
       LzhHeaderRead::extendedHeaderPastEnd},
      {"0x42 sizes no file can have", with(2, [](LzhMemberPlan& s) {
         s.extended.push_back({0x42, concat({le64(~0ull - 10), le64(5)})});
       }),
       LzhHeaderRead::sizeTooLarge},
      {"level 1 extended headers past the data", with(1, [](LzhMemberPlan& s) {
         s.extended.push_back({0x54, le32(1)});
         s.compressedSize = 6;
       }),
       LzhHeaderRead::extendedHeadersPastData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    parsed(c.bytes, c.read);
  }
}

TEST(LzhHeader, CutShortItAsksForTheBytesItNeeds) {
  // For each level every possible cut is tried, from 1 byte to one less than the header. 0 bytes
  // are left out, as an empty input is endOfFile and not truncated.
  for (int level = 0; level <= 3; ++level) {
    LzhMemberPlan plan = lzhMember(level, "-lh5-", "A.TXT", kHello);
    // Level 0 has no header CRC. At the other levels the common header makes the chain one link
    // longer, so there are more places where a cut can fall.
    plan.headerCrc = level >= 1;
    plan.extended.push_back({0x54, le32(1)});
    const Bytes header = lzhHeaderBytes(plan);
    for (std::size_t cut = 1; cut < header.size(); ++cut) {
      SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(cut) + " bytes");
      std::size_t have = cut;
      codec::LzhHeader got;
      LzhHeaderRead read = codec::parseLzhHeader({header.data(), have}, got);
      int asks = 0;
      // After truncated, got.size is the number of bytes to come back with, not the header's size.
      // Feeding exactly that many back is how a reader loads a header bit by bit.
      while (read == LzhHeaderRead::truncated) {
        ASSERT_GT(got.size, have) << "it asks for more than it has";
        // Also keeps the test itself in bounds, since the next span over header is have bytes
        // long.
        ASSERT_LE(got.size, header.size()) << "and never for more than the header";
        have = got.size;
        read = codec::parseLzhHeader({header.data(), have}, got);
        // Several rounds are normal at level 1: H covers only the base header, and the size of
        // each extended header is known only from the field before it. The limit of 8 catches a
        // parser that asks for just a little more each time.
        ASSERT_LT(++asks, 8);
      }
      EXPECT_STREQ(readName(read), "ok");
      EXPECT_EQ(got.size, header.size());
    }
  }
}

// ---------------------------------------------------------------- end

TEST(LzhEnd, WhereTheArchiveEnds) {
  const LzhMemberPlan a = lzhMember(0, "-pm0-", "A.TXT", kHello);
  const LzhMemberPlan b = lzhMember(1, "-lh0-", "B.TXT", toBytes("bee"));
  // 24 + 5 + 14 bytes for the first member and 27 + 5 + 3 for the second, so 43 + 35 = 78. This is
  // where the end marker, or the end of the file, must be found.
  const std::size_t afterTwo = lzhHeaderBytes(a).size() + kHello.size() + lzhHeaderBytes(b).size() + 3;
  // A level-2 header of 256 bytes begins with 0x00.
  LzhMemberPlan wide = lzhMember(2, "-lh0-", "", toBytes("wide"));
  // The 26 fixed bytes and the name header's 3 bytes of type and next size leave 227 for the name.
  // T is then 256, stored low byte first as 00 01, and so the header starts with the byte that
  // otherwise ends an archive.
  wide.extended[0].data = toBytes(std::string(256 - 26 - 3, 'w'));
  ASSERT_EQ(lzhHeaderBytes(wide).size(), 256u);
  ASSERT_EQ(lzhHeaderBytes(wide)[0], 0x00);
  LzhMemberPlan unsound = wide;
  // Setting headerCrcValue makes the writer add a common header of 1 + 2 + 2 = 5 bytes. The name
  // gives up the same 5, so T stays 256 and the first byte stays 0x00; the ASSERT below depends on
  // it.
  unsound.extended[0].data.resize(256 - 26 - 3 - 5);
  // A wrong CRC behind a first byte of 0x00 must read as endMarker. The same mistake in a header
  // with another first byte is badHeaderCrc, as the fault table shows.
  unsound.headerCrcValue = 0x0BAD;
  ASSERT_EQ(lzhHeaderBytes(unsound)[0], 0x00);
  LzhMemberPlan cut = lzhMember(1, "-lh5-", "GPL-2", Bytes(3000, 0x55));
  // Claims 7004 bytes where 3000 follow. The walk counts the member and stops at offset 43, the
  // cut member's header.
  cut.compressedSize = 7004;

  struct Case {
    const char* what;
    Bytes image;
    std::size_t members;
    LzhHeaderRead stop;
    std::size_t stopAt;
  };
  // The junk of 0x02 bytes puts a 2 at byte 20, where a level-2 header has its level, so the level
  // alone is not enough to make a 0x00 a header. With the 256-byte header the walk goes on to 78 +
  // 256 + 4 = 338.
  const Case cases[] = {
      {"0x00 then CP/M padding", LzhWriter().member(a).member(b).end().raw(Bytes(119, 0x1A)).build(), 2,
       LzhHeaderRead::endMarker, afterTwo},
      {"0x00 then zeros", LzhWriter().member(a).member(b).end().raw(Bytes(64, 0x00)).build(), 2,
       LzhHeaderRead::endMarker, afterTwo},
      {"0x00 then junk with a 2 at byte 20", LzhWriter().member(a).member(b).end().raw(Bytes(40, 0x02)).build(), 2,
       LzhHeaderRead::endMarker, afterTwo},
      {"no end marker", LzhWriter().member(a).member(b).build(), 2, LzhHeaderRead::endOfFile, afterTwo},
      {"data past the end of the file", LzhWriter().member(a).member(cut).build(), 2, LzhHeaderRead::ok,
       lzhHeaderBytes(a).size() + kHello.size()},
      {"a level-2 header of 256 bytes is no end", LzhWriter().member(a).member(wide).member(b).end().build(), 3,
       LzhHeaderRead::endMarker, afterTwo + 256 + 4},
      {"a 0x00 whose level-2 look-alike is not sound ends it",
       LzhWriter().member(a).member(b).raw(lzhHeaderBytes(unsound)).build(), 2, LzhHeaderRead::endMarker, afterTwo},
  };
  for (const Case& c : cases) {
    const Walk walked = walk(c.image, 0);
    EXPECT_EQ(walked.headers.size(), c.members) << c.what;
    EXPECT_STREQ(readName(walked.stop), readName(c.stop)) << c.what;
    EXPECT_EQ(walked.stopAt, c.stopAt) << c.what;
  }
}


// ---------------------------------------------------------------- names

TEST(LzhPath, NamesAndPathsAsStoredAndCleaned) {
  // Unix modes with their file type bits: 0xA1FF is octal 120777, a symbolic link, and 0x41ED is
  // octal 040755, a directory. The type in the mode is what tells a -lhd- link from a -lhd-
  // directory.
  constexpr uint16_t kLink = 0xA1FF;
  constexpr uint16_t kFolder = 0x41ED;
  struct Case {
    const char* what;
    int level;
    const char* method;
    std::string name;                  // the name field (levels 0/1) or 0x01
    std::optional<std::string> folder;  // 0x02
    std::optional<uint16_t> mode;      // 0x50, or a level-0 'U' area
    uint8_t os;
    std::vector<std::string> components;
    std::string target;
    LzhKind kind;
    std::string comment;
  };
  // Cleaning applies to components but not to a link's target, which keeps its ".." and its
  // leading '/'. Removing ".." never drops the component before it: foo, "..", ".." and evil2.txt
  // give foo and evil2.txt. The MorphOS name is built with its length, 31, since a plain C string
  // would end at the NUL. An empty -lh0- counts as a directory only with the OS byte A.
  const Case cases[] = {
      {"level 0, \\ between components", 0, "-lh0-", "SUBDIR\\SUBDIR2\\HELLO.TXT", {}, {}, 'M',
       {"SUBDIR", "SUBDIR2", "HELLO.TXT"}, "", LzhKind::file, ""},
      {"level 0, / between components", 0, "-lh0-", "SUBDIR/SUBDIR2/HELLO.TXT", {}, {}, 'M',
       {"SUBDIR", "SUBDIR2", "HELLO.TXT"}, "", LzhKind::file, ""},
      {"0xFF folder with its final 0xFF", 1, "-lh0-", "hello.txt", "subdir\xFFsubdir2\xFF", {}, 'U',
       {"subdir", "subdir2", "hello.txt"}, "", LzhKind::file, ""},
      {"0xFF folder without it (Amiga LhA)", 2, "-lh0-", "hello.txt", "subdir\xFFsubdir2", {}, 'A',
       {"subdir", "subdir2", "hello.txt"}, "", LzhKind::file, ""},
      {"a \\ path in a level-1 name (LH/2)", 1, "-lh0-", "EAS\\hello.txt", {}, {}, '2', {"EAS", "hello.txt"}, "",
       LzhKind::file, ""},
      {"a leading ..", 1, "-lh0-", "evil1.txt", "..\xFF", {}, 'U', {"evil1.txt"}, "", LzhKind::file, ""},
      {".. removed, not resolved", 1, "-lh0-", "evil2.txt", "foo\xFF..\xFF..\xFF", {}, 'U', {"foo", "evil2.txt"}, "",
       LzhKind::file, ""},
      {"an absolute path", 1, "-lh0-", "absolute_path.txt", "\xFFtmp\xFF", {}, 'U', {"tmp", "absolute_path.txt"}, "",
       LzhKind::file, ""},
      {". and empty components", 0, "-lh0-", ".\\A\\\\.\\B.TXT", {}, {}, 'M', {"A", "B.TXT"}, "", LzhKind::file, ""},
      {"a drive and a root", 0, "-lh0-", "C:\\DOS\\X.COM", {}, {}, 'M', {"DOS", "X.COM"}, "", LzhKind::file, ""},
      {"a drive before a name", 0, "-lh0-", "c:X.COM", {}, {}, 'M', {"X.COM"}, "", LzhKind::file, ""},
      {"a NUL, then a comment (MorphOS LhA)", 1, "-lh0-", std::string("metadata.txt\0This is a comment.", 31), {}, {},
       'A', {"metadata.txt"}, "", LzhKind::file, "This is a comment."},
      {"an escape sequence: bytes kept for the name rule", 1, "-lh1-", "\x1B]2;malicious\x07\n", "\xFFtmp\xFF", {}, 'U',
       {"tmp", "\x1B]2;malicious\x07\n"}, "", LzhKind::file, ""},
      {"Shift-JIS bytes kept, bit 7 and all", 1, "-lh5-", "\x82\xA0\x82\xA2.TXT", {}, {}, 'M',
       {"\x82\xA0\x82\xA2.TXT"}, "", LzhKind::file, ""},
      {"a | in a file's name is no link", 1, "-lh0-", "a|b.txt", {}, 0x81A4, 'U', {"a|b.txt"}, "", LzhKind::file, ""},
      {"a link named in the name field", 0, "-lhd-", "symlink|target", {}, kLink, 'U', {"symlink"}, "target",
       LzhKind::symlink, ""},
      {"a link whose | is in the folder", 1, "-lhd-", "etc", "etc|..\xFF..\xFF", kLink, 'U', {"etc"}, "../../etc",
       LzhKind::symlink, ""},
      {"a link to an absolute path", 2, "-lhd-", "tmp", "etc|\xFF", kLink, 'U', {"etc"}, "/tmp", LzhKind::symlink, ""},
      {"a link in a folder", 2, "-lhd-", "path", "subdir\xFFsymlink|\xFF" "absolute\xFF", kLink, 'U',
       {"subdir", "symlink"}, "/absolute/path", LzhKind::symlink, ""},
      {"a path through a link's name is a plain path", 1, "-lh0-", "passwd", "etc\xFF", {}, 'U', {"etc", "passwd"}, "",
       LzhKind::file, ""},
      {"a directory", 1, "-lhd-", "", "subdir\xFFsubdir2\xFF", kFolder, 'U', {"subdir", "subdir2"}, "",
       LzhKind::directory, ""},
      {"a level-0 directory with no name", 0, "-lhd-", "", {}, kFolder, 'U', {}, "", LzhKind::directory, ""},
      {"Amiga LhA's directory as an empty -lh0-", 2, "-lh0-", "", "dir1\xFF", {}, 'A', {"dir1"}, "",
       LzhKind::directory, ""},
      {"an empty -lh0- from elsewhere is a file", 2, "-lh0-", "", "dir1\xFF", {}, 'U', {"dir1"}, "", LzhKind::file,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LzhMemberPlan plan = lzhMember(c.level, c.method, c.name, {});
    plan.os = c.os;
    if (c.folder) plan.extended.push_back({0x02, toBytes(*c.folder)});
    // Level 0 has no extended headers, so the mode has to travel in a U area; the other levels
    // carry it in 0x50. The area's time is 0, as no date is checked here.
    if (c.mode && c.level == 0) plan.area = lzhUnixArea(0, *c.mode);
    if (c.mode && c.level > 0) plan.extended.push_back({0x50, le16(*c.mode)});
    // Nothing follows the header, because its size fields alone decide where it ends and these
    // members have no data.
    const codec::LzhHeader header = parsed(lzhHeaderBytes(plan));
    const codec::LzhPath path = codec::lzhPath(header);
    EXPECT_EQ(path.components, c.components);
    EXPECT_EQ(path.linkTarget, c.target);
    EXPECT_EQ(header.kind, c.kind);
    EXPECT_EQ(header.comment, c.comment);
    // The parser must leave the stored name untouched. In the NUL case it still holds all 31
    // bytes, comment included, although the comment is also given on its own; lzhPath does the
    // cutting.
    EXPECT_EQ(header.name, c.name) << "the name as stored";
  }
}

TEST(LzhPath, TheJoinedPathIsWhatTheHeaderSaysBeforeCleaning) {
  LzhMemberPlan plan = lzhMember(1, "-lhd-", "etc", {});
  plan.extended.push_back({0x02, toBytes("etc|..\xFF..\xFF")});
  plan.extended.push_back({0x50, le16(0xA1FF)});
  // The folder comes before the name, and each 0xFF becomes '/'. The folder already ends in a
  // separator, so no second one is put in front of the name.
  EXPECT_EQ(codec::lzhPath(parsed(lzhHeaderBytes(plan))).joined, "etc|../../etc");
  LzhMemberPlan amiga = lzhMember(2, "-lh0-", "hello.txt", {});
  // The literal is split because a hex escape takes in every hex digit after it: "\xFFb" would be
  // one escape too large for a char. This folder has no final 0xFF, so the separator before
  // hello.txt has to be supplied.
  amiga.extended.push_back({0x02, toBytes("a\xFF" "b")});
  EXPECT_EQ(codec::lzhPath(parsed(lzhHeaderBytes(amiga))).joined, "a/b/hello.txt");
  // The ".." after c takes nothing away with it, so c stays. Cleaning leaves plain names only, and
  // the root, "." and empty parts vanish.
  EXPECT_EQ(codec::cleanLzhPath("/../a/./b//c/.."), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(codec::cleanLzhPath(""), std::vector<std::string>{});
  EXPECT_EQ(codec::joinedLzhPath({"a", "b"}), "a/b");
}

// ---------------------------------------------------------------- dates

// TZ set for the scope, the previous value back after it.
class Zone {
 public:
  // Changes the environment of the whole process, so no other thread may use local time meanwhile.
  // The old value is copied into a string first, because the pointer from getenv need not survive
  // the setenv that follows. tzset makes the C library take up the new zone.
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Tells a TZ that was unset from one that was set to an empty text, and puts back exactly that
  // state. Scopes have to end in reverse order of their start, which local variables do by
  // themselves.
  ~Zone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // A copy would have a destructor of its own and put the old zone back a second time, perhaps in
  // the middle of another scope.
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

 private:
  // Empty when TZ was not set at all before this scope.
  std::optional<std::string> old_;
};

constexpr const char* kUtc = "UTC0";
// Eight hours west of UTC, seven in summer, with no zone files needed.
constexpr const char* kWest = "PST8PDT,M3.2.0,M11.1.0";

// Brings an absent time and a clock to one comparable text. A date has 19 characters and a NUL, so
// 32 bytes are enough for any sensible clock.
std::string clockText(const std::optional<codec::LzhClock>& clock) {
  if (!clock) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", clock->year, clock->month, clock->day,
                clock->hour, clock->minute, clock->second);
  return text;
}

// A DOS clock and a Unix time behave in opposite ways here: the first has equal clocks and
// different file times, the second different clocks and equal file times.
struct Shown {
  std::string utcClock, westClock;              // as a listing shows it in each zone
  std::optional<std::time_t> utcFile, westFile;  // what an extracted file is given
};

Shown shownInBothZones(const codec::LzhHeader& header) {
  // Chosen once, outside both zones, so that only the conversions depend on TZ. If the choice
  // itself used the zone, it would show up here as a wrong value in one of the two blocks.
  const codec::LzhTime time = codec::lzhTime(header);
  Shown shown;
  {
    // The braces end this scope before the next zone begins, so the two settings follow one
    // another and don't nest.
    Zone zone(kUtc);
    shown.utcClock = clockText(codec::shownLzhTime(time));
    shown.utcFile = codec::lzhFileTime(time);
  }
  {
    Zone zone(kWest);
    shown.westClock = clockText(codec::shownLzhTime(time));
    shown.westFile = codec::lzhFileTime(time);
  }
  return shown;
}

TEST(LzhTime, TheTimeThatWinsShownInTwoZones) {
  constexpr uint32_t kUnix = 1262322000;  // 2010-01-01 05:00:00 UTC
  constexpr int64_t kFileTimeEpoch = 116444736000000000;
  // The time is put in raw: a packed DOS value at levels 0 and 1, Unix seconds at levels 2 and 3.
  // The level chosen by the case decides how it is read.
  auto member = [](int level, uint32_t time) {
    LzhMemberPlan plan = lzhMember(level, "-lh5-", "gpl-2", {});
    plan.time = time;
    return plan;
  };
  const uint32_t newYear = lzhDosTime(2010, 1, 1, 1, 0, 0);
  // The DOS field says 01:00 and 0x54 says 05:00 UTC, so the hour in the result tells which of
  // them was used.
  LzhMemberPlan with54 = member(1, newYear);
  with54.extended.push_back({0x54, le32(kUnix)});
  // Three different times: the header's, 1 second in 0x54 and an hour after kUnix in 0x41. Only
  // the last can give 06:00 UTC. 3600LL also lifts the sum to 64 bits before it is multiplied by
  // 10,000,000.
  LzhMemberPlan with41 = member(2, kUnix);
  with41.extended.push_back({0x54, le32(1)});
  with41.extended.push_back({0x41, concat({le64(0), le64(kFileTimeEpoch + (kUnix + 3600LL) * 10000000), le64(0)})});
  // The last change is 0 while its two neighbours are 5, so the unset time must not be replaced by
  // one of them. The choice falls to 0x54, and the header's own 1 shows that it isn't used either.
  LzhMemberPlan unset41 = member(2, 1);
  unset41.extended.push_back({0x41, concat({le64(5), le64(0), le64(5)})});
  unset41.extended.push_back({0x54, le32(kUnix)});
  // One day before 1970 gives -86400, so the time has to stay signed all the way from FILETIME to
  // time_t.
  LzhMemberPlan before1970 = member(2, 1);
  before1970.extended.push_back({0x41, concat({le64(0), le64(kFileTimeEpoch - 86400LL * 10000000), le64(0)})});
  LzhMemberPlan unixArea = member(0, newYear);
  unixArea.area = lzhUnixArea(kUnix, 0x81A4);
  // A DOS date holds the year from 1980 in its top 7 bits, then 4 bits of month and 5 of day. In
  // the 32-bit field the date is the upper half, which is why the case shifts it by 16.
  const uint16_t month0 = 0x0201;  // 1981, month 0, day 1

  struct Case {
    const char* what;
    LzhMemberPlan plan;
    codec::LzhTimeKind kind;
    Shown shown;
  };
  // The west file time of a DOS clock is 8 hours later in winter, 1262307600 + 28800 = 1262336400,
  // and 7 hours later in July, 1277985600 + 25200 = 1278010800. Hour 24, minute 60 and second 60
  // all fit into their bit fields, so they can really occur and must give no time, not roll over.
  // A time of 0 is "none" and not 1970 or 1980.
  const Case cases[] = {
      {"DOS clock: shown as it is, the file given it in each zone", member(0, newYear),
       codec::LzhTimeKind::localClock, {"2010-01-01 01:00:00", "2010-01-01 01:00:00", 1262307600, 1262336400}},
      {"DOS clock in summer", member(1, lzhDosTime(2010, 7, 1, 12, 0, 0)), codec::LzhTimeKind::localClock,
       {"2010-07-01 12:00:00", "2010-07-01 12:00:00", 1277985600, 1278010800}},
      {"Unix time at level 2: UTC, shown in each zone", member(2, kUnix), codec::LzhTimeKind::utc,
       {"2010-01-01 05:00:00", "2009-12-31 21:00:00", kUnix, kUnix}},
      {"Unix time at level 3", member(3, kUnix), codec::LzhTimeKind::utc,
       {"2010-01-01 05:00:00", "2009-12-31 21:00:00", kUnix, kUnix}},
      {"0x54 over the DOS clock", with54, codec::LzhTimeKind::utc,
       {"2010-01-01 05:00:00", "2009-12-31 21:00:00", kUnix, kUnix}},
      {"0x41 over 0x54 and the header", with41, codec::LzhTimeKind::utc,
       {"2010-01-01 06:00:00", "2009-12-31 22:00:00", kUnix + 3600, kUnix + 3600}},
      {"0x41 of 0 is not set", unset41, codec::LzhTimeKind::utc,
       {"2010-01-01 05:00:00", "2009-12-31 21:00:00", kUnix, kUnix}},
      {"0x41 before 1970", before1970, codec::LzhTimeKind::utc,
       {"1969-12-31 00:00:00", "1969-12-30 16:00:00", -86400, -86400}},
      {"a level-0 U area's mtime", unixArea, codec::LzhTimeKind::utc,
       {"2010-01-01 05:00:00", "2009-12-31 21:00:00", kUnix, kUnix}},
      {"DOS 0 (PMarc 1.24)", member(0, 0), codec::LzhTimeKind::none, {"none", "none", {}, {}}},
      {"Unix 0", member(2, 0), codec::LzhTimeKind::none, {"none", "none", {}, {}}},
      {"DOS month 0", member(0, uint32_t{month0} << 16), codec::LzhTimeKind::none, {"none", "none", {}, {}}},
      {"30 February", member(0, lzhDosTime(1990, 2, 30, 0, 0, 0)), codec::LzhTimeKind::none, {"none", "none", {}, {}}},
      {"29 February of a leap year", member(0, lzhDosTime(1992, 2, 29, 0, 0, 0)), codec::LzhTimeKind::localClock,
       {"1992-02-29 00:00:00", "1992-02-29 00:00:00", 699321600, 699350400}},
      {"hour 24", member(0, lzhDosTime(1990, 1, 1, 24, 0, 0)), codec::LzhTimeKind::none, {"none", "none", {}, {}}},
      {"minute 60", member(0, lzhDosTime(1990, 1, 1, 0, 60, 0)), codec::LzhTimeKind::none, {"none", "none", {}, {}}},
      {"second 60", member(0, lzhDosTime(1990, 1, 1, 0, 0, 60)), codec::LzhTimeKind::none, {"none", "none", {}, {}}},
  };
  // The kind is checked along with the texts, since a local clock and a UTC time look the same in
  // the UTC zone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const codec::LzhHeader header = parsed(lzhHeaderBytes(c.plan));
    EXPECT_EQ(codec::lzhTime(header).kind, c.kind);
    const Shown shown = shownInBothZones(header);
    EXPECT_EQ(shown.utcClock, c.shown.utcClock);
    EXPECT_EQ(shown.westClock, c.shown.westClock);
    EXPECT_EQ(shown.utcFile, c.shown.utcFile);
    EXPECT_EQ(shown.westFile, c.shown.westFile);
  }
}

// ---------------------------------------------------------------- CRC

TEST(LzhCrc, TheFileCrcIsArcsAndTheHeaderChecksCoverWhatTheySay) {
  EXPECT_EQ(codec::crc16Arc(toBytes("123456789")), 0xBB3D) << "CRC-16/ARC, not the XMODEM 0x31C3";

  // Level 1: the checksum covers the base header, the header CRC the whole.
  LzhMemberPlan plan = lzhMember(1, "-lh5-", "A.TXT", kHello);
  plan.headerCrc = true;
  // The common header comes before this one in the chain, which the offsets below depend on: its
  // type byte is at base and its CRC at base + 1 and base + 2.
  plan.extended.push_back({0x54, le32(1262322000)});
  const Bytes header = lzhHeaderBytes(plan);
  // H counts neither itself nor the checksum byte, so the base header is two bytes longer: 25 + 5
  // = 30, and base is 32.
  const std::size_t base = std::size_t{header[0]} + 2;
  const codec::LzhHeader got = parsed(concat({header, kHello}));
  Bytes zeroed = header;
  zeroed[base + 1] = zeroed[base + 2] = 0;  // the common header is first: its CRC after its type byte
  ASSERT_TRUE(got.headerCrc);
  EXPECT_EQ(*got.headerCrc, arcCrc(zeroed));
  // Passed over: the method and the level, judged before the checks, and
  // the common header's type, without which there is no CRC to check.
  const auto unchecked = [](std::size_t at, std::size_t common) { return (at >= 2 && at <= 6) || at == 20 || at == common; };
  // Bytes 0 and 1 are left out, as they are H and the checksum itself. Flipping the lowest bit
  // moves a byte sum by exactly 1, so no such change can slip past the checksum; the name length
  // goes from 5 to 4 and still fits.
  for (std::size_t at = 2; at < header.size(); ++at) {
    if (unchecked(at, base)) continue;
    Bytes changed = concat({header, kHello});
    changed[at] ^= 0x01;
    codec::LzhHeader ignored;
    const LzhHeaderRead read = codec::parseLzhHeader(changed, ignored);
    // Below base the checksum must be what objects. Beyond it a changed next size can upset the
    // chain before the CRC is compared, so any result but ok will do.
    if (at < base)
      EXPECT_STREQ(readName(read), "badChecksum") << "byte " << at;
    else
      EXPECT_NE(read, LzhHeaderRead::ok) << "byte " << at;
  }

  // Level 2: every byte of the header is under its CRC.
  LzhMemberPlan wide = lzhMember(2, "-lh5-", "A.TXT", kHello);
  wide.headerCrc = true;
  const Bytes wideHeader = lzhHeaderBytes(wide);
  for (std::size_t at = 2; at < wideHeader.size(); ++at) {
    // At level 2 the common header is first in the chain, which starts at byte 26, so its type
    // byte is the one to pass over.
    if (unchecked(at, 26)) continue;
    Bytes changed = concat({wideHeader, kHello});
    changed[at] ^= 0x40;
    codec::LzhHeader ignored;
    EXPECT_NE(codec::parseLzhHeader(changed, ignored), LzhHeaderRead::ok) << "byte " << at;
  }
}


// ---------------------------------------------------------------- the real archives

struct ManifestRow {
  // Kept as text, just as the manifest has it. The test turns the parsed numbers into text
  // instead, so a badly formed number in the manifest fails the comparison and not a conversion.
  std::string member, method, level, os, compressed, original, crc, verdict, kind;
};

// The manifest's rows archive by archive, in the order of the file.
std::vector<std::pair<std::string, std::vector<ManifestRow>>> manifestByArchive() {
  std::vector<std::pair<std::string, std::vector<ManifestRow>>> archives;
  const std::string manifest = sharedFixture("lzh/MANIFEST.tsv");
  // An empty path means that the shared fixtures are not there. The empty list makes the test skip
  // instead of fail.
  if (manifest.empty()) return archives;
  for (std::vector<std::string> row : tsvRows(manifest)) {
    // Trailing empty columns may be absent from a row, so it is padded before columns 0 to 9 are
    // read. That is also why the loop takes each row by value.
    row.resize(12);
    // A new group starts whenever the archive name differs from the previous row's. The rows of
    // one archive therefore have to stand together in the manifest; if they were scattered, the
    // archive would appear as several incomplete groups.
    if (archives.empty() || archives.back().first != row[0]) archives.push_back({row[0], {}});
    archives.back().second.push_back({row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9]});
  }
  return archives;
}

// Lower case and padded to four digits, as the manifest writes its CRCs: 0x0BB3 becomes "0bb3".
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// Where the first header is: at offset 0, or found behind a program.
codec::LzhRecognition firstHeader(const Bytes& image) {
  const codec::LzhRecognition plain = codec::recognizeLzh(image, image.size());
  // Offset 0 has the first word, and the search runs only after a clear noArchive. Searching at
  // once would treat a plain archive with a cut first member differently, since the search skips
  // candidates whose data passes the end.
  if (plain.verdict != LzhVerdict::noArchive) return plain;
  return codec::findSelfExtractingLzh(image, image.size());
}

TEST(LzhFixtures, EveryHeaderAgreesWithTheManifest) {
  const auto archives = manifestByArchive();
  if (archives.empty()) GTEST_SKIP() << "no shared fixtures";
  // The files that end without their 0x00 (made by scripts or by hand).
  const std::vector<std::string> noEndMarker = {"generated/lzs/long.lzs", "generated/lzs/lzs.lzs",
                                                "generated/pm1/pm1.pma", "larc333/initial.lzs"};
  for (const auto& [archive, rows] : archives) {
    SCOPED_TRACE(archive);
    const Bytes image = readFile(sharedFixture("lzh/" + archive));
    const codec::LzhRecognition recognized = firstHeader(image);
    ASSERT_STREQ(verdictName(recognized.verdict), "archive");
    const Walk walked = walk(image, recognized.start);
    std::vector<ManifestRow> expected;
    bool pastEnd = false;
    for (const ManifestRow& row : rows) {
      // Such a row describes the end of the whole archive and not a member, so it is taken out
      // before the counts are compared and only sets how the walk must stop.
      if (row.verdict == "archive: member data runs past end of file")
        pastEnd = true;
      else
        expected.push_back(row);
    }
    // An ASSERT, because the loop below uses the same index for both lists.
    ASSERT_EQ(walked.headers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const ManifestRow& row = expected[i];
      const codec::LzhHeader& header = walked.headers[i];
      SCOPED_TRACE(row.member);
      EXPECT_EQ(manifestName(header), row.member);
      EXPECT_EQ(header.methodText(), row.method);
      EXPECT_EQ(header.methodId, codec::classifyLzhMethod(row.method)) << "none of them LHARK's";
      EXPECT_EQ(std::to_string(header.level), row.level);
      EXPECT_EQ(codec::lzhOsId(header.os), row.os);
      EXPECT_EQ(std::to_string(header.compressedSize), row.compressed);
      EXPECT_EQ(std::to_string(header.originalSize), row.original);
      EXPECT_EQ(hex4(header.crc), row.crc);
      EXPECT_EQ(header.kind == LzhKind::symlink ? "symlink" : "", row.kind);
      // The manifest gives links the verdict "dir" as well, and its kind column is what tells the
      // two apart.
      const bool isDirectory = header.kind == LzhKind::directory || header.kind == LzhKind::symlink;
      // walk stops with ok only when the data of the last header it stored passes the end, so no
      // member but the last can be short.
      const bool isShort = i + 1 == expected.size() && walked.stop == LzhHeaderRead::ok;
      EXPECT_EQ(isDirectory ? "dir" : isShort ? "short" : "ok", row.verdict);
    }
    // How the chain ends: its 0x00, the end of the file, or data past it.
    const bool missing = std::find(noEndMarker.begin(), noEndMarker.end(), archive) != noEndMarker.end();
    // "ok" is here the walk's sign for data past the end, not for a good ending. It comes first,
    // because an archive that is cut inside a member never reaches an end marker.
    const char* ending = pastEnd ? "ok" : missing ? "endOfFile" : "endMarker";
    EXPECT_STREQ(readName(walked.stop), ending);
  }
}

TEST(LzhFixtures, SelfExtractorsAreFoundWhereTheirFirstHeaderIs) {
  struct Case {
    const char* file;
    std::size_t start;
  };
  const Case cases[] = {
      {"pmarc2/sfx.com", 2157},   // PMsfx for CP/M: 18 79 and a -pms- header first
      {"larc333/sfx.com", 594},   // LArc: a jump
      {"lharc113/sfx.com", 1263},  // LHarc: a jump, "LHarc's SFX"
      {"lha213/sfx.exe", 1636},   // LHA: an MZ file
  };
  for (const Case& c : cases) {
    const std::string path = sharedFixture(std::string("lzh/") + c.file);
    // Leaves the whole test and not just this case. The fixtures are either there or not, so the
    // first file decides.
    if (path.empty()) GTEST_SKIP() << "no shared fixtures";
    const Bytes image = readFile(path);
    // Checks that these files really need the search: at offset 0 each of them has to be turned
    // down, the CP/M one with its sound -pms- header too.
    EXPECT_STREQ(verdictName(codec::recognizeLzh(image, image.size()).verdict), "noArchive") << c.file;
    const codec::LzhRecognition found =
        codec::findSelfExtractingLzh({image.data(), std::min(image.size(), codec::kLzhSearchBytes)}, image.size());
    EXPECT_STREQ(verdictName(found.verdict), "archive") << c.file;
    EXPECT_EQ(found.start, c.start) << c.file;
  }
}


TEST(LzhFixtures, DatesOfRealArchivesInTwoZones) {
  // The clock each writer keeps: DOS fields (LHarc, LHA for DOS, LArc), a
  // Unix time (LHa for Unix, at every level), nothing (PMarc 2).
  struct Case {
    const char* file;
    Shown shown;
  };
  // A DOS clock keeps its text in both zones and its file time moves by 28,800 seconds in January,
  // by 25,200 in May. The level-0 archive from LHa for Unix behaves like those of levels 1 and 2,
  // although the header's own field at levels 0 and 1 is a DOS time.
  const Case cases[] = {
      {"lharc113/lh0.lzh", {"2010-01-01 00:00:00", "2010-01-01 00:00:00", 1262304000, 1262332800}},
      {"lha213/lh5.lzh", {"2010-01-01 00:00:00", "2010-01-01 00:00:00", 1262304000, 1262332800}},
      {"larc333/lz5.lzs", {"2010-05-06 23:17:54", "2010-05-06 23:17:54", 1273187874, 1273213074}},
      {"lha_unix114i/h0_lh5.lzh", {"2010-01-01 00:00:00", "2009-12-31 16:00:00", 1262304000, 1262304000}},
      {"lha_unix114i/h1_lh5.lzh", {"2010-01-01 00:00:00", "2009-12-31 16:00:00", 1262304000, 1262304000}},
      {"lha_unix114i/h2_lh5.lzh", {"2010-01-01 00:00:00", "2009-12-31 16:00:00", 1262304000, 1262304000}},
      {"pmarc2/pm2.pma", {"none", "none", {}, {}}},
  };
  for (const Case& c : cases) {
    const std::string path = sharedFixture(std::string("lzh/") + c.file);
    if (path.empty()) GTEST_SKIP() << "no shared fixtures";
    SCOPED_TRACE(c.file);
    const Bytes image = readFile(path);
    // None of these files is a self-extractor, so the walk can start at 0 without a search.
    const Walk walked = walk(image, 0);
    // An ASSERT, since the first header is read next and an empty list would have none.
    ASSERT_FALSE(walked.headers.empty());
    const Shown shown = shownInBothZones(walked.headers[0]);
    EXPECT_EQ(shown.utcClock, c.shown.utcClock);
    EXPECT_EQ(shown.westClock, c.shown.westClock);
    EXPECT_EQ(shown.utcFile, c.shown.utcFile);
    EXPECT_EQ(shown.westFile, c.shown.westFile);
  }
}

}  // namespace
}  // namespace zobrix::testing
