// The CrlzhDecoder driven directly: real CrLZH files and library members
// against their manifests, our encoder's output in round trips, the tree's
// two updates against each other, and damaged data.
#include "codec/crlzh_decoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/crlzh_encoder.h"
#include "support/process_runner.h"
#include "support/sha256.h"

namespace zobrix::testing {
namespace {

using codec::CrlzhDecoder;
using codec::Ending;
using codec::Method;

// Hands out the bytes; asking again after it has said there are no more is
// a fault of the decoder. Buffered or not, as the caller chooses.
struct StrictSource {
  // Held by reference, so the bytes must outlive the source.
  const Bytes& data;
  std::size_t position = 0;
  // Set by the first refusal, which a decoder may meet once; a second request after it fails the
  // test.
  bool ended = false;

  bool nextByte(std::uint8_t& byte) {
    EXPECT_FALSE(ended) << "asked for a byte after the data ended";
    if (position == data.size()) {
      ended = true;
      return false;
    }
    byte = data[position++];
    return true;
  }
};

struct StrictBufferedSource : StrictSource {
  // Offers all the unread bytes without taking them: position moves only in skipBuffered. At the
  // end the count is 0 and ended stays unset, so one nextByte may still follow to learn that the
  // data is over.
  const std::uint8_t* buffered(std::size_t& count) const {
    count = data.size() - position;
    return data.data() + position;
  }
  void skipBuffered(std::size_t count) { position += count; }
};

struct CollectingSink {
  Bytes out;
  void emitByte(std::uint8_t byte) { out.push_back(byte); }
};

struct Decoded {
  Ending ending;
  Bytes out;
  std::size_t consumed;  // bytes taken from the source
};

// Chooses between the decoder's run and runReference, which must give the same result for the same
// data.
enum class Walk { fast, reference };

template <class In>
Decoded decodeWith(const Bytes& data, Method method, bool checksum, Walk walk) {
  CrlzhDecoder decoder;
  // The inner braces initialise the StrictSource base, binding its reference to the caller's
  // bytes; position and ended keep their defaults.
  In source{{data}};
  CollectingSink sink;
  Ending ending = walk == Walk::fast ? decoder.run(method, checksum, source, sink)
                                     : decoder.runReference(method, checksum, source, sink);
  return {ending, sink.out, source.position};
}

Decoded decode(const Bytes& data, Method method = Method::crlzh2, bool checksum = true,
               Walk walk = Walk::fast) {
  return decodeWith<StrictBufferedSource>(data, method, checksum, walk);
}

// Where the coded data starts: after the magic, the NUL-ended name field
// and the four info bytes.
std::optional<std::size_t> dataStart(const Bytes& file) {
  // With a five-letter name field the zero is at offset 7, so the data starts at 7 + 1 + 4 = 12. A
  // file of exactly 12 bytes gives 12 and an empty body; a shorter one, or one with no zero, gives
  // nullopt.
  for (std::size_t at = 2; at < file.size(); ++at) {
    if (file[at] == 0) return at + 1 + 4 <= file.size() ? std::optional(at + 1 + 4) : std::nullopt;
  }
  return std::nullopt;
}

Method methodOf(const Bytes& file, std::size_t start) {
  // The info bytes fill start - 4 to start - 1, so this is the second of them. Its high four bits
  // select the method: 0x10 to 0x1F mean crlzh1, any other value crlzh2. The start must come from
  // dataStart, which keeps the index inside the file.
  return (file[start - 3] & 0xF0) == 0x10 ? Method::crlzh1 : Method::crlzh2;
}

Bytes body(const Bytes& file) {
  std::optional<std::size_t> start = dataStart(file);
  if (!start) return {};
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(*start), file.end());
}

// A file that can't be opened gives no rows. Empty fields between tabs are kept, but a tab at the
// end of a line adds none, so callers check a row's size before they index it.
std::vector<std::vector<std::string>> readTsv(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// A library member's records, from its directory entry.
Bytes lbrMember(const Bytes& library, std::size_t slot) {
  // Words are stored low byte first: 0x02 0x01 reads as 0x0102, or 258.
  auto word = [&](std::size_t at) { return std::size_t{library.at(at)} | std::size_t{library.at(at + 1)} << 8; };
  // Entries are 32 bytes and records 128: slot 2 has its entry at 64, its first record number at
  // 76 and its record count at 78. A first record of 3 puts the member at byte 384.
  const std::size_t entry = slot * 32;
  const std::size_t first = word(entry + 12) * 128;
  const std::size_t length = word(entry + 14) * 128;
  return Bytes(library.begin() + static_cast<std::ptrdiff_t>(first),
               library.begin() + static_cast<std::ptrdiff_t>(std::min(library.size(), first + length)));
}

std::size_t lbrSlotNamed(const Bytes& library, const std::string& member) {
  // Slot 0 describes the directory itself, and its length word counts records of four entries
  // each: 2 records make 8 slots, of which 1 to 7 are searched.
  const std::size_t slots = 4 * (std::size_t{library[14]} | std::size_t{library[15]} << 8);
  for (std::size_t slot = 1; slot < slots; ++slot) {
    const std::size_t entry = slot * 32;
    // Only a zero status byte marks an entry in use.
    if (library[entry] != 0) continue;
    std::string name(library.begin() + static_cast<std::ptrdiff_t>(entry + 1),
                     library.begin() + static_cast<std::ptrdiff_t>(entry + 9));
    std::string extension(library.begin() + static_cast<std::ptrdiff_t>(entry + 9),
                          library.begin() + static_cast<std::ptrdiff_t>(entry + 12));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!extension.empty() && extension.back() == ' ') extension.pop_back();
    // The dot is added even when the extension is blank, so such a member matches only a name
    // ending in a dot.
    if (name + "." + extension == member) return slot;
  }
  // No member can have slot 0, as the search starts at 1, so 0 stands for not found.
  return 0;
}

Ending endingNamed(const std::string& checksum) {
  return checksum == "ok, first byte counted twice" ? Ending::okChecksumVariant : Ending::ok;
}

// One real CrLZH file: what it must decode to.
struct RealCase {
  std::string label;
  Bytes file;  // header and data, a library member's records included
  std::size_t bytes;
  std::string sha256;
  Ending ending;
};

std::vector<RealCase> realCases() {
  std::vector<RealCase> cases;
  if (std::string path = sharedFixture("codecs/MANIFEST.tsv"); !path.empty()) {
    for (const auto& row : readTsv(path)) {
      // rfind from position 0 is a prefix test, so it accepts every method whose name begins with
      // crlzh. Eight fields are needed because row[7] is read below.
      if (row.size() < 8 || row[2].rfind("crlzh", 0) != 0) continue;
      Bytes file = readFile(sharedFixture("codecs/" + row[0]));
      // An empty second field means the fixture is itself the CrLZH file; otherwise it names a
      // member of a library.
      if (!row[1].empty()) file = lbrMember(file, lbrSlotNamed(file, row[1]));
      cases.push_back({row[0] + " " + row[1], file, std::stoul(row[5]), row[6], endingNamed(row[7])});
    }
  }
  if (std::string path = sharedFixture("real/DECODED.tsv"); !path.empty()) {
    for (const auto& row : readTsv(path)) {
      // This manifest gives the member's slot number directly in row[1], and the name in row[2]
      // serves only as a label, so the later columns sit one place further on than above.
      if (row.size() < 9 || row[3].rfind("crlzh", 0) != 0) continue;
      Bytes library = readFile(sharedFixture("real/" + row[0]));
      cases.push_back({row[0] + " " + row[2], lbrMember(library, std::stoul(row[1])), std::stoul(row[6]), row[7],
                       endingNamed(row[8])});
    }
  }
  return cases;
}

const std::vector<RealCase>& cachedRealCases() {
  // Built on the first call and kept, so the fixtures are read once per process.
  static const std::vector<RealCase> cases = realCases();
  return cases;
}

TEST(CrlzhRealFiles, DecodeToTheirManifests) {
  const auto& cases = cachedRealCases();
  if (cases.empty()) GTEST_SKIP() << "the shared fixtures are not here";
  for (const RealCase& real : cases) {
    SCOPED_TRACE(real.label);
    std::optional<std::size_t> start = dataStart(real.file);
    // Must come before the uses of *start below; a failure here ends the whole test, not just this
    // case.
    ASSERT_TRUE(start);
    const Bytes data = body(real.file);
    const Method method = methodOf(real.file, *start);
    for (Walk walk : {Walk::fast, Walk::reference}) {
      Decoded decoded = decode(data, method, true, walk);
      EXPECT_EQ(decoded.ending, real.ending);
      EXPECT_EQ(decoded.out.size(), real.bytes);
      EXPECT_EQ(sha256Hex(decoded.out), real.sha256);
    }
  }
}

}  // namespace
}  // namespace zobrix::testing
