// The members of the real LZH, LZS and PMA archives in the shared fixtures,
// with what reading each must give: the rows of lzh/MANIFEST.tsv, one a
// member, and one for a fault of an archive as a whole (data running past
// the end of the file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zobrix::testing {

struct LzhFixture {
  std::string archive;   // "pmarc2/pm2.pma"
  std::string path;      // the file holding it
  std::string member;    // its path as the manifest names it: cleaned, control bytes as "?", a link "path|target"
  std::string method;    // "-pm2-"; empty on an archive's row
  int level = 0;         // its header level
  std::string os;        // the OS byte: "U", "M", "None" where the header has none
  std::uint64_t compressed = 0;  // data bytes
  std::uint64_t original = 0;
  std::string crc;       // the header's CRC, 4 lower-case hex digits
  std::string verdict;   // "ok", "dir", "short", or the archive's fault
  bool symlink = false;  // a directory member that is a symbolic link
  std::string sha256;    // of the decoded bytes
  std::string note;

  bool isArchiveFault() const { return method.empty(); }
};

// Every row, in the manifest's order; empty when the shared fixtures are absent.
std::vector<LzhFixture> lzhFixtures();

}  // namespace zobrix::testing
