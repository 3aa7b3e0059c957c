// The reader interface itself: a format the test defines, one reader and
// nothing else, runs through listing, testing, extracting and piping as
// the real formats do, its own column and JSON field where its layout puts
// them; a directory member writes nothing and a link member is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/extent_reader.h"
#include "cli/archive/spill_buffer.h"
#include "cli/modes/modes.h"
#include "cli/script_run.h"
#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

// The two defaults let a top-level file be given as just a name and its bytes, as in {"A.TXT",
// "top\n"}; a folder path needs the kind spelled out first.
struct PlainEntry {
  std::string name;
  std::string bytes;
  cli::MemberKind kind = cli::MemberKind::file;
  std::vector<std::string> folders = {};
};

// Feeds both the Kind column and the JSON field "kind". The switch names each kind without a
// default, and a value outside the three falls through to the empty string.
const char* kindName(cli::MemberKind kind) {
  switch (kind) {
    case cli::MemberKind::file: return "file";
    case cli::MemberKind::directory: return "directory";
    case cli::MemberKind::link: return "link";
  }
  return "";
}

// Members laid end to end, stored as they are, named by the test.
class PlainArchive final : public cli::Archive {
 public:
  // The entries must stand in the order their bytes have in the source, because offsets are worked
  // out from the entry sizes and not stored anywhere.
  PlainArchive(cli::ByteSource source, std::vector<PlainEntry> entries)
      : Archive(std::move(source)), entries_(std::move(entries)) {}

  cli::ArchiveFormat format() const override { return cli::ArchiveFormat::standalone; }
  std::size_t memberCount() const override { return entries_.size(); }
  // Builds the member afresh on each call. The index is not checked, so it must be below
  // memberCount().
  cli::ArchiveMember member(std::size_t index) const override {
    cli::ArchiveMember member;
    member.index = index;
    // Slots count from 1 while indexes count from 0; the listing shows the slot.
    member.slot = static_cast<std::uint32_t>(index + 1);
    member.kind = entries_[index].kind;
    member.name = entries_[index].name;
    member.folders = entries_[index].folders;
    // A member begins where the sizes before it add up to. With the default entries SECOND.TXT has
    // index 3 and starts at 6 + 0 + 0 = 6.
    for (std::size_t i = 0; i < index; ++i) member.offset += entries_[i].bytes.size();
    // Nothing is packed or padded, so the extent, the stored size and the original size are all
    // the same number, which is why files list at 100%.
    member.extentBytes = member.storedBytes = entries_[index].bytes.size();
    member.originalBytes = member.storedBytes;
    return member;
  }
  // Defined only after PlainReader, since make_unique needs the complete type.
  std::unique_ptr<cli::MemberReader> reader() const override;
  std::string summary() const override { return "a plain archive"; }
  std::vector<cli::Field> fields() const override { return {{"made_by", std::string("a test")}}; }
  // One column of the format's own, wide enough for "directory", its longest value at nine
  // letters. describe() must give exactly one cell for it.
  cli::TableLayout layout() const override { return {{}, {{"Kind", 9}}, true}; }
  // Sets or clears every field it names, so nothing from another member is left over if the caller
  // uses one description again. The single string in methods fills the Kind column that layout()
  // declares.
  void describe(const cli::MemberView& view, cli::MemberDescription& description) const override {
    description.method = "plain";
    description.where.clear();
    description.methods = {kindName(view.member.kind)};
    description.placeFields.clear();
    description.methodFields = {{"kind", std::string(kindName(view.member.kind))}};
    description.verboseFields.clear();
  }
  std::string writtenMethod(const cli::MemberView&, bool) const override { return "plain"; }

 private:
  std::vector<PlainEntry> entries_;
};

// Holds the archive by reference, so the archive must outlive every reader made from it.
class PlainReader final : public cli::MemberReader {
 public:
  explicit PlainReader(const PlainArchive& archive) : archive_(archive) {}
  // Reads nothing from the file; the member's own fields are enough for describe() and check().
  cli::MemberView view(const cli::ArchiveMember& member) override { return {member, {}, {}}; }
  // Copies the member's extent to the writer and counts it. The kind of reading makes no
  // difference here, as stored and decoded bytes are the same. A null writer means the bytes are
  // still read and counted but go nowhere.
  cli::MemberCheck check(const cli::MemberView& view, cli::Reading, cli::PieceWriter* writer) override {
    // The reader is bound to this member's extent, so the copy ends there and does not run on into
    // the next member. The format keeps no checksum, hence none is asked for.
    cli::ExtentReader source(archive_.file(), view.member.offset, view.member.extentBytes, cli::ExtentCrc::none);
    cli::DiscardWriter nowhere;
    cli::OutputSink sink(writer != nullptr ? *writer : nowhere);
    cli::MemberCheck check;
    check.data = codec::copyAll(source, sink);
    // The sink holds back less than a full piece until it is finished; without this call the last
    // bytes of a member would never reach the writer.
    sink.finish();
    check.decodedBytes = sink.total();
    // Added to, not set, so the count runs over all the members this reader checks.
    counts_.bytesRead += source.bytesRead();
    return check;
  }

 private:
  const PlainArchive& archive_;
};

std::unique_ptr<cli::MemberReader> PlainArchive::reader() const { return std::make_unique<PlainReader>(*this); }

// Writes the entries' bytes one after another in list order, the layout member() assumes. The
// default list has one member of each kind and a second file after them, which shows that a run
// carries on past the directory and the link.
PlainArchive plainArchive(const std::vector<PlainEntry>& entries = {{"FIRST.TXT", "first\n"},
                                                                   {"DOCS", "", cli::MemberKind::directory},
                                                                   {"LATEST", "", cli::MemberKind::link},
                                                                   {"SECOND.TXT", "second\n"}}) {
  cli::SpillBuffer bytes;
  for (const PlainEntry& entry : entries) {
    const Bytes data = toBytes(entry.bytes);
    bytes.write(data.data(), data.size());
  }
  // This path is the archive name that the expected error messages begin with, after the program's
  // own.
  return PlainArchive(bytes.intoSource("PLAIN"), entries);
}

struct Ran {
  int status;
  std::string out, err;
};

// Runs one mode with both streams caught in memory. The exit status and texts are taken only after
// the mode has returned, while the run and its streams still exist.
Ran runMode(void (*mode)(cli::ScriptRun&), cli::ScriptOptions options, const cli::Archive& archive) {
  std::ostringstream out, err;
  cli::ScriptRun run(options, archive, out, err);
  mode(run);
  return {run.exitStatus(), out.str(), err.str()};
}

cli::ScriptOptions optionsFor(cli::Mode mode) {
  cli::ScriptOptions options;
  options.mode = mode;
  return options;
}

TEST(ReaderInterface, AFormatOfTheTestsOwnRunsThroughEveryMode) {
  const PlainArchive archive = plainArchive();

  cli::ScriptOptions verbose = optionsFor(cli::Mode::list);
  verbose.verbose = true;
  const Ran list = runMode(cli::listMembers, verbose, archive);
  EXPECT_EQ(list.status, 0) << list.err;
  // The directory and the link have no bytes, so their ratio is a dash, and no member has a date.
  // The totals are 6 + 7 = 13 bytes.
  EXPECT_EQ(list.out,
            " Slot Name             Bytes  Original   Decoded Ratio  Method      Kind       Decoded name   Date"
            "                 Comment\n"
            "    1 FIRST.TXT            6         6         6  100%  plain       file       FIRST.TXT      -\n"
            "    2 DOCS                 0         0         0     -  plain       directory  DOCS           -\n"
            "    3 LATEST               0         0         0     -  plain       link       LATEST         -\n"
            "    4 SECOND.TXT           7         7         7  100%  plain       file       SECOND.TXT     -\n"
            "4 members, 13 bytes, 13 original (13 decoded, 100%); a plain archive\n");

  cli::ScriptOptions json = optionsFor(cli::Mode::list);
  json.json = true;
  const Ran document = runMode(cli::listMembers, json, archive);
  // The archive's own field must stand between the format and the member list.
  EXPECT_NE(document.out.find("\"format\": \"standalone\",\n  \"made_by\": \"a test\",\n  \"members\": ["),
            std::string::npos)
      << document.out;
  // The member's own field must follow the method and come before the decoded name, matching the
  // column's place in the table.
  EXPECT_NE(document.out.find("\"method\": \"plain\",\n      \"kind\": \"link\",\n      \"decoded_name\": \"LATEST\""),
            std::string::npos)
      << document.out;

  const Ran test = runMode(cli::testMembers, optionsFor(cli::Mode::test), archive);
  EXPECT_EQ(test.status, 0) << test.err;
  // The directory and the link count as good, since copying their empty extents succeeds.
  EXPECT_NE(test.out.find("4 members tested: 4 good, 0 failed; a plain archive\n"), std::string::npos) << test.out;

  const Ran print = runMode(cli::printMembers, optionsFor(cli::Mode::print), archive);
  EXPECT_EQ(print.out, "first\nsecond\n");

  TempDir dir;
  cli::ScriptOptions extract = optionsFor(cli::Mode::extract);
  extract.directory = dir.path();
  const Ran written = runMode(cli::extractMembers, extract, archive);
  // The refused link alone makes the status 1; a skipped directory is no failure.
  EXPECT_EQ(written.status, 1);
  EXPECT_EQ(written.err, "zobrix: PLAIN: LATEST: not extracted: a symbolic link, which is never made\n");
  EXPECT_EQ(written.out,
            "FIRST.TXT              6  plain\n"
            "SECOND.TXT             7  plain\n"
            "4 members: 2 written, 1 skipped, 1 failed\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"FIRST.TXT", "SECOND.TXT"}));
  EXPECT_EQ(bytesToString(dir.read("SECOND.TXT")), "second\n");
}

// A member that stands in folders is written in them below DIR, each made
// as it is needed and opened without following a link; a folder name the
// rule for names refuses, a file or a link where a folder must be, refuses
// the member and writes nothing elsewhere.
TEST(ReaderInterface, MembersInFoldersAreWrittenInThemAndNowhereElse) {
  // Three members are named A.TXT, but only the two in SUB clash; the one at the top has a path of
  // its own. The last three each meet a different obstacle in their folders.
  const PlainArchive archive = plainArchive({{"A.TXT", "a\n", cli::MemberKind::file, {"SUB"}},
                                             {"B.TXT", "b\n", cli::MemberKind::file, {"SUB", "DEEP"}},
                                             {"A.TXT", "again\n", cli::MemberKind::file, {"SUB"}},
                                             {"A.TXT", "top\n"},
                                             {"UP.TXT", "up\n", cli::MemberKind::file, {"SUB", ".."}},
                                             {"OUT.TXT", "out\n", cli::MemberKind::file, {"LINKED"}},
                                             {"C.TXT", "c\n", cli::MemberKind::file, {"PLAIN.TXT", "X"}}});
  TempDir dir;
  // The target of the symbolic link below. It must stay empty, which proves OUT.TXT was not
  // written through the link.
  TempDir elsewhere;
  std::filesystem::create_directory(dir.file("out"));
  std::filesystem::create_directory_symlink(elsewhere.path(), dir.file("out/LINKED"));
  // An ordinary file put where C.TXT needs a folder; its contents are compared again after the
  // run.
  dir.write("out/PLAIN.TXT", toBytes("plain\n"));
  cli::ScriptOptions extract = optionsFor(cli::Mode::extract);
  extract.directory = dir.file("out");
  const Ran written = runMode(cli::extractMembers, extract, archive);
  EXPECT_EQ(written.status, 1);
  // Only written members get a line here, with their folders in the path. The renamed one counts
  // as written, so 4 + 3 accounts for all seven.
  EXPECT_EQ(written.out,
            "SUB/A.TXT              2  plain\n"
            "SUB/DEEP/B.TXT         2  plain\n"
            "SUB/A_1.TXT            6  plain  (SUB/A.TXT was written before)\n"
            "A.TXT                  4  plain\n"
            "7 members: 4 written, 0 skipped, 3 failed\n");
  EXPECT_EQ(written.err,
            "zobrix: PLAIN: A.TXT: SUB/A.TXT was written by an earlier member of this run; written as SUB/A_1.TXT\n"
            "zobrix: PLAIN: UP.TXT: not extracted: its folder ..: its name is a directory's\n"
            "zobrix: PLAIN: OUT.TXT: not extracted: LINKED is a symbolic link, which is never followed\n"
            "zobrix: PLAIN: C.TXT: not extracted: PLAIN.TXT is not a folder\n");
  EXPECT_EQ(bytesToString(dir.read("out/SUB/DEEP/B.TXT")), "b\n");
  EXPECT_EQ(bytesToString(dir.read("out/SUB/A_1.TXT")), "again\n");
  EXPECT_EQ(bytesToString(dir.read("out/PLAIN.TXT")), "plain\n");
  EXPECT_TRUE(elsewhere.entries().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("UP.TXT")));
}

// Many members of one name are numbered on from the last number given,
// each once, and a number that a file in DIR already holds is passed over.
TEST(ReaderInterface, MembersOfOneNameAreNumberedInTurn) {
  std::vector<PlainEntry> entries(5, PlainEntry{"SAME.TXT", "x"});
  const PlainArchive archive = plainArchive(entries);
  TempDir dir;
  // Must exist before the run, so that the numbering meets a taken number partway.
  dir.write("SAME_2.TXT", toBytes("there before"));
  cli::ScriptOptions extract = optionsFor(cli::Mode::extract);
  extract.directory = dir.path();
  extract.quiet = true;
  const Ran written = runMode(cli::extractMembers, extract, archive);
  // Being written under a numbered name is not a failure, so the status stays 0.
  EXPECT_EQ(written.status, 0) << written.err;
  // Five members take SAME.TXT, then 1, 3, 4 and 5; with the file that was there before, that
  // makes six names.
  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"SAME.TXT", "SAME_1.TXT", "SAME_2.TXT", "SAME_3.TXT", "SAME_4.TXT",
                                      "SAME_5.TXT"}));
  EXPECT_EQ(bytesToString(dir.read("SAME_2.TXT")), "there before");
}

}  // namespace
}  // namespace zobrix::testing
