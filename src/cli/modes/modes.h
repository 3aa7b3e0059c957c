// The script modes, each in a file of its own. Those that read an archive
// are each a function over one run, and none of them asks which format the
// archive is; the two that write a library (update.cpp, delete.cpp) read
// and write LBR alone, and take their options whole: they open the library
// themselves, under a lock (library_writing/library_change.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "cli/script_options.h"
#include "cli/script_run.h"

namespace zobrix::cli {

using ModeRun = void (*)(ScriptRun&);

void listMembers(ScriptRun& run);     // -l
void testMembers(ScriptRun& run);     // -t
void extractMembers(ScriptRun& run);  // -x

void printMembers(ScriptRun& run);    // -p

class Extractor;

// -x into one DIR over several archives (under -r: every archive of the
// command), one after another: names given in one, and the folders made,
// hold for the rest, so that no member replaces a file another wrote.
class Extraction {
 public:
  explicit Extraction(const ScriptOptions& options);  // makes and opens DIR
  ~Extraction();
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;

  // The run's members into DIR (below it, in the run's folders), and a summary.
  void extract(ScriptRun& run);
  // Where DIR could not be made or opened, why; else empty.
  const std::string& failure() const { return failure_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string failure_;
};

// A library is made or changed only by writing a whole new one beside it,
// checking it by reading it back, and renaming it over the old one, so that
// a failure at any point (a write refused, a full disk, a signal) leaves
// the old library exactly as it was and no file behind.
int updateLibrary(const ScriptOptions& options, std::ostream& out, std::ostream& err);  // -u
int removeMembers(const ScriptOptions& options, std::ostream& out, std::ostream& err);  // --delete

}  // namespace zobrix::cli
