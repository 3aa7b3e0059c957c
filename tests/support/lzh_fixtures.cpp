/*
 * Turns the manifest's rows into fixture records, taking columns strictly by position, so the
 * assignments must follow the column order. A missing manifest yields no fixtures, but a row whose
 * archive is missing throws.
 */
#include "support/lzh_fixtures.h"

#include <stdexcept>

#include "support/codec_fixtures.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

constexpr std::size_t kColumns = 12;

// An empty column counts as 0, since std::stoull would throw on it.
std::uint64_t number(const std::string& text) { return text.empty() ? 0 : std::stoull(text); }

}  // namespace

std::vector<LzhFixture> lzhFixtures() {
  const std::string manifest = sharedFixture("lzh/MANIFEST.tsv");
  if (manifest.empty()) return {};
  std::vector<LzhFixture> fixtures;
  for (std::vector<std::string> row : tsvRows(manifest)) {
    // Pads a short row with empty strings, so that `row[c++]` stays in bounds through the last
    // column.
    row.resize(kColumns);
    std::size_t c = 0;
    LzhFixture f;
    f.archive = row[c++];
    f.path = sharedFixture("lzh/" + f.archive);
    f.member = row[c++];
    f.method = row[c++];
    f.level = static_cast<int>(number(row[c++]));
    f.os = row[c++];
    f.compressed = number(row[c++]);
    f.original = number(row[c++]);
    f.crc = row[c++];
    f.verdict = row[c++];
    f.symlink = row[c++] == "symlink";
    f.sha256 = row[c++];
    f.note = row[c++];
    if (f.path.empty()) throw std::runtime_error("lzh/MANIFEST.tsv names a missing archive: " + f.archive);
    fixtures.push_back(f);
  }
  return fixtures;
}

}  // namespace zobrix::testing
