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
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

std::vector<std::vector<std::string>> tsvRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line))
    if (!line.empty()) rows.push_back(splitTabs(line));
  return rows;
}

unsigned word(const Bytes& bytes, std::size_t at) { return bytes.at(at) | bytes.at(at + 1) << 8; }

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

std::size_t slotsOf(const Bytes& library) { return word(library, 14) * kRecord / kEntry; }

Bytes memberAt(const Bytes& library, std::size_t at) {
  const std::size_t start = word(library, at + 12) * kRecord;
  std::size_t length = word(library, at + 14) * kRecord;
  const unsigned pad = library.at(at + 26);
  if (length > 0 && pad > 0 && pad < kRecord) length -= pad;
  if (start > library.size()) throw std::runtime_error("member starts past the library's end");
  length = std::min(length, library.size() - start);
  return Bytes(library.begin() + static_cast<std::ptrdiff_t>(start),
               library.begin() + static_cast<std::ptrdiff_t>(start + length));
}

// Both manifests end with the same six columns, from `first` on: method,
// name, comment, bytes, SHA-256 and checksum.
void readDecoding(const std::vector<std::string>& row, std::size_t first, DecodedFixture& fixture) {
  fixture.method = row[first];
  fixture.name = row[first + 1];
  fixture.comment = row[first + 2];
  fixture.bytes = std::stoul(row[first + 3]);
  fixture.sha256 = row[first + 4];
  fixture.checksum = row[first + 5];
}

}  // namespace

std::vector<DecodedFixture> decodedFixtures() {
  std::vector<DecodedFixture> fixtures;
  const std::string codecs = sharedFixture("codecs/MANIFEST.tsv");
  if (!codecs.empty()) {
    for (const auto& row : tsvRows(codecs)) {
      if (row.size() < 8) continue;
      DecodedFixture fixture;
      fixture.path = sharedFixture("codecs/" + row[0]);
      fixture.member = row[1];
      fixture.origin = fixture.member.empty() ? row[0] : row[0] + " " + row[1];
      readDecoding(row, 2, fixture);
      fixtures.push_back(fixture);
    }
  }
  const std::string real = sharedFixture("real/DECODED.tsv");
  if (!real.empty()) {
    for (const auto& row : tsvRows(real)) {
      if (row.size() < 9) continue;
      DecodedFixture fixture;
      fixture.path = sharedFixture("real/" + row[0]);
      fixture.slot = std::stoi(row[1]);
      fixture.member = row[2];
      fixture.origin = row[0] + " " + row[2];
      readDecoding(row, 3, fixture);
      fixtures.push_back(fixture);
    }
  }
  return fixtures;
}

Bytes lbrMemberBySlot(const Bytes& library, int slot) {
  if (slot <= 0 || static_cast<std::size_t>(slot) >= slotsOf(library)) throw std::runtime_error("no such slot");
  return memberAt(library, static_cast<std::size_t>(slot) * kEntry);
}

Bytes fixtureInput(const DecodedFixture& fixture) {
  const Bytes file = readFile(fixture.path);
  if (fixture.member.empty()) return file;
  if (fixture.slot > 0) return lbrMemberBySlot(file, fixture.slot);
  for (std::size_t slot = 1; slot < slotsOf(file); ++slot) {
    const std::size_t at = slot * kEntry;
    if (file.at(at) == 0x00 && entryName(file, at) == fixture.member) return memberAt(file, at);
  }
  throw std::runtime_error("no member " + fixture.member + " in " + fixture.path);
}

}  // namespace zobrix::testing
