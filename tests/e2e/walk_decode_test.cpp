// The walk started with -D: E, V and P decode crunched and CrLZH members as
// they unsqueeze squeezed ones. Real executables, keys on standard input,
// console and disk bytes compared exactly; the shared fixtures' manifests
// judge the decoded bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "codec/crlzh_decoder.h"
#include "codec/crunch_decoder.h"
#include "codec/lz_header.h"
#include "support/bytes.h"
#include "support/codec_fixtures.h"
#include "support/crlzh_encoder.h"
#include "support/cruncher.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/sha256.h"
#include "support/squeezer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

const std::string kUncrunching = "  uncrunching -> ";
const std::string kBadData = "Bad crunched data";
const std::string kChecksumError = "Checksum error\r\n";

bool compressed(const DecodedFixture& row) {
  return row.method.starts_with("crunched") || row.method.starts_with("crlzh");
}

// What a decoded name is shown after, on the member line.
const std::string& decodingText(const DecodedFixture& row) { return compressed(row) ? kUncrunching : kUnsqueezing; }

// The file a decoded name gives: its last component.
std::string lastComponent(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\:");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// "NAME.EXT" of every active member of a library image, in directory order:
// the order the walk presents them in.
std::vector<std::string> activeMembers(const Bytes& library) {
  const std::size_t entries = (library.at(14) | library.at(15) << 8) * kLbrEntriesPerRecord;
  std::vector<std::string> names;
  for (std::size_t entry = 1; entry < entries; ++entry) {
    const std::size_t at = entry * kLbrEntrySize;
    if (library.at(at) != kLbrActive) continue;
    std::string name;
    for (std::size_t i = 1; i <= 11; ++i) {
      if (i == 9) name += '.';
      const char c = static_cast<char>(library.at(at + i) & 0x7F);
      if (c != ' ') name += c;
    }
    if (name.back() == '.') name.pop_back();
    names.push_back(name);
  }
  return names;
}

// A text as the console shows it: up to its first 0x1A, bit 7 cleared.
std::string shownText(const Bytes& text) {
  std::string shown;
  for (std::uint8_t byte : text) {
    if (byte == kCpmEof) break;
    shown += static_cast<char>(byte & 0x7F);
  }
  return shown;
}

// A crunched or CrLZH fixture decoded in this process; the manifest's
// digest says whether the bytes can stand as the expected text.
Bytes decodedBytes(const DecodedFixture& row) {
  const Bytes input = fixtureInput(row);
  codec::MemorySource source{input.data() + 2, input.data() + input.size()};
  codec::LzHeader header;
  const auto family = input.at(1) == codec::kCrlzhMark ? codec::Family::crlzh : codec::Family::crunched;
  EXPECT_EQ(codec::readLzHeader(family, source, header), codec::HeaderRead::complete);
  struct Collect {
    Bytes& bytes;
    void emitByte(std::uint8_t byte) { bytes.push_back(byte); }
  };
  Bytes bytes;
  Collect sink{bytes};
  auto crunch = std::make_unique<codec::CrunchDecoder>();
  auto crlzh = std::make_unique<codec::CrlzhDecoder>();
  if (family == codec::Family::crlzh) {
    crlzh->run(header.method(), header.checksumPresent(), source, sink);
  } else {
    crunch->run(header.method(), header.checksumPresent(), source, sink);
  }
  EXPECT_EQ(sha256Hex(bytes), row.sha256) << row.origin;
  return bytes;
}

const DecodedFixture* standaloneFixture(const std::vector<DecodedFixture>& rows, const std::string& file) {
  for (const DecodedFixture& row : rows) {
    if (row.member.empty() && row.path.ends_with("/" + file)) return &row;
  }
  return nullptr;
}

const Bytes kNextText = crlfText({"next"});
const std::string kNextLine = memberLine(2, "NEXT", "TXT", kilobytesOf(kNextText.size()));

class WalkDecode : public ::testing::Test {
 protected:
  // The walk on TEST.LBR in the scratch folder (drive A), with -D unless
  // decode is false.
  RunResult run(const Bytes& library, std::string_view keys, bool decode = true) {
    dir_.write("TEST.LBR", library);
    const Env env = {{"ZOBRIX_DRIVE_A", ""}, {"ZOBRIX_DRIVE_B", ""}, {"ZOBRIX_DRIVE_C", ""}};
    std::vector<std::string> arguments = {"TEST"};
    if (decode) arguments.insert(arguments.begin(), "-D");
    const RunResult r = runProgram(zobrixExe(), arguments, toBytes(keys), dir_.path(), env);
    EXPECT_TRUE(r.exitedNormally() && r.exitStatus == 0) << r;
    EXPECT_EQ(r.err, "");
    return r;
  }

  // What stands after the summary when the keys act on member 1 and then X
  // is pressed at the member presented next (member 1 again after V and P).
  static std::string afterCommand(const std::string& firstLine, const std::string& key, const std::string& shown,
                                  const std::string& nextLine) {
    return firstLine + key + "  " + shown + "\r\n" + nextLine + "X  ";
  }

  // A member that -D leaves alone, the only one in TEST.LBR but for
  // NEXT.TXT: V shows every byte from the first, E copies its records.
  void expectHandledAsStored(const Bytes& member, const std::string& name, const std::string& extension) {
    const Bytes library = LbrWriter().member(name + "." + extension, member).member("NEXT.TXT", kNextText).build();
    const std::string first = memberLine(1, name, extension, kilobytesOf(member.size()));

    const RunResult viewed = run(library, "VX");
    std::string shown;
    for (std::uint8_t byte : member) shown += static_cast<char>(byte & 0x7F);
    EXPECT_TRUE(sameBytes(toBytes(afterCommand(first, "V", "\r\n\r\n" + shown, first)), afterSummary(viewed.out)));

    const RunResult extracted = run(library, "E\rX");
    EXPECT_TRUE(sameBytes(toBytes(afterCommand(first, "E", kDestinationPrompt + "\r\n\r\n" + kDone, kNextLine)),
                          afterSummary(extracted.out)));
    Bytes stored = member;
    stored = paddedToRecords(stored);
    EXPECT_EQ(files(), std::vector<std::string>{name + "." + extension});
    EXPECT_TRUE(sameBytes(stored, dir_.read(name + "." + extension)));
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names = dir_.entries();
    names.erase(std::remove(names.begin(), names.end(), "TEST.LBR"), names.end());
    return names;
  }

  TempDir dir_;
};

// ---------------------------------------------------------------------------
// The fixtures: E gives the manifests' bytes under the decoded name

// One run with E (and RETURN) at every member a row decodes, a blank at
// every other; every row's line and file checked, and no other file made.
void extractEvery(const std::string& libraryPath, const std::vector<DecodedFixture>& rows) {
  SCOPED_TRACE(libraryPath);
  const Bytes library = readFile(libraryPath);
  std::map<std::string, const DecodedFixture*> byMember;
  for (const DecodedFixture& row : rows) byMember[row.member] = &row;

  std::string keys;
  std::vector<const DecodedFixture*> expected;
  for (const std::string& member : activeMembers(library)) {
    const auto row = byMember.find(member);
    if (row == byMember.end()) {
      keys += ' ';
      continue;
    }
    keys += "E\r";
    expected.push_back(row->second);
  }
  ASSERT_EQ(expected.size(), rows.size()) << "a row names no active member";

  TempDir dir;
  const RunResult r = runProgram(zobrixExe(), {"-D", libraryPath}, toBytes(keys), dir.path(), {{"ZOBRIX_DRIVE_A", ""}});
  ASSERT_TRUE(r.exitedNormally() && r.exitStatus == 0) << r;
  const std::string out = bytesToString(r.out);
  std::vector<std::string> names;
  for (const DecodedFixture* row : expected) {
    const std::string file = lastComponent(row->name);
    names.push_back(file);
    EXPECT_NE(out.find(kDestinationPrompt + decodingText(*row) + row->name + "\r\n\r\n" + kDone), std::string::npos)
        << row->origin << " -> " << row->name;
    if (!dir.exists(file)) {
      ADD_FAILURE() << row->origin << ": no file " << file;
      continue;
    }
    const Bytes bytes = dir.read(file);
    EXPECT_EQ(bytes.size(), row->bytes) << row->origin;
    EXPECT_EQ(sha256Hex(bytes), row->sha256) << row->origin;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.entries(), names);
}

TEST(WalkDecodeFixtures, ExtractOfEveryCompressedLibraryMemberGivesTheManifestsBytes) {
  std::map<std::string, std::vector<DecodedFixture>> byLibrary;
  for (const DecodedFixture& row : decodedFixtures()) {
    if (!row.member.empty() && compressed(row)) byLibrary[row.path].push_back(row);
  }
  if (byLibrary.empty()) GTEST_SKIP() << "shared fixtures absent";
  EXPECT_TRUE(byLibrary.contains(sharedFixture("codecs/ZIP101.LBR")));
  for (const auto& [path, rows] : byLibrary) extractEvery(path, rows);
}

// The standalone files, crunched, CrLZH and squeezed, as the members of a
// library under their own names.
TEST(WalkDecodeFixtures, ExtractOfEveryStandaloneFilePackedInALibraryGivesTheManifestsBytes) {
  std::vector<DecodedFixture> rows;
  for (const DecodedFixture& row : decodedFixtures()) {
    if (row.member.empty()) rows.push_back(row);
  }
  if (rows.empty()) GTEST_SKIP() << "shared fixtures absent";
  LbrWriter writer;
  for (DecodedFixture& row : rows) {
    const Bytes input = fixtureInput(row);
    row.member = row.path.substr(row.path.find_last_of('/') + 1);
    writer.member(row.member, input);
  }
  TempDir dir;
  const std::string library = dir.write("FIXTURES.LBR", writer.build());
  extractEvery(library, rows);
}

// ---------------------------------------------------------------------------
// V and P show the decoded text

class WalkDecodeView : public WalkDecode, public ::testing::WithParamInterface<const char*> {};

TEST_P(WalkDecodeView, ShowsTheDecodedTextUpToItsFirstEndOfText) {
  const std::vector<DecodedFixture> rows = decodedFixtures();
  const DecodedFixture* row = standaloneFixture(rows, GetParam());
  if (row == nullptr) GTEST_SKIP() << "shared fixtures absent";
  const Bytes member = fixtureInput(*row);
  const std::string text = shownText(decodedBytes(*row));
  const Bytes library = LbrWriter().member("MEMBER.DZC", member).member("NEXT.TXT", kNextText).build();
  const std::string first = memberLine(1, "MEMBER", "DZC", kilobytesOf(member.size()));

  const RunResult viewed = run(library, "VX");
  EXPECT_TRUE(sameBytes(toBytes(afterCommand(first, "V", kUncrunching + row->name + "\r\n\r\n" + text, first)),
                        afterSummary(viewed.out)));
  const RunResult paged = run(library, "P\r\r\r\r\r\r\r\r\r\rX");
  const std::string shown = bytesToString(afterSummary(paged.out));
  EXPECT_TRUE(shown.starts_with(first + "P  " + kUncrunching + row->name + "\r\n" + kPagingNotice)) << paged;
  EXPECT_TRUE(files().empty());
}

INSTANTIATE_TEST_SUITE_P(TextFixtures, WalkDecodeView,
                         ::testing::Values("zex-sage.dzc", "-SOURCE.NZT", "qto-zb12.aym", "TEST.MYC"),
                         [](const auto& info) {
                           std::string name;
                           for (char c : std::string(info.param))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// The two encoders of the tests, for members made here.
struct Encoder {
  const char* name;
  Bytes (*make)(const Bytes& data, const std::string& nameField);
};

void PrintTo(const Encoder& encoder, std::ostream* os) { *os << encoder.name; }

const Encoder kEncoders[] = {
    {"Crunched", [](const Bytes& data, const std::string& field) { return crunch(data, {.nameField = field}); }},
    {"Crlzh", [](const Bytes& data, const std::string& field) { return crlzhFile(data, field); }},
};

class WalkDecodeMade : public WalkDecode, public ::testing::WithParamInterface<Encoder> {
 protected:
  Bytes make(const Bytes& data, const std::string& field) const { return GetParam().make(data, field); }
};

INSTANTIATE_TEST_SUITE_P(Encoders, WalkDecodeMade, ::testing::ValuesIn(kEncoders),
                         [](const auto& info) { return std::string(info.param.name); });

// 25 lines: the pause at the 21st line feed, SPACE shows one more line and
// pauses again, RETURN shows the rest; 0x1A ends the view.
TEST_P(WalkDecodeMade, PagePausesAsForAnyMember) {
  const Bytes text = concat({numberedLines(25), {kCpmEof}});
  const Bytes member = make(text, "LINES.TXT");
  const Bytes library = LbrWriter().member("LINES.TZT", member).build();
  const RunResult r = run(library, "P \rX");

  const std::string lines = bytesToString(numberedLines(25));
  const std::string first = memberLine(1, "LINES", "TZT", kilobytesOf(member.size()));
  EXPECT_TRUE(
      sameBytes(toBytes(afterCommand(first, "P", kUncrunching + "LINES.TXT\r\n" + kPagingNotice + lines, first)),
                afterSummary(r.out)));
}

TEST_P(WalkDecodeMade, CtrlXAtAPauseEndsThePageWithALineEnd) {
  const Bytes member = make(numberedLines(30), "LINES.TXT");
  const RunResult r = run(LbrWriter().member("LINES.TZT", member).build(), "P\x18X");
  const std::string shown = bytesToString(numberedLines(21));
  const std::string first = memberLine(1, "LINES", "TZT", kilobytesOf(member.size()));
  EXPECT_TRUE(sameBytes(
      toBytes(afterCommand(first, "P",
                           kUncrunching + "LINES.TXT\r\n" + kPagingNotice + shown.substr(0, shown.size() - 1) + "\r\n",
                           first)),
      afterSummary(r.out)));
}

// ---------------------------------------------------------------------------
// The console and the file after E, Q and V on members made here

const Bytes kNote = crlfText({"A crunched note,", "\xB0 bit 7 on the screen cleared,", "and its end."});

TEST_P(WalkDecodeMade, ExtractWritesTheDecodedBytesUnderTheNamesLastComponent) {
  const Bytes data = concat({kNote, Bytes(200, 0x1A)});  // every byte reaches the file, 0x1A included
  const Bytes member = make(data, "SUB/DIR/NOTE.TXT[a comment]");
  const RunResult r = run(LbrWriter().member("NOTE.TZT", member).member("NEXT.TXT", kNextText).build(), "EBX");
  // No drive B here: the file cannot be made there.
  const std::string first = memberLine(1, "NOTE", "TZT", kilobytesOf(member.size()));
  EXPECT_TRUE(sameBytes(
      toBytes(afterCommand(
          first, "E", kDestinationPrompt + "B" + kUncrunching + "SUB/DIR/NOTE.TXT\r\n\r\n" + kCannotMake, kNextLine)),
      afterSummary(r.out)));
  EXPECT_TRUE(files().empty());

  const RunResult again = run(LbrWriter().member("NOTE.TZT", member).member("NEXT.TXT", kNextText).build(), "E\rX");
  EXPECT_TRUE(
      sameBytes(toBytes(afterCommand(first, "E", kDestinationPrompt + kUncrunching + "SUB/DIR/NOTE.TXT\r\n\r\n" + kDone,
                                     kNextLine)),
                afterSummary(again.out)));
  EXPECT_EQ(files(), std::vector<std::string>{"NOTE.TXT"});
  EXPECT_TRUE(sameBytes(data, dir_.read("NOTE.TXT")));
}

TEST_P(WalkDecodeMade, ViewShowsTheDecodedTextAfterTheName) {
  const Bytes member = make(concat({kNote, {kCpmEof}, toBytes("not shown")}), "NOTE.TXT");
  const RunResult r = run(LbrWriter().member("NOTE.TZT", member).build(), "VX");
  const std::string first = memberLine(1, "NOTE", "TZT", kilobytesOf(member.size()));
  EXPECT_TRUE(sameBytes(toBytes(afterCommand(first, "V", kUncrunching + "NOTE.TXT\r\n\r\n" + shownText(kNote), first)),
                        afterSummary(r.out)));
}

TEST_P(WalkDecodeMade, QuickExtractCopiesTheMemberAsStored) {
  const Bytes member = make(kNote, "NOTE.TXT");
  const RunResult r = run(LbrWriter().member("NOTE.TZT", member).member("NEXT.TXT", kNextText).build(), "Q\rX");
  const std::string first = memberLine(1, "NOTE", "TZT", kilobytesOf(member.size()));
  EXPECT_TRUE(sameBytes(toBytes(afterCommand(first, "Q", kDestinationPrompt + "\r\n" + kDone, kNextLine)),
                        afterSummary(r.out)));
  Bytes stored = member;
  stored = paddedToRecords(stored);
  EXPECT_TRUE(sameBytes(stored, dir_.read("NOTE.TZT")));
}

// A checksum that agrees with nothing: E says so in place of "DONE." and
// keeps every decoded byte; V says nothing.
TEST_P(WalkDecodeMade, ABadChecksumIsToldByExtractOnly) {
  const Bytes text = numberedLines(2000);  // more than one write-out
  Bytes member = make(text, "SUMS.TXT");
  member.back() ^= 0x5A;  // the checksum's high byte
  const Bytes library = LbrWriter().member("SUMS.TZT", member).member("NEXT.TXT", kNextText).build();
  const std::string first = memberLine(1, "SUMS", "TZT", kilobytesOf(member.size()));

  const RunResult extracted = run(library, "E\rX");
  EXPECT_TRUE(
      sameBytes(toBytes(afterCommand(
                    first, "E", kDestinationPrompt + kUncrunching + "SUMS.TXT\r\n\r\n" + kChecksumError, kNextLine)),
                afterSummary(extracted.out)));
  EXPECT_TRUE(sameBytes(text, dir_.read("SUMS.TXT")));

  const RunResult viewed = run(library, "VX");
  EXPECT_TRUE(
      sameBytes(toBytes(afterCommand(first, "V", kUncrunching + "SUMS.TXT\r\n\r\n" + bytesToString(text), first)),
                afterSummary(viewed.out)));
}

// Data that runs out before the end code ends the operation quietly: the
// file keeps the write-outs made, each 13,823 bytes, and no more.
TEST_P(WalkDecodeMade, DataThatRunsOutEndsQuietlyWithWhatWasWritten) {
  const Bytes text = numberedLines(2000, "A line of the text, number ");
  const Bytes whole = make(text, "CUT.TXT");
  const Bytes member(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2 / 128 * 128));
  const RunResult r = run(LbrWriter().member("CUT.TZT", member).member("NEXT.TXT", kNextText).build(), "E\rX");
  const std::string first = memberLine(1, "CUT", "TZT", kilobytesOf(member.size()));
  EXPECT_TRUE(
      sameBytes(toBytes(afterCommand(first, "E", kDestinationPrompt + kUncrunching + "CUT.TXT\r\n\r\n", kNextLine)),
                afterSummary(r.out)));
  const Bytes file = dir_.read("CUT.TXT");
  EXPECT_GT(file.size(), 0u);
  EXPECT_EQ(file.size() % 13823, 0u);
  EXPECT_TRUE(sameBytes(Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(file.size())), file));
}

// A name longer than the 256 bytes of the field the header keeps: its
// last component is unknown, so no file is made; a long comment after a
// short name does not matter.
TEST_P(WalkDecodeMade, ANameRunningPastTheKeptFieldMakesNoFile) {
  const std::string longName(4200, 'N');  // past the 4,096 bytes a header keeps
  const Bytes member = make(kNote, longName + ".TXT");
  const RunResult r = run(LbrWriter().member("LONG.TZT", member).member("NEXT.TXT", kNextText).build(), "E\rX");
  const std::string first = memberLine(1, "LONG", "TZT", kilobytesOf(member.size()));
  EXPECT_TRUE(sameBytes(
      toBytes(afterCommand(first, "E",
                           kDestinationPrompt + kUncrunching + longName.substr(0, 4096) + "\r\n\r\n" + kCannotMake,
                           kNextLine)),
      afterSummary(r.out)));
  EXPECT_TRUE(files().empty());

  const Bytes commented = make(kNote, "SHORT.TXT [" + std::string(4200, 'c') + "]");
  const RunResult again = run(LbrWriter().member("SHORT.TZT", commented).build(), "E\r");
  EXPECT_NE(bytesToString(again.out).find(kUncrunching + "SHORT.TXT\r\n\r\n" + kDone), std::string::npos) << again;
  EXPECT_TRUE(sameBytes(kNote, dir_.read("SHORT.TXT")));
}

// ---------------------------------------------------------------------------
// Damaged members and headers

// Codes beyond the table: the 2.x decoder's next entry is 260, so 400
// names nothing; in 1.x the first code must name a single byte.
struct DamageCase {
  const char* name;
  Bytes member;
  std::string shownBeforeMessage;  // under V
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class WalkDecodeDamaged : public WalkDecode, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(WalkDecodeDamaged, EndsWithBadCrunchedDataAndNoLineEnd) {
  const DamageCase& c = GetParam();
  const Bytes library = LbrWriter().member("BAD.TZT", c.member).member("NEXT.TXT", kNextText).build();
  const std::string first = memberLine(1, "BAD", "TZT", kilobytesOf(c.member.size()));

  const RunResult viewed = run(library, "VX");
  EXPECT_TRUE(sameBytes(
      toBytes(afterCommand(first, "V", kUncrunching + "BAD.TXT\r\n\r\n" + c.shownBeforeMessage + kBadData, first)),
      afterSummary(viewed.out)));

  const RunResult extracted = run(library, "E\rX");
  EXPECT_TRUE(sameBytes(
      toBytes(afterCommand(first, "E", kDestinationPrompt + kUncrunching + "BAD.TXT\r\n\r\n" + kBadData, kNextLine)),
      afterSummary(extracted.out)));
  EXPECT_EQ(files(), std::vector<std::string>{"BAD.TXT"});
  EXPECT_TRUE(dir_.read("BAD.TXT").empty());  // nothing had been written out
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkDecodeDamaged,
    ::testing::Values(
        DamageCase{"NewCodeBeyondTheTable",
                   concat({crunchHeader("BAD.TXT", 0x20), packCodes({{'A', 9}, {'B', 9}, {400, 9}, {kCrEnd, 9}})}),
                   "AB"},
        DamageCase{"NewFirstCodeNotYetDefined", concat({crunchHeader("BAD.TXT", 0x20), packCodes({{0x104, 9}})}), ""},
        DamageCase{"OldFirstCodeOnAnEmptySlot", concat({crunchHeader("BAD.TXT", 0x10), packCodes({{1, 12}})}), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Marks of a crunched or CrLZH member with a revision of no known
// generation: no compressed member, copied by E and shown by V as stored,
// from the first byte, also when the header runs past the first chunk.
struct UnknownRevisionCase {
  const char* name;
  std::uint8_t mark;
  std::size_t nameLength;
};

void PrintTo(const UnknownRevisionCase& c, std::ostream* os) { *os << c.name; }

class WalkDecodeUnknownRevision : public WalkDecode, public ::testing::WithParamInterface<UnknownRevisionCase> {};

TEST_P(WalkDecodeUnknownRevision, IsHandledAsStored) {
  const UnknownRevisionCase& c = GetParam();
  Bytes member = concat({crunchHeader(std::string(c.nameLength, 'N'), 0x30), crlfText({"after the header"})});
  member[1] = c.mark;
  expectHandledAsStored(member, "ODD", "TZT");
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkDecodeUnknownRevision,
                         ::testing::Values(UnknownRevisionCase{"Crunched", codec::kCrunchedMark, 8},
                                           UnknownRevisionCase{"Crlzh", codec::kCrlzhMark, 8},
                                           UnknownRevisionCase{"HeaderPastTheFirstChunk", codec::kCrunchedMark, 14000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Marks of a crunched or CrLZH member whose data ends inside its header, at
// the end of a record, so that no padding completes it: copied by E and
// shown by V as stored, as without the option.
struct CutHeaderCase {
  const char* name;
  std::uint8_t mark;
  std::size_t records;  // of the member, every byte of them the header's
  bool nameEnds;        // the name field's zero byte comes, two info bytes after it
};

void PrintTo(const CutHeaderCase& c, std::ostream* os) { *os << c.name; }

class WalkDecodeCutHeader : public WalkDecode, public ::testing::WithParamInterface<CutHeaderCase> {};

TEST_P(WalkDecodeCutHeader, IsHandledAsStored) {
  const CutHeaderCase& c = GetParam();
  Bytes member = {codec::kMarkFirst, c.mark};
  const std::size_t size = c.records * kLbrRecordSize;
  member.resize(size - (c.nameEnds ? 3 : 0), 'N');
  if (c.nameEnds) member.insert(member.end(), {0x00, 0x20, 0x20});
  ASSERT_EQ(member.size() % kLbrRecordSize, 0u) << "padding would complete the header";
  expectHandledAsStored(member, "CUT", "TZT");
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkDecodeCutHeader,
                         ::testing::Values(CutHeaderCase{"CrunchedNameRunsToTheEnd", codec::kCrunchedMark, 1, false},
                                           CutHeaderCase{"CrlzhNameRunsToTheEnd", codec::kCrlzhMark, 1, false},
                                           CutHeaderCase{"CrunchedInfoBytesCut", codec::kCrunchedMark, 1, true},
                                           CutHeaderCase{"CrlzhInfoBytesCut", codec::kCrlzhMark, 2, true},
                                           CutHeaderCase{"PastTheFirstChunk", codec::kCrunchedMark, 110, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Without the option, and what the option leaves alone

TEST_F(WalkDecode, WithoutTheOptionACrunchedMemberIsCopiedAndShownAsStored) {
  const Bytes member = crunch(kNote, {.nameField = "NOTE.TXT"});
  const Bytes library = LbrWriter().member("NOTE.TZT", member).member("NEXT.TXT", kNextText).build();
  const std::string first = memberLine(1, "NOTE", "TZT", kilobytesOf(member.size()));

  const RunResult extracted = run(library, "E\rX", false);
  EXPECT_TRUE(sameBytes(toBytes(afterCommand(first, "E", kDestinationPrompt + "\r\n\r\n" + kDone, kNextLine)),
                        afterSummary(extracted.out)));
  Bytes stored = member;
  stored = paddedToRecords(stored);
  EXPECT_EQ(files(), std::vector<std::string>{"NOTE.TZT"});
  EXPECT_TRUE(sameBytes(stored, dir_.read("NOTE.TZT")));

  const RunResult viewed = run(library, "VX", false);
  std::string shown;
  for (std::uint8_t byte : member) {
    if (byte == kCpmEof) break;
    shown += static_cast<char>(byte & 0x7F);
  }
  EXPECT_TRUE(sameBytes(toBytes(afterCommand(first, "V", "\r\n\r\n" + shown, first)), afterSummary(viewed.out)));
}

// Banner, menu, summary, stored and squeezed members, Q, prompts, skips and
// a second pass: the same bytes on the console and the disk either way.
TEST_F(WalkDecode, StoredAndSqueezedMembersAndTheWalkAreTheSameWithTheOption) {
  const Bytes library = LbrWriter()
                            .member("PLAIN.TXT", crlfText({"plain", "text"}))
                            .member("NOTE.TQT", squeeze(numberedLines(40), "NOTE.TXT"))
                            .member("NOTE.TZT", crunch(kNote, {.nameField = "CRUNCHED.TXT"}))
                            .deleted("GONE.TXT", kNextText)
                            .build();
  const std::string keys =
      "VE\rP \r\r?Q\r"
      "E\r ZV"
      "QBPX";
  const RunResult plain = run(library, keys, false);
  const std::vector<std::string> plainFiles = files();
  std::map<std::string, Bytes> plainBytes;
  for (const std::string& name : plainFiles) plainBytes[name] = dir_.read(name);
  for (const std::string& name : plainFiles) std::remove(dir_.file(name).c_str());

  const RunResult decoding = run(library, keys, true);
  EXPECT_TRUE(sameBytes(plain.out, decoding.out));
  EXPECT_EQ(files(), plainFiles);
  for (const auto& [name, bytes] : plainBytes) EXPECT_TRUE(sameBytes(bytes, dir_.read(name))) << name;
}

TEST(WalkDecodeCommandLine, TheOptionWithAScriptModeIsAUsageError) {
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-D", "-x", "L"}, std::vector<std::string>{"--decode", "-p", "L"}}) {
    const RunResult r = runProgram(zobrixExe(), arguments, {}, dir.path());
    EXPECT_EQ(r.exitStatus, 2) << r;
    EXPECT_EQ(r.err, "zobrix: only one of -l, -t, -x, -p, -u, --delete and -D may be given\nTry 'zobrix --help'.\n");
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
}  // namespace zobrix::testing
