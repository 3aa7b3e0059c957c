/*
 * Turns the manifest's rows into ArcFixture records and resolves each archive name to a path. An
 * absent manifest gives an empty list, but a row whose archive can't be found throws, so a partial
 * fixture set doesn't pass unnoticed.
 */
#include "support/arc_fixtures.h"

#include <stdexcept>

#include "support/codec_fixtures.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

constexpr std::size_t kColumns = 15;

// An empty cell counts as 0; a cell that doesn't start with a number makes stoul throw.
std::size_t number(const std::string& text) { return text.empty() ? 0 : std::stoul(text); }

}  // namespace

std::vector<ArcFixture> arcFixtures() {
  const std::string manifest = sharedFixture("arc/MANIFEST.tsv");
  if (manifest.empty()) return {};
  std::vector<ArcFixture> fixtures;
  for (std::vector<std::string> row : tsvRows(manifest)) {
    // Pads short rows with empty cells, so the reads below stay in range. Their order is the
    // column order.
    row.resize(kColumns);
    std::size_t c = 0;
    ArcFixture f;
    f.archive = row[c++];
    f.path = sharedFixture("arc/" + f.archive);
    f.member = row[c++];
    f.method = static_cast<int>(number(row[c++]));
    f.compressed = number(row[c++]);
    f.original = number(row[c++]);
    f.date = row[c++];
    f.crc = row[c++];
    f.crcResult = row[c++];
    f.sha256 = row[c++];
    f.innerMethod = row[c++];
    f.innerName = row[c++];
    f.innerComment = row[c++];
    f.innerChecksum = row[c++];
    f.innerLength = number(row[c++]);
    f.innerSha256 = row[c++];
    if (f.path.empty()) throw std::runtime_error("arc/MANIFEST.tsv names a missing archive: " + f.archive);
    fixtures.push_back(f);
  }
  return fixtures;
}

}  // namespace zobrix::testing
