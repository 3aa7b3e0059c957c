// Writes the inputs of bench/compare.sh into one folder, made with the
// project's own fixture writer and test encoders:
//
//   TEXT4M.TXT  4,000,000 bytes of text
//   TEXT4M.TQT  that text squeezed, as a standalone file
//   SQ.LBR      a library holding TEXT4M.TQT as its only member
//   BIG.TXT     8,000,000 bytes of text
//   BIG.LBR     a library holding BIG.TXT as a plain member
//   WIDE.LBR    a 65,535-record directory (entry 0's length 65,535), all
//               deleted entries but one small member at the end of the walk
//   HUGE.LBR    1,001 members in 65,535 records (8 MiB), the most a
//               library's 16-bit record numbers reach
//   SHARED.LBR  a 65,535-record directory whose 262,139 entries all name
//               one 8 MiB squeezed member (at record 65,535) that decodes
//               to 5.7 GB: the most work entries that share records could
//               ask of -l and -t
//   SAMENAME.LBR 16,000 one-record members all named SAME.TXT: -x names
//               them SAME.TXT, SAME_1.TXT ... SAME_15999.TXT
//   BOMB.ARC    an ARC archive of some 30 KB whose one member decodes to
//               4 GiB - 1 bytes: a crunched file of 64 MiB of zeros, then
//               zeros (support/arc_bomb.h)
//   CRUNCH4M.TXT, CRUNCH4M.TZT
//               4,000,000 bytes of text, and that text crunched (2.x) as a
//               standalone file
//   CRLZH4M.TXT, CRLZH4M.TYT
//               another 4,000,000 bytes of text, and that text in CrLZH
//               2.x as a standalone file
//   BOTH.LBR    a library holding CRUNCH4M.TZT and CRLZH4M.TYT
//   VAR.TXT     4,000,000 bytes of prose of a large vocabulary, which packs
//               as real documents do
//   PRG.COM     4,000,000 bytes of real machine code
//   VARZ2R.TZT, PRGZ2R.CZM   each crunched 2.x with a reset every 3,000
//               codes, before the table fills
//   VARZ2F.TZT, PRGZ2F.CZM   crunched 2.x, the table filling and reused
//   VARZ1.TZT,  PRGZ1.CZM    crunched 1.x
//   VARY2.TYT,  PRGY2.CYM    CrLZH 2.x
//   VARY1.TYT,  PRGY1.CYM    CrLZH 1.x
//   VARSQ.TQT,  PRGSQ.CQM    squeezed
//               (each holds a stored name of its own, VARZ2R.TXT,
//               PRGZ2R.COM and so on, for -x to write)
//
// Usage: make_bench_inputs FOLDER
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench_text.h"
#include "support/arc_bomb.h"
#include "support/bytes.h"
#include "support/crlzh_encoder.h"
#include "support/cruncher.h"
#include "support/lbr_writer.h"
#include "support/squeezer.h"

namespace {

using zobrix::testing::Bytes;
using zobrix::testing::LbrEntry;
using zobrix::testing::LbrWriter;

constexpr std::size_t kSqueezedTextSize = 4'000'000;
constexpr std::size_t kCompressedTextSize = 4'000'000;  // for crunched and CrLZH
constexpr std::size_t kPlainTextSize = 8'000'000;
constexpr std::uint16_t kMaxRecords = 65'535;  // record numbers are 16 bits
constexpr int kHugeMembers = 1'000;
constexpr std::size_t kHugeMemberSize = 8'000;

constexpr std::size_t kRealisticSize = 4'000'000;
constexpr std::size_t kCodesBetweenResets = 3'000;  // 260 + 3,000 entries: the table never fills

// One way of packing the realistic inputs: a letter pair for the file's
// name, the middle letter of its extension, and the encoder.
struct Packing {
  const char* suffix;
  char extensionLetter;
  Bytes (*pack)(const Bytes& data, const std::string& storedName);
};

Bytes crunchWithResets(const Bytes& data, const std::string& storedName) {
  zobrix::testing::CrunchOptions options = zobrix::testing::resetEveryOptions(kCodesBetweenResets);
  options.nameField = storedName;
  return zobrix::testing::crunch(data, options);
}
Bytes crunchFilling(const Bytes& data, const std::string& storedName) {
  zobrix::testing::CrunchOptions options;
  options.nameField = storedName;
  return zobrix::testing::crunch(data, options);
}
Bytes crunchFirstGeneration(const Bytes& data, const std::string& storedName) {
  zobrix::testing::CrunchOptions options = zobrix::testing::firstGenerationOptions();
  options.nameField = storedName;
  return zobrix::testing::crunch(data, options);
}
Bytes crlzhTwo(const Bytes& data, const std::string& storedName) {
  return zobrix::testing::crlzhFile(data, storedName, zobrix::testing::CrlzhVersion::two);
}
Bytes crlzhOne(const Bytes& data, const std::string& storedName) {
  return zobrix::testing::crlzhFile(data, storedName, zobrix::testing::CrlzhVersion::one);
}
Bytes squeezed(const Bytes& data, const std::string& storedName) { return zobrix::testing::squeeze(data, storedName); }

constexpr Packing kPackings[] = {
    {"Z2R", 'Z', crunchWithResets}, {"Z2F", 'Z', crunchFilling}, {"Z1", 'Z', crunchFirstGeneration},
    {"Y2", 'Y', crlzhTwo},          {"Y1", 'Y', crlzhOne},       {"SQ", 'Q', squeezed},
};

// The original as STEM.EXT, and each packing of it as STEMxx.?x? holding
// the stored name STEMxx.EXT.
void writeRealistic(const std::string& folder, const std::string& stem, const std::string& extension,
                    const Bytes& data) {
  zobrix::testing::writeFile(folder + "/" + stem + "." + extension, data);
  for (const Packing& packing : kPackings) {
    std::string name = stem + packing.suffix;
    std::string packedExtension = extension;
    packedExtension[1] = packing.extensionLetter;
    zobrix::testing::writeFile(folder + "/" + name + "." + packedExtension, packing.pack(data, name + "." + extension));
  }
}

std::size_t recordsOf(std::size_t bytes) { return (bytes + zobrix::testing::kLbrRecordSize - 1) / zobrix::testing::kLbrRecordSize; }

// Entry 0's length says 65,535 records; the walk covers four slots a
// record, counted in 16 bits: 65,532 of them.
Bytes wideLibrary() {
  constexpr std::size_t kWalkedSlots = static_cast<std::uint16_t>(4u * kMaxRecords);
  LbrWriter writer;
  writer.directoryRecords(kMaxRecords);
  // Deleted slots make both the count of active entries and the walk read
  // the directory window by window up to the one member at the walk's end.
  LbrEntry gone = LbrEntry::named("GONE.TXT", 0, 0, zobrix::testing::kLbrDeleted);
  for (std::size_t slot = 1; slot + 1 < kWalkedSlots; ++slot) writer.entry(gone);
  writer.entry(LbrEntry::named("LAST.TXT", kMaxRecords, 1));
  Bytes library = writer.build();
  // The member's record lies just past the directory, where the writer,
  // which keeps a library within 65,535 records, puts nothing.
  Bytes member = zobrix::testing::crlfText({"The one member of a wide directory."});
  member.resize(zobrix::testing::kLbrRecordSize, zobrix::testing::kCpmEof);
  library.insert(library.end(), member.begin(), member.end());
  return library;
}

// As many records as the 16-bit record numbers reach: 1,000 small members,
// squeezed texts and plain binaries in turn, then a text filling the rest.
Bytes hugeLibrary() {
  constexpr std::uint16_t kDirectoryRecords = (kHugeMembers + 2 + 3) / 4;  // entry 0 and the last member too
  LbrWriter writer;
  writer.directoryRecords(kDirectoryRecords);
  std::size_t records = kDirectoryRecords;
  for (int member = 0; member < kHugeMembers; ++member) {
    char name[16];
    auto seed = static_cast<std::uint64_t>(1000 + member);
    Bytes data;
    if (member % 2 == 0) {
      char stored[16];
      std::snprintf(stored, sizeof stored, "T%04d.TXT", member);
      std::snprintf(name, sizeof name, "T%04d.TQT", member);
      data = zobrix::testing::squeeze(zobrix::bench::sampleText(kHugeMemberSize, seed), stored);
    } else {
      std::snprintf(name, sizeof name, "B%04d.COM", member);
      data = zobrix::bench::sampleBinary(kHugeMemberSize, seed);
    }
    records += recordsOf(data.size());
    writer.member(name, data);
  }
  std::size_t rest = (kMaxRecords - records) * zobrix::testing::kLbrRecordSize;
  writer.member("TAIL.TXT", zobrix::bench::sampleText(rest, 3));
  return writer.build();
}

// A squeezed member of `records` records that is nothing but repeats: 'A'
// and then "0x90 0xFF" over and over, each pair 3 bits and 254 more bytes.
Bytes repeatingSqueezed(std::size_t records) {
  using zobrix::testing::sqLeaf;
  const zobrix::testing::SqNodes nodes = {
      {sqLeaf(0x90), 1}, {sqLeaf(0xFF), 2}, {sqLeaf('A'), zobrix::testing::kSqEndOfDataChild}};
  const std::string_view kPrefix = "110";  // 'A'
  const std::string_view kRepeat = "010";  // 0x90 0xFF: 254 more of 'A'
  const std::string_view kEnd = "111";
  const std::size_t header = zobrix::testing::squeezedMember("SHARED.TXT", nodes, {}).size();
  const std::size_t bits = (records * zobrix::testing::kLbrRecordSize - header) * 8;
  const std::size_t repeats = (bits - kPrefix.size() - kEnd.size()) / kRepeat.size();
  std::string code(kPrefix);
  code.reserve(bits);
  for (std::size_t i = 0; i < repeats; ++i) code += kRepeat;
  code += kEnd;
  const std::uint64_t decoded = 1 + 254 * static_cast<std::uint64_t>(repeats);
  const auto checksum = static_cast<std::uint16_t>(decoded * 'A');
  return zobrix::testing::squeezedMember("SHARED.TXT", nodes, zobrix::testing::packBits(code), checksum);
}

Bytes sharedLibrary() {
  LbrWriter writer;
  writer.directoryRecords(kMaxRecords);
  const std::size_t entries = 4u * kMaxRecords - 1;
  for (std::size_t slot = 0; slot < entries; ++slot) {
    char name[16];
    std::snprintf(name, sizeof name, "S%06zu.TQT", slot);
    writer.entry(LbrEntry::named(name, kMaxRecords, kMaxRecords));
  }
  Bytes library = writer.build();
  Bytes member = repeatingSqueezed(kMaxRecords);
  member.resize(kMaxRecords * zobrix::testing::kLbrRecordSize, zobrix::testing::kCpmEof);
  library.insert(library.end(), member.begin(), member.end());
  return library;
}

Bytes sameNameLibrary() {
  constexpr std::size_t kMembers = 16000;
  LbrWriter writer;
  for (std::size_t n = 0; n < kMembers; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "member %zu\r\n", n);
    writer.member("SAME.TXT", Bytes(text, text + std::strlen(text)));
  }
  return writer.build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  auto path = [&](const char* name) { return folder + "/" + name; };
  try {
    using zobrix::testing::writeFile;
    Bytes text = zobrix::bench::sampleText(kSqueezedTextSize, 1);
    Bytes squeezed = zobrix::testing::squeeze(text, "TEXT4M.TXT");
    writeFile(path("TEXT4M.TXT"), text);
    writeFile(path("TEXT4M.TQT"), squeezed);
    writeFile(path("SQ.LBR"), LbrWriter().member("TEXT4M.TQT", squeezed).build());

    Bytes big = zobrix::bench::sampleText(kPlainTextSize, 2);
    writeFile(path("BIG.TXT"), big);
    writeFile(path("BIG.LBR"), LbrWriter().member("BIG.TXT", big).build());

    Bytes crunchText = zobrix::bench::sampleText(kCompressedTextSize, 4);
    zobrix::testing::CrunchOptions crunchOptions;
    crunchOptions.nameField = "CRUNCH4M.TXT";
    Bytes crunched = zobrix::testing::crunch(crunchText, crunchOptions);
    writeFile(path("CRUNCH4M.TXT"), crunchText);
    writeFile(path("CRUNCH4M.TZT"), crunched);

    Bytes crlzhText = zobrix::bench::sampleText(kCompressedTextSize, 5);
    Bytes crlzh = zobrix::testing::crlzhFile(crlzhText, "CRLZH4M.TXT");
    writeFile(path("CRLZH4M.TXT"), crlzhText);
    writeFile(path("CRLZH4M.TYT"), crlzh);
    writeFile(path("BOTH.LBR"), LbrWriter().member("CRUNCH4M.TZT", crunched).member("CRLZH4M.TYT", crlzh).build());

    writeRealistic(folder, "VAR", "TXT", zobrix::bench::variedText(kRealisticSize, 7));
    writeRealistic(folder, "PRG", "COM", zobrix::bench::programBinary(kRealisticSize));

    writeFile(path("WIDE.LBR"), wideLibrary());
    writeFile(path("HUGE.LBR"), hugeLibrary());
    writeFile(path("SHARED.LBR"), sharedLibrary());
    writeFile(path("SAMENAME.LBR"), sameNameLibrary());
    writeFile(path("BOMB.ARC"), zobrix::testing::arcBomb(64u << 20, 0xFFFFFFFFu).archive);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
