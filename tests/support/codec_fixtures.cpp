/*
 * Loads decoding expectations from two tab-separated manifests and fetches the compressed input
 * each row describes. That input is a whole file, or a member cut from a library whose directory
 * holds 32-byte entries that measure in 128-byte records. A member is found by its slot when the
 * row gives one, otherwise by name. An absent manifest adds no fixtures, while a missing member
 * throws.
 */
#include "support/codec_fixtures.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

constexpr std::size_t kRecord = 128;
constexpr std::size_t kEntry = 32;

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // getline reports no empty field after a final tab, so it is added here: "a\tb\t" must give
  // three fields, or the row would look too short.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

}  // namespace

// A file that can't be opened gives no rows and no error.
std::vector<std::vector<std::string>> tsvRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line))
    if (!line.empty()) rows.push_back(splitTabs(line));
  return rows;
}

namespace {

// Low byte first; at() throws when the entry reaches past the data.
unsigned word(const Bytes& bytes, std::size_t at) { return bytes.at(at) | bytes.at(at + 1) << 8; }

// Eight name and three type characters at offsets 1 to 11, with bit 7 masked off and spaces
// dropped. The dot goes in before the ninth character and comes off again if no type follows. It
// is added in every case, so back() never sees an empty string.
std::string entryName(const Bytes& library, std::size_t at) {
  std::string name;
  for (std::size_t i = 1; i < 12; ++i) {
    char c = static_cast<char>(library.at(at + i) & 0x7F);
    if (i == 9) name += '.';
    if (c != ' ') name += c;
  }
  if (name.back() == '.') name.pop_back();
  return name;
}

// Entry 0 describes the directory itself, and its length word at 14 is in records. Each record
// holds 4 entries, so 2 records mean 8 slots.
std::size_t slotsOf(const Bytes& library) { return word(library, 14) * kRecord / kEntry; }

Bytes memberAt(const Bytes& library, std::size_t at) {
  const std::size_t start = word(library, at + 12) * kRecord;
  std::size_t length = word(library, at + 14) * kRecord;
  const unsigned pad = library.at(at + 26);
  // The pad byte counts unused bytes in the last record: 3 records with a pad of 28 give 384 - 28
  // = 356. Values of 128 and above are ignored.
  if (length > 0 && pad > 0 && pad < kRecord) length -= pad;
  // Must come before the subtraction below, which would wrap for a start past the end. A member
  // that merely runs over the end is cut short.
  if (start > library.size()) throw std::runtime_error("member starts past the library's end");
  length = std::min(length, library.size() - start);
  return Bytes(library.begin() + static_cast<std::ptrdiff_t>(start),
               library.begin() + static_cast<std::ptrdiff_t>(start + length));
}

// codecs/MANIFEST.tsv (file, member, ...) and real/DECODED.tsv (library,
// slot, member, ...): both go on with the same six columns, from the method
// to the checksum result.
struct Manifest {
  const char* folder;
  const char* name;
  bool slotted;  // a slot column before the member's name
};
constexpr Manifest kManifests[] = {{"codecs/", "MANIFEST.tsv", false}, {"real/", "DECODED.tsv", true}};
constexpr std::size_t kDecodingColumns = 6;

// 8 columns, or 9 with a slot. decodedFixtures skips shorter rows, which keeps the indexing in
// fixtureOf within range.
std::size_t columnsOf(const Manifest& manifest) { return (manifest.slotted ? 3 : 2) + kDecodingColumns; }

DecodedFixture fixtureOf(const Manifest& manifest, const std::vector<std::string>& row) {
  DecodedFixture fixture;
  // Each read moves the column on, so the statements must stay in column order; the slot is read
  // only where the manifest has one.
  std::size_t column = 0;
  fixture.path = sharedFixture(manifest.folder + row[column++]);
  if (manifest.slotted) fixture.slot = std::stoi(row[column++]);
  fixture.member = row[column++];
  fixture.origin = fixture.member.empty() ? row[0] : row[0] + " " + fixture.member;
  fixture.method = row[column++];
  fixture.name = row[column++];
  fixture.comment = row[column++];
  fixture.bytes = std::stoul(row[column++]);
  fixture.sha256 = row[column++];
  fixture.checksum = row[column++];
  return fixture;
}

}  // namespace

std::vector<DecodedFixture> decodedFixtures() {
  std::vector<DecodedFixture> fixtures;
  for (const Manifest& manifest : kManifests) {
    const std::string path = sharedFixture(std::string(manifest.folder) + manifest.name);
    if (path.empty()) continue;
    for (const auto& row : tsvRows(path))
      if (row.size() >= columnsOf(manifest)) fixtures.push_back(fixtureOf(manifest, row));
  }
  return fixtures;
}

Bytes lbrMemberBySlot(const Bytes& library, int slot) {
  // Slot 0 is the directory's own entry, not a member.
  if (slot <= 0 || static_cast<std::size_t>(slot) >= slotsOf(library)) throw std::runtime_error("no such slot");
  return memberAt(library, static_cast<std::size_t>(slot) * kEntry);
}

Bytes fixtureInput(const DecodedFixture& fixture) {
  const Bytes file = readFile(fixture.path);
  if (fixture.member.empty()) return file;
  if (fixture.slot > 0) return lbrMemberBySlot(file, fixture.slot);
  for (std::size_t slot = 1; slot < slotsOf(file); ++slot) {
    const std::size_t at = slot * kEntry;
    // Only entries whose first byte is 0 count, and the first with a matching name wins. The
    // manifest must spell names as entryName builds them.
    if (file.at(at) == 0x00 && entryName(file, at) == fixture.member) return memberAt(file, at);
  }
  throw std::runtime_error("no member " + fixture.member + " in " + fixture.path);
}

}  // namespace zobrix::testing
