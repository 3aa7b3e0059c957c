// The real compressed files and members of the shared fixtures, with what
// decoding each must give: the rows of codecs/MANIFEST.tsv and of
// real/DECODED.tsv, and the bytes each row is about (a standalone file, or
// a library member found through its directory entry).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

struct DecodedFixture {
  std::string origin;    // "COMMON.LZB" or "DOCFILES.LBR ARUNZ09U.DZC", for messages
  std::string path;      // the file holding it
  std::string member;    // its directory name; empty for a standalone file
  int slot = 0;          // its directory slot (1 = first member); 0: found by name
  std::string method;    // "crunched-2" and so on
  std::string name;      // the decoded header name
  std::string comment;   // the name field's comment
  std::size_t bytes = 0;  // decoded length
  std::string sha256;     // of the decoded bytes
  std::string checksum;   // "ok", "ok, first byte counted twice", "-", ...
};

// The rows of a tab-separated manifest, its first line (the column names)
// left out; empty when the file cannot be read.
std::vector<std::vector<std::string>> tsvRows(const std::string& path);

// Every row of both manifests; empty when the shared fixtures are absent.
std::vector<DecodedFixture> decodedFixtures();

// The compressed bytes a row is about: the file, or the member's records
// cut to its pad count. Throws std::runtime_error when it cannot be found.
Bytes fixtureInput(const DecodedFixture& fixture);

// A member of an LBR image by its directory slot (1 = first member): the
// records its entry names, cut to its pad count.
Bytes lbrMemberBySlot(const Bytes& library, int slot);

}  // namespace zobrix::testing
