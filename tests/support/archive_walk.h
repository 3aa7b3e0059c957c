// One table row of an archive's walk through the command line: what -l,
// -t and -x each say and write for an archive the test builds, so that
// every reader's damage table is checked by the same steps.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/process_runner.h"

namespace zobrix::testing {

using FilesByPath = std::map<std::string, Bytes>;

struct ArchiveWalkCase {
  std::string label;
  Bytes archive;
  std::vector<std::string> listed;  // "NAME method" from -l --json
  int listStatus;                   // -l's exit status
  std::string testOut;              // -t's report
  std::string testErr;              // and its messages
  int status;                       // -t's and -x's exit status
  FilesByPath written;              // what -x writes in out
  std::string extractErr;           // -x's messages
  int extractStatus = -1;           // where it differs from -t's
};

// Every regular file below `folder` of `dir`, by its path there.
FilesByPath filesBelow(const TempDir& dir, const std::string& folder);

// "NAME method" for each member -l --json lists.
std::vector<std::string> listedMembers(const RunResult& run);

using ZobrixRun = std::function<RunResult(const std::vector<std::string>& arguments, const TempDir& dir)>;

// Writes the case's archive as `archiveName` in a fresh folder and runs
// -l --json, -t and -x -d out on it, expecting what the case says and
// nothing beside the archive and out, the archive unchanged.
void checkArchiveWalk(const ArchiveWalkCase& c, const std::string& archiveName, const ZobrixRun& zobrix);

}  // namespace zobrix::testing
