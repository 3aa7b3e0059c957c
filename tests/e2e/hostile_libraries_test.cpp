// Damaged and hostile libraries through the real executable. Each library of
// the corpus is run four times, with V, P, E and Q at its first member and X
// after it, each time in a fresh folder. Whatever the library holds, the
// program must end normally, leave the library as it was (bytes and
// modification time), write nothing but the expected files and only into
// the drive's folder, and print exactly what its rules say it prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/lbr_writer.h"
#include "support/process_runner.h"
#include "support/squeezer.h"
#include "support/transcript.h"

namespace zobrix::testing {
namespace {

// ---------------------------------------------------------------------------
// What the console shows

std::string withoutBit7(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) shown += static_cast<char>(c & 0x7F);
  return shown;
}

// A text as a view shows it: up to its first 0x1A, bit 7 cleared.
std::string onScreen(const Bytes& text) {
  std::string shown;
  for (uint8_t b : text) {
    if (b == kCpmEof) break;
    shown += static_cast<char>(b & 0x7F);
  }
  return shown;
}

// The member line up to the key, from the entry's own bytes.
std::string entryLine(unsigned number, const LbrEntry& entry) {
  const std::string name(entry.name.begin(), entry.name.end());
  const std::string extension(entry.extension.begin(), entry.extension.end());
  return memberLine(number, withoutBit7(name), withoutBit7(extension), (entry.length + 7u) / 8u);
}

std::string entryLine(unsigned number, std::string_view fileName, uint16_t records) {
  return entryLine(number, LbrEntry::named(fileName, 0, records));
}

uint16_t recordsOf(const Bytes& data) { return static_cast<uint16_t>(recordCount(data.size())); }

// ---------------------------------------------------------------------------
// What each command is expected to do

using Files = std::map<std::string, Bytes>;

// One command at the first member.
struct Outcome {
  std::string console;  // after the key's echo and its two blanks, up to the line end after the command
  Files files;          // left in the drive's folder besides the library
};

struct Expected {
  std::string summary;  // from the summary line to the first member line; everything when first is ""
  std::string first;    // the first member's line, up to its key
  std::string next;     // what E and Q are followed by, up to the next key
  Outcome view, page, extract, quick;
  std::string pageKeys;  // keys that answer P's pauses
  int status = 0;
};

// A library whose directory leaves nothing to present: the console ends with these bytes.
Expected endsAfter(std::string console, int status = 0) {
  Expected e;
  e.summary = std::move(console);
  e.status = status;
  return e;
}

Expected presented(std::string summary, std::string first, std::string next) {
  Expected e;
  e.summary = std::move(summary);
  e.first = std::move(first);
  e.next = std::move(next);
  return e;
}

// Nothing of the member can be read: every command ends quietly, and Q has
// already ended its line when the first byte is asked for.
Expected unreadable(Expected e) {
  e.view = {"", {}};
  e.page = {"", {}};
  e.extract = {kDestinationPrompt, {}};
  e.quick = {kDestinationPrompt + "\r\n", {}};
  return e;
}

// A member that is not squeezed, with its records as the library holds them.
// madeAs is the file name E and Q create, nullopt when the host refuses it.
Expected plain(Expected e, const std::optional<std::string>& madeAs, const Bytes& records) {
  const std::string text = onScreen(records);
  const std::string made = madeAs ? kDone : kCannotMake;
  const Files files = madeAs ? Files{{*madeAs, records}} : Files{};
  e.view = {"\r\n\r\n" + text, {}};
  e.page = {"\r\n\r\n" + kPagingNotice + text, {}};
  e.extract = {kDestinationPrompt + "\r\n\r\n" + made, files};
  e.quick = {kDestinationPrompt + "\r\n" + made, files};
  return e;
}

enum class End {
  Done,     // the end-of-data code
  Quiet,    // the data runs out first
  NoRoom,   // node count above 257
  BadTree,  // a child names a node the member did not fill
};

// A squeezed member: Q copies its records under quickName; E creates madeAs
// (nullopt: refused) from the stored name and decodes into it.
Expected unsqueezed(Expected e, const std::string& quickName, const Bytes& member, std::string_view storedName,
                    const std::optional<std::string>& madeAs, const Bytes& decoded, End end) {
  const std::string stored = kUnsqueezing + withoutBit7(storedName);
  const std::string failure = end == End::NoRoom ? kNoRoom : end == End::BadTree ? kBadTree : "";
  const std::string shown = onScreen(decoded) + failure;
  e.view = {stored + "\r\n\r\n" + shown, {}};
  e.page = {stored + "\r\n" + kPagingNotice + shown, {}};
  if (madeAs) {
    // Bytes gathered before a failure or a premature end are never written.
    e.extract = {kDestinationPrompt + stored + "\r\n\r\n" + (end == End::Done ? kDone : failure),
                 {{*madeAs, end == End::Done ? decoded : Bytes{}}}};
  } else {
    e.extract = {kDestinationPrompt + stored + "\r\n\r\n" + kCannotMake, {}};
  }
  e.quick = {kDestinationPrompt + "\r\n" + kDone, {{quickName, paddedToRecords(member)}}};
  return e;
}

// ---------------------------------------------------------------------------
// Pieces of libraries

const Bytes kNote = crlfText({"A short note.", "Its second line."});
const Bytes kNext = crlfText({"next"});


// A member and NEXT.TXT behind it, in a directory of one record.
Bytes withNext(std::string_view fileName, const Bytes& member) {
  return LbrWriter().member(fileName, member).member("NEXT.TXT", kNext).build();
}

Expected firstOfTwo(std::string_view fileName, const Bytes& member) {
  return presented(summaryLine(4, 1), entryLine(1, fileName, recordsOf(member)),
                   entryLine(2, "NEXT.TXT", recordsOf(kNext)));
}

// A text of exactly n bytes without a 0x1A: numbered lines of 40 bytes.
Bytes textOf(std::size_t n) {
  Bytes text;
  for (int line = 1; text.size() < n; ++line) {
    std::string s = "line " + std::to_string(line);
    s.resize(38, '.');
    s += "\r\n";
    text.insert(text.end(), s.begin(), s.end());
  }
  text.resize(n);
  return text;
}

// Thirty lines of sequences that would retitle, recolour, clear, reset or
// switch the character set of a terminal, some in their 8-bit forms; 0x9A
// is shown as 0x1A without ending the view, 0x8A as a line feed the pager
// does not count.
Bytes escapeText() {
  const std::string_view sequences[] = {
      "\x1B]0;owned\x07",
      "\x1B[2J\x1B[H",
      "\x1B\x63",
      "\x0E\x0F",
      "\x1B[31;1;5m",
      "\x9B\x36n",
      "\x1B[?1049h",
      "\x8E\x8F\x9A",
      "\x1BP+q\x1B\\",
      "\x1B[8m\x8A",
  };
  Bytes text;
  for (int line = 0; line < 30; ++line) {
    const std::string_view s = sequences[line % 10];
    text.insert(text.end(), s.begin(), s.end());
    const std::string tail = " line " + std::to_string(line + 1) + "\r\n";
    text.insert(text.end(), tail.begin(), tail.end());
  }
  return text;
}

std::string absoluteStoredName() { return "/tmp/zobrix-hostile-" + std::to_string(getpid()) + ".TXT"; }

// Node i gives byte i for a bit 1 and leads to node i + 1 for a bit 0; the
// last node holds 'Z' and the end-of-data code.
SqNodes chainOf(std::size_t nodes) {
  SqNodes chain;
  for (std::size_t i = 0; i + 1 < nodes; ++i) {
    chain.push_back({static_cast<int16_t>(i + 1), sqLeaf(static_cast<uint8_t>(i))});
  }
  chain.push_back({kSqEndOfDataChild, sqLeaf('Z')});
  return chain;
}

const std::string kToLastNode(256, '0');

// ---------------------------------------------------------------------------
// The corpus: directories

Bytes endsInsideEntryZero() {
  // 20 bytes: entry 0's length field (1 record) is there, the rest is not.
  Bytes bytes = LbrWriter().checkValues(false).build();
  bytes.resize(20);
  return bytes;
}

// Entries 1 to 7 in two records; the file ends at byte 200, inside entry 6.
// Entry 1 is the directory itself, the others point past the end.
Bytes endsInsideItsDirectory() {
  LbrWriter w;
  w.checkValues(false).directoryRecords(2);
  w.entry(LbrEntry::named("DIR.BIN", 0, 2));
  const char* names[] = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "CUT.TXT", "GONE.TXT"};
  uint16_t index = 2;
  for (const char* name : names) w.entry(LbrEntry::named(name, index++, 1));
  return w.truncateTo(200).build();
}

Bytes withDirectoryLength(uint16_t length) {
  return LbrWriter().member("NOTE.TXT", kNote).member("NEXT.TXT", kNext).entry0Length(length).build();
}

Bytes allZeroBytes() { return Bytes(4 * kLbrRecordSize, 0x00); }

// One record of zeros but entry 0's length: three active members whose
// names are zero bytes and whose length is 0.
Bytes zeroEntries() {
  Bytes bytes(kLbrRecordSize, 0x00);
  bytes[14] = 1;
  return bytes;
}

// 440 deleted entries, then FAR.TXT in entry 441, beyond the first 108
// records; entry 0 claims 300 records, the file holds 201.
Bytes longDirectoryEndingInsideIt() {
  LbrWriter w;
  w.directoryRecords(200);
  for (int i = 0; i < 440; ++i) w.entry(LbrEntry::named("OLD.TXT", 0, 0, kLbrDeleted));
  return w.member("FAR.TXT", kNote).entry0Length(300).build();
}

// 109 records: entries 1 to 434 never used, LAST.TXT in the last slot, which
// lies in the second window of 108 records.
Bytes memberInTheLastSlotPastTheFirstWindow() {
  LbrWriter w;
  w.directoryRecords(109);
  for (int i = 0; i < 434; ++i) w.entry(LbrEntry::named("", 0, 0, kLbrUnused));
  return w.member("LAST.TXT", kNote).build();
}

// ---------------------------------------------------------------------------
// The corpus: where the members lie

Bytes indexPastTheEnd() {
  return LbrWriter()
      .entry(LbrEntry::named("PAST.TXT", 500, 4))
      .entry(LbrEntry::named("TOP.TXT", 65535, 65535))
      .member("NEXT.TXT", kNext)
      .build();
}

Bytes runsPastTheEnd() {
  LbrWriter w;
  const uint16_t index = w.appendRecords(textOf(200));
  return w.entry(LbrEntry::named("LONG.TXT", index, 65535)).truncateTo(kLbrRecordSize + 200).build();
}

// ALL.BIN spans the directory and the records of A.TXT and B.TXT.
Bytes overlappingMembers() {
  return LbrWriter()
      .entry(LbrEntry::named("ALL.BIN", 0, 3))
      .member("A.TXT", crlfText({"record one"}))
      .member("B.TXT", crlfText({"record two"}))
      .build();
}

// ---------------------------------------------------------------------------
// The corpus: squeezed members

Bytes nodeCountZero() { return concat({squeezedHeader("ZERO.TXT", 0), packBits("1111 0000")}); }
Bytes nodeCount257() {
  return squeezedMember("BIG.TXT", chainOf(257), packBits("1 01 " + kToLastNode + "1 " + kToLastNode + "0"));
}
Bytes nodeCount258() { return squeezedMember("BIG.TXT", chainOf(258), Bytes(80, 0x00)); }
Bytes nodeCount65535() { return concat({squeezedHeader("HUGE.TXT", 65535), Bytes(64, 0x00)}); }

// "A", then a bit 1 at the root names node 2 of a tree of two.
Bytes childAtTheNodeCount() {
  return squeezedMember("OUT.TXT", {{1, 2}, {sqLeaf('A'), kSqEndOfDataChild}}, packBits("00 1"));
}
// The chain of 257 whose last node names node 257, past the table: a 0x00, then that child.
Bytes childPastTheTable() {
  SqNodes chain = chainOf(257);
  chain.back().first = 257;
  return squeezedMember("OUT.TXT", chain, packBits("1 " + kToLastNode + "0"));
}
Bytes childOf32767() {
  return squeezedMember("OUT.TXT", {{sqLeaf('B'), 1}, {32767, kSqEndOfDataChild}}, packBits("0 10"));
}
// "AA", then node 1 leads back to itself whatever the bits, until the data runs out.
Bytes treeLoopingToItself() {
  return squeezedMember("LOOP.TXT", {{sqLeaf('A'), 1}, {1, 1}}, concat({packBits("0 0 1"), Bytes(300, 0xA5)}));
}
// -32,768 has the low 8 bits 0x00: the byte 0xFF; -258 gives 0x01.
Bytes leavesOfMinus32768() {
  return squeezedMember("LEAF.BIN", {{INT16_MIN, 1}, {-258, kSqEndOfDataChild}}, packBits("0 10 0 11"));
}

// 100 nodes announced, 10 there before the member ends.
Bytes nodeTableCutShort() {
  return concat({squeezedHeader("CUT.TXT", 100), encodeNodes(SqNodes(10, {kSqEndOfDataChild, kSqEndOfDataChild}))});
}
// 0x90 and the count 5 before any literal: four copies of the byte 0.
Bytes repeatBeforeAnyLiteral() {
  return squeezedMember("REP.BIN", {{sqLeaf(kSqRepeat), 1}, {sqLeaf(5), kSqEndOfDataChild}}, packBits("0 10 11"));
}
// "A" and 56 repeats of 254 more, 14,225 bytes, then a child past the tree:
// one write-out of 13,823 bytes has reached the file, the rest never does.
constexpr std::size_t kRepeatedBytes = 1 + 56 * 254;
constexpr std::size_t kWriteOut = 13823;
Bytes badTreeAfterAWriteOut() {
  std::string bits = "0";
  for (int i = 0; i < 56; ++i) bits += " 10 110";
  bits += " 111";
  return squeezedMember("MANY.TXT", {{sqLeaf('A'), 1}, {sqLeaf(kSqRepeat), 2}, {sqLeaf(255), 3}}, packBits(bits));
}

// Entry 0 begins with the squeezed mark, and SELF.BIN's records are the
// directory: stored name "DIR.SQ" from entry 0's name, one node whose
// first child, read from entry 0's length field, is 256.
Bytes directoryThatIsSqueezed() {
  LbrEntry fields;
  fields.status = kSqMarkLow;
  fields.name = {kSqMarkHigh, 'c', 'k', 'D', 'I', 'R', '.', 'S'};
  fields.extension = {'Q', 0x00, 0x01};
  return LbrWriter()
      .checkValues(false)
      .entry0(fields)
      .entry(LbrEntry::named("SELF.BIN", 0, 1))
      .member("NEXT.TXT", kNext)
      .build();
}

// The mark and checksum, then name bytes to the end of the member's only record.
Bytes storedNameWithoutItsZero() { return concat({{kSqMarkLow, kSqMarkHigh, 0x12, 0x34}, toBytes("NO-END")}); }
const char kNameFiller = 'x';

std::string longName(std::size_t length) {
  std::string name(length - 4, 'N');
  return name + ".TXT";
}

// ---------------------------------------------------------------------------
// The table

struct HostileCase {
  const char* name;
  std::function<Bytes()> build;
  Expected expected;
};

std::ostream& operator<<(std::ostream& os, const HostileCase& c) { return os << c.name; }

// The squeezed member SQ.TQT, then NEXT.TXT; E unsqueezes it under its stored name.
HostileCase squeezedCase(const char* name, const Bytes& member, std::string_view stored, const Bytes& decoded,
                         End end) {
  return {name, [member] { return withNext("SQ.TQT", member); },
          unsqueezed(firstOfTwo("SQ.TQT", member), "SQ.TQT", member, stored, std::string(stored), decoded, end)};
}

// NAME.TQT squeezed under a stored name; madeAs is what E creates of it.
HostileCase storedNameCase(const char* name, std::string_view stored, const std::optional<std::string>& madeAs) {
  const Bytes member = squeeze(kNote, stored);
  return {name, [member] { return withNext("NAME.TQT", member); },
          unsqueezed(firstOfTwo("NAME.TQT", member), "NAME.TQT", member, stored, madeAs, kNote, End::Done)};
}

// An entry with the name and extension bytes as given, on NEXT.TXT's record.
HostileCase directoryNameCase(const char* name, const LbrEntry& entry, const std::optional<std::string>& madeAs) {
  return {
      name, [entry] { return LbrWriter().entry(entry).member("NEXT.TXT", kNext).build(); },
      plain(presented(summaryLine(4, 1), entryLine(1, entry), entryLine(2, "NEXT.TXT", 1)), madeAs, paddedToRecords(kNext))};
}

std::vector<HostileCase> corpus() {
  std::vector<HostileCase> all;

  // Directories
  all.push_back({"EmptyFile", [] { return Bytes{}; }, endsAfter(kPrematureEnd, 1)});
  all.push_back({"EndsInsideEntryZero", endsInsideEntryZero, endsAfter(summaryLine(4, 3) + "\r\n")});
  {
    const Bytes library = endsInsideItsDirectory();
    all.push_back({"EndsInsideItsDirectory", endsInsideItsDirectory,
                   plain(presented(summaryLine(8, 2), entryLine(1, "DIR.BIN", 2), entryLine(2, "A.TXT", 1)), "DIR.BIN",
                         concat({library, Bytes(2 * kLbrRecordSize - library.size(), 0x00)}))});
  }
  all.push_back({"DirectoryLength0", [] { return withDirectoryLength(0); }, endsAfter(summaryLine(0, 0) + "\r\n")});
  // 4 x 16,384 slots are 0 in 16 bits.
  all.push_back(
      {"DirectoryLength16384", [] { return withDirectoryLength(16384); }, endsAfter(summaryLine(0, 0) + "\r\n")});
  // 4 x 65,535 slots are 65,532 in 16 bits; the members' records and the
  // never-used rest of the claimed directory are walked as slots.
  all.push_back({"DirectoryLength65535", [] { return withDirectoryLength(65535); },
                 plain(presented(summaryLine(65532, 65529), entryLine(1, "NOTE.TXT", 1), entryLine(2, "NEXT.TXT", 1)),
                       "NOTE.TXT", paddedToRecords(kNote))});
  all.push_back({"AllZeroBytes", allZeroBytes, endsAfter(summaryLine(0, 0) + "\r\n")});
  {
    const LbrEntry zero = LbrEntry::fields(std::string(8, '\0'), std::string(3, '\0'), 0, 0);
    all.push_back({"ZeroBytesBehindTheLength", zeroEntries,
                   unreadable(presented(summaryLine(4, 0), entryLine(1, zero), entryLine(2, zero)))});
  }
  all.push_back(
      {"LongDirectoryEndingInsideIt", longDirectoryEndingInsideIt,
       plain(presented(summaryLine(1200, 1198), entryLine(1, "FAR.TXT", 1), "\r\n" + entryLine(1, "FAR.TXT", 1)),
             "FAR.TXT", paddedToRecords(kNote))});
  // After V in the last slot the same member comes again, not a new pass.
  all.push_back(
      {"MemberInTheLastSlotPastTheFirstWindow", memberInTheLastSlotPastTheFirstWindow,
       plain(presented(summaryLine(436, 435), entryLine(1, "LAST.TXT", 1), "\r\n" + entryLine(1, "LAST.TXT", 1)),
             "LAST.TXT", paddedToRecords(kNote))});

  // Where the members lie
  all.push_back(
      {"IndexPastTheEnd", indexPastTheEnd,
       unreadable(presented(summaryLine(4, 0), entryLine(1, "PAST.TXT", 4), entryLine(2, "TOP.TXT", 65535)))});
  all.push_back(
      {"LengthRunsPastTheEnd", runsPastTheEnd,
       plain(presented(summaryLine(4, 2), entryLine(1, "LONG.TXT", 65535), "\r\n" + entryLine(1, "LONG.TXT", 65535)),
             "LONG.TXT", concat({textOf(200), Bytes(56, 0x00)}))});
  {
    const Bytes library = overlappingMembers();
    all.push_back({"OverlappingMembers", overlappingMembers,
                   plain(presented(summaryLine(4, 0), entryLine(1, "ALL.BIN", 3), entryLine(2, "A.TXT", 1)), "ALL.BIN",
                         Bytes(library.begin(), library.begin() + 3 * kLbrRecordSize))});
  }

  // Squeezed members
  all.push_back(squeezedCase("NodeCount0", nodeCountZero(), "ZERO.TXT", {}, End::Done));
  all.push_back(squeezedCase("NodeCount257", nodeCount257(), "BIG.TXT", {0x00, 0x01, 'Z'}, End::Done));
  all.push_back(squeezedCase("NodeCount258", nodeCount258(), "BIG.TXT", {}, End::NoRoom));
  all.push_back(squeezedCase("NodeCount65535", nodeCount65535(), "HUGE.TXT", {}, End::NoRoom));
  all.push_back(squeezedCase("ChildAtTheNodeCount", childAtTheNodeCount(), "OUT.TXT", toBytes("A"), End::BadTree));
  all.push_back(squeezedCase("ChildPastATableOf257", childPastTheTable(), "OUT.TXT", {0x00}, End::BadTree));
  all.push_back(squeezedCase("ChildOf32767", childOf32767(), "OUT.TXT", toBytes("B"), End::BadTree));
  all.push_back(squeezedCase("TreeLoopingToItself", treeLoopingToItself(), "LOOP.TXT", toBytes("AA"), End::Quiet));
  all.push_back(squeezedCase("LeavesOfMinus32768", leavesOfMinus32768(), "LEAF.BIN", {0xFF, 0x01, 0xFF}, End::Done));
  all.push_back(squeezedCase("NodeTableCutShort", nodeTableCutShort(), "CUT.TXT", {}, End::Quiet));
  all.push_back(squeezedCase("RepeatBeforeAnyLiteral", repeatBeforeAnyLiteral(), "REP.BIN", Bytes(4, 0x00), End::Done));
  all.push_back(squeezedCase("BadTreeAfterAWriteOut", badTreeAfterAWriteOut(), "MANY.TXT", Bytes(kRepeatedBytes, 'A'),
                             End::BadTree));
  all.back().expected.extract.files["MANY.TXT"] = Bytes(kWriteOut, 'A');
  {
    const Bytes library = directoryThatIsSqueezed();
    const Bytes self(library.begin(), library.begin() + kLbrRecordSize);
    all.push_back({"DirectoryThatIsASqueezedMember", directoryThatIsSqueezed,
                   unsqueezed(presented(summaryLine(4, 1), entryLine(1, "SELF.BIN", 1), entryLine(2, "NEXT.TXT", 1)),
                              "SELF.BIN", self, "DIR.SQ", "DIR.SQ", {}, End::BadTree)});
  }
  {
    // The name runs to the end of the member: nothing after it is read, no file is made.
    const Bytes records = paddedToRecords(storedNameWithoutItsZero(), kNameFiller);
    const std::string shown = kUnsqueezing + withoutBit7(bytesToString(Bytes(records.begin() + 4, records.end())));
    Expected e = firstOfTwo("SQ.TQT", records);
    e.view = {shown, {}};
    e.page = {shown, {}};
    e.extract = {kDestinationPrompt + shown, {}};
    e.quick = {kDestinationPrompt + "\r\n" + kDone, {{"SQ.TQT", records}}};
    all.push_back({"StoredNameWithoutItsZero", [records] { return withNext("SQ.TQT", records); }, e});
  }

  // Stored names: only the last component is used, and only if the host takes it.
  all.push_back(storedNameCase("StoredNameClimbingTwoFolders", "../../X", "X"));
  all.push_back(storedNameCase("StoredNameIntoTheSiblingFolder", "../../sibling/SIB.TXT", "SIB.TXT"));
  all.push_back(storedNameCase("StoredNameAbsolute", absoluteStoredName(),
                               std::filesystem::path(absoluteStoredName()).filename().string()));
  all.push_back(storedNameCase("StoredNameWithDriveAndBackslash", "C:\\X", "X"));
  all.push_back(storedNameCase("StoredNameEmpty", "", std::nullopt));
  all.push_back(storedNameCase("StoredNameDotDot", "..", std::nullopt));
  all.push_back(storedNameCase("StoredNameOfAnExtensionOnly", ".TXT", std::nullopt));
  all.push_back(storedNameCase("StoredNameWithControlBytes", "BELL\x07 ESC\x1B[2J.TXT", std::nullopt));
  all.push_back(storedNameCase("StoredNameOf300Characters", longName(300), std::nullopt));
  all.push_back(storedNameCase("StoredNameOf5000Characters", longName(5000), std::nullopt));
  all.push_back(storedNameCase("StoredNameOfTheLibrary", "TEST.LBR", std::nullopt));
  all.push_back(storedNameCase("StoredNameWithADrive", "B:EVIL.TXT", "EVIL.TXT"));
  {
    // Longer than the 4,096 bytes a stored name may have, though its last
    // component is an ordinary name: refused whole, as -x refuses it.
    std::string deep;
    for (int level = 0; level < 2100; ++level) deep += "d/";
    all.push_back(storedNameCase("StoredNameOfADeepPath", deep + "OK.TXT", std::nullopt));
    // Within them, only the last component names the file.
    deep.resize(4000);
    all.push_back(storedNameCase("StoredNameOfADeepPathWithinTheBound", deep + "OK.TXT", "OK.TXT"));
  }

  // Directory names
  all.push_back({"DirectoryNameOfTheLibrary", [] { return withNext("TEST.LBR", kNote); },
                 plain(firstOfTwo("TEST.LBR", kNote), std::nullopt, paddedToRecords(kNote))});
  all.push_back(directoryNameCase("DirectoryNameWithSlashes", LbrEntry::fields("../../X", "TXT", 1, 1), std::nullopt));
  // A name that starts like a drive must not choose one.
  all.push_back(directoryNameCase("DirectoryNameWithADrive", LbrEntry::fields("B:EVIL", "TXT", 1, 1), std::nullopt));
  // The name ends at its first zero byte, as DOS takes it.
  all.push_back(directoryNameCase("DirectoryNameCutByAZero", LbrEntry::fields(std::string("AB\0\0\0\0\0\0", 8), "TXT", 1, 1), "AB"));
  // Names that leave nothing to create: "." with three blanks, and "..".
  all.push_back(directoryNameCase("DirectoryNameOfBlanks", LbrEntry::fields("        ", "   ", 1, 1), std::nullopt));
  all.push_back(directoryNameCase("DirectoryNameDotDot", LbrEntry::fields("..", "   ", 1, 1), std::nullopt));
  // A name of blanks before an extension would make the hidden file ".TXT".
  all.push_back(directoryNameCase("DirectoryNameOfBlanksBeforeAnExtension", LbrEntry::fields("        ", "TXT", 1, 1),
                                  std::nullopt));
  // Code page 437: 0x80 C cedilla, 0xE1 sharp s, 0xFF no-break space, 0xA0 a acute (not a blank).
  all.push_back(directoryNameCase("DirectoryNameWithHighBytes", LbrEntry::fields("\x80\xE1\xFF\xA0", "TXT", 1, 1),
                                  "\xC3\x87\xC3\x9F\xC2\xA0\xC3\xA1.TXT"));
  all.push_back(directoryNameCase("DirectoryNameWithControlBytes",
                                  LbrEntry::fields(std::string("\x1B[2J\x07\x00\x01\x1F", 8), "\x0E\x0F\x7F", 1, 1),
                                  std::nullopt));

  // Text that would take over a terminal goes to a pipe raw, bit 7 cleared.
  {
    const Bytes text = escapeText();
    HostileCase c{"EscapeSequences", [text] { return withNext("ESC.TXT", text); },
                  plain(firstOfTwo("ESC.TXT", text), "ESC.TXT", paddedToRecords(text))};
    c.expected.pageKeys = " \r";  // pauses at the 21st and 22nd line feeds
    all.push_back(c);
  }
  {
    HostileCase c =
        squeezedCase("SqueezedEscapeSequences", squeeze(escapeText(), "ESC.TXT"), "ESC.TXT", escapeText(), End::Done);
    c.expected.pageKeys = " \r";
    all.push_back(c);
  }
  return all;
}

// ---------------------------------------------------------------------------
// Running one command on one library

enum class Command { View, Page, Extract, Quick };

const char* commandName(Command c) {
  switch (c) {
    case Command::View:
      return "V";
    case Command::Page:
      return "P";
    case Command::Extract:
      return "E";
    case Command::Quick:
      return "Q";
  }
  return "?";
}

void PrintTo(Command c, std::ostream* os) { *os << commandName(c); }

// The banner and the menu, which every run prints before the library's summary.
const Bytes& bannerAndMenu() {
  static const Bytes prefix = [] {
    TempDir empty;
    const RunResult r = runProgram(zobrixExe(), {"NOSUCH"}, {}, empty.path(), {{"ZOBRIX_DRIVE_A", ""}});
    const std::string out = bytesToString(r.out);
    if (out.size() < kNotFound.size() || out.compare(out.size() - kNotFound.size(), kNotFound.size(), kNotFound) != 0) {
      ADD_FAILURE() << "a missing library should end with \"" << kNotFound << "\": " << r;
      return r.out;
    }
    return Bytes(r.out.begin(), r.out.end() - static_cast<std::ptrdiff_t>(kNotFound.size()));
  }();
  return prefix;
}

Bytes afterTheMenu(const Bytes& out) {
  const Bytes& prefix = bannerAndMenu();
  if (out.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), out.begin())) return out;
  return Bytes(out.begin() + static_cast<std::ptrdiff_t>(prefix.size()), out.end());
}

std::string keysFor(Command c, const Expected& e) {
  switch (c) {
    case Command::View:
      return "VX";
    case Command::Page:
      return "P" + e.pageKeys + "X";
    case Command::Extract:
      return "E\rX";
    case Command::Quick:
      return "Q\rX";
  }
  return "X";
}

std::string consoleFor(Command c, const Expected& e) {
  if (e.first.empty()) return e.summary;
  const Outcome& o = c == Command::View      ? e.view
                     : c == Command::Page    ? e.page
                     : c == Command::Extract ? e.extract
                                             : e.quick;
  const bool again = c == Command::View || c == Command::Page;
  return e.summary + e.first + commandName(c) + "  " + o.console + "\r\n" + (again ? e.first : e.next) + "X  ";
}

const Files& filesFor(Command c, const Expected& e) {
  static const Files none;
  if (e.first.empty()) return none;
  return c == Command::View      ? e.view.files
         : c == Command::Page    ? e.page.files
         : c == Command::Extract ? e.extract.files
                                 : e.quick.files;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

class HostileLibrary : public ::testing::TestWithParam<std::tuple<HostileCase, Command>> {
 protected:
  // The drive's folder lies two levels down, next to nothing but "up"; a
  // sibling folder beside "up" is where climbing names would land.
  void SetUp() override {
    std::filesystem::create_directories(drive_);
    std::filesystem::create_directories(sibling_);
  }

  TempDir root_;
  std::string drive_ = root_.file("up/drive");
  std::string sibling_ = root_.file("sibling");
};

TEST_P(HostileLibrary, EndsAsItsRulesSayAndLeavesTheLibraryAlone) {
  const auto& [c, command] = GetParam();
  const Expected& e = c.expected;
  const Bytes library = c.build();
  const std::string libraryPath = drive_ + "/TEST.LBR";
  writeFile(libraryPath, library);
  // A time long past, so that any write to the library would move it.
  const timespec past[2] = {{946684800, 123456789}, {946684800, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, libraryPath.c_str(), past, 0), 0);
  struct stat before {};
  ASSERT_EQ(stat(libraryPath.c_str(), &before), 0);
  const std::string absolute = absoluteStoredName();
  ASSERT_FALSE(std::filesystem::exists(absolute)) << absolute << " is left from an earlier run";

  const std::string keys = keysFor(command, e);
  // Drive B is the sibling folder, so that a name that could choose a drive
  // would land where the checks below look.
  const RunResult r =
      runProgram(zobrixExe(), {"TEST"}, toBytes(keys), drive_, {{"ZOBRIX_DRIVE_A", ""}, {"ZOBRIX_DRIVE_B", sibling_}});
  const std::string what = std::string(commandName(command)) + " on " + c.name;

  EXPECT_TRUE(r.exitedNormally()) << what << ": " << r;
  EXPECT_EQ(r.exitStatus, e.status) << what << ": " << r;
  EXPECT_TRUE(sameBytes(toBytes(consoleFor(command, e)), afterTheMenu(r.out))) << what;

  struct stat after {};
  ASSERT_EQ(stat(libraryPath.c_str(), &after), 0) << what << ": the library is gone";
  EXPECT_TRUE(sameBytes(library, readFile(libraryPath))) << what << ": the library changed";
  EXPECT_TRUE(sameTime(before.st_mtim, after.st_mtim)) << what << ": the library was written to";

  std::vector<std::string> expectedNames{"TEST.LBR"};
  for (const auto& [name, bytes] : filesFor(command, e)) expectedNames.push_back(name);
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(namesIn(drive_), expectedNames) << what;
  for (const auto& [name, bytes] : filesFor(command, e)) {
    if (std::filesystem::exists(drive_ + "/" + name)) {
      EXPECT_TRUE(sameBytes(bytes, readFile(drive_ + "/" + name))) << what << ": " << escaped(name);
    }
  }
  EXPECT_EQ(namesIn(root_.path()), (std::vector<std::string>{"sibling", "up"})) << what;
  EXPECT_EQ(namesIn(root_.file("up")), std::vector<std::string>{"drive"}) << what;
  EXPECT_TRUE(namesIn(sibling_).empty()) << what;
  EXPECT_FALSE(std::filesystem::exists(absolute)) << what;
  std::filesystem::remove(absolute);  // so that one fault does not fail the runs after it
}

INSTANTIATE_TEST_SUITE_P(HostileLibraries, HostileLibrary,
                         ::testing::Combine(::testing::ValuesIn(corpus()),
                                            ::testing::Values(Command::View, Command::Page, Command::Extract,
                                                              Command::Quick)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  commandName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace zobrix::testing
