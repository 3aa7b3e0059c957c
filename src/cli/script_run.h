// One run of a script mode over one archive: its options, the members the
// patterns select (each visited once, in the archive's order, with its
// header read), and its messages, which name the archive. Each mode is a
// function over a run, in a file of its own.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/file_names.h"
#include "cli/archive/member_reading.h"
#include "cli/report/messages.h"
#include "cli/script_options.h"
#include "platform/exit_status.h"
#include "platform/program_name.h"

namespace zobrix::cli {

constexpr int kExitGood = 0;
constexpr int kExitFailed = 1;  // a member failed or was skipped, a pattern matched nothing
// kExitUsage (platform/exit_status.h), 2: also the library cannot be opened or is not a library.

class ScriptRun {
  std::optional<Messages> own_;  // the run's own messages, unless it was given another's

 public:
  ScriptRun(const ScriptOptions& options, const Archive& archive, std::ostream& out, std::ostream& err);
  // A run whose messages are those of another part of the same work, so
  // that one owner tells them all and knows whether any failed (--delete,
  // which selects members as every mode does).
  ScriptRun(const ScriptOptions& options, const Archive& archive, Messages& messages);
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  const ScriptOptions& options;
  const Archive& archive;
  Messages& messages;
  std::ostream& out;  // standard output
  MemberReading reading;

  // "zobrix: LIBRARY: MEMBER: TEXT" on standard error; marks the run failed.
  void fail(const std::string& member, const std::string& text) { messages.fail({shownLibrary_, member}, text); }
  // The same, without failing the run; nothing under -q.
  void note(const std::string& member, const std::string& text) { messages.note({shownLibrary_, member}, text); }
  // "zobrix: LIBRARY: TEXT", failing the run.
  void failLibrary(const std::string& text) { messages.fail({shownLibrary_}, text); }
  // A line of the mode's report on standard output; nothing under -q.
  void line(const std::string& text) { messages.line(text); }

  // Whether -a turns this member's bytes into text: under -a when they are
  // text, which takes a reading of them to see; under -aa always.
  bool convertsText(const MemberView& view, Reading reading);

  int exitStatus() const { return messages.failed() ? kExitFailed : kExitGood; }
  // The library as messages name it.
  const std::string& shownLibrary() const { return shownLibrary_; }

  // Calls each(view) for every member the patterns select (every member
  // without patterns), in the archive's order, after giving what its
  // reader notes of it (the records it shares with another); then reports
  // each pattern that matched nothing and what the archive found wrong
  // with itself.
  template <class Each>
  void forEachSelected(Each&& each) {
    for (std::size_t i = 0; i < archive.memberCount(); ++i) {
      MemberView view = reading.view(archive.member(i));
      if (!selected(view)) continue;
      if (!view.notice.empty()) note(shownName(view.member.name, view.member.slot), view.notice);
      each(view);
    }
    reportUnmatched();
    reportProblems();
  }

  // A reading's warning, when it has one (it does not fail the run).
  void noteWarning(const MemberView& view, const MemberCheck& check);

 private:
  bool selected(const MemberView& view);
  void reportUnmatched();
  void reportProblems();

  std::string shownLibrary_;
  std::vector<bool> used_;  // which patterns have matched a member
};

}  // namespace zobrix::cli
