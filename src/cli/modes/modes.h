// The script modes that read an archive, each a function over one run, in
// a file of its own. None of them asks which format the archive is.
#pragma once

#include <memory>
#include <string>

#include "cli/script_run.h"

namespace zobrix::cli {

using ModeRun = void (*)(ScriptRun&);

void listMembers(ScriptRun& run);     // -l
void testMembers(ScriptRun& run);     // -t
void extractMembers(ScriptRun& run);  // -x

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
void printMembers(ScriptRun& run);    // -p

}  // namespace zobrix::cli
