// The members of the real ARC archives in the shared fixtures, with what
// decoding each must give: the rows of arc/MANIFEST.tsv. Where a member is
// itself a compressed CP/M file, the row also says what decoding it once
// more gives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zobrix::testing {

struct ArcFixture {
  std::string archive;        // "cp409doc.ark"
  std::string path;           // the file holding it
  std::string member;         // its name in the archive
  int method = 0;             // the method byte
  std::size_t compressed = 0;  // compressed size
  std::size_t original = 0;   // original size
  std::string date;           // "1988-05-20 10:59:48"
  std::string crc;            // the header's CRC, 4 hex digits
  std::string crcResult;      // "ok"
  std::string sha256;         // of the decoded bytes
  std::string innerMethod;    // "crlzh-1", or empty
  std::string innerName;
  std::string innerComment;
  std::string innerChecksum;  // "ok"
  std::size_t innerLength = 0;
  std::string innerSha256;
};

// Every row; empty when the shared fixtures are absent.
std::vector<ArcFixture> arcFixtures();

}  // namespace zobrix::testing
