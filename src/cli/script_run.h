// One run of a script mode over one archive: its options, the members the
// patterns select (each visited once, in the archive's order, with its
// header read), and its messages, which name the archive. Each mode is a
// function over a run, in a file of its own.
//
// Under -r a member whose bytes are an archive is opened in turn (a run of
// its own over it, nested in this one, sharing its messages), and its
// members are visited in its place, depth first, each named by its chain
// below the archive the run began with: "X.ARK/Y.DOC".
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/file_names.h"
#include "cli/archive/held_member.h"
#include "cli/archive/member_reading.h"
#include "cli/report/messages.h"
#include "cli/script_options.h"
#include "platform/exit_status.h"
#include "platform/program_name.h"

namespace zobrix::cli {

constexpr int kExitGood = 0;
constexpr int kExitFailed = 1;  // a member failed or was skipped, a pattern matched nothing
// kExitUsage (platform/exit_status.h), 2: also the library cannot be opened or is not a library.

class ScriptRun;

// What the runs over one archive and the archives nested in it count
// together, for a tree's summary line.
struct RunCounts {
  std::size_t archives = 0;  // opened: the one the run began with and every one nested in it
  std::size_t members = 0;   // selected, at every level
};

// A selected member's bytes for its mode: read when the mode asks, or,
// where the run read them ahead (under -r, to see whether they are an
// archive; under --json-lines, for their digest), given from that reading.
class MemberBytes {
 public:
  MemberBytes(ScriptRun& run, const MemberView& view) : run_(run), view_(view) {}

  // Reads the member (per `reading`, the mode's) to `writer` and judges it.
  MemberCheck read(Reading reading, PieceWriter* writer);
  // Whether -a turns its bytes into text (ScriptRun::convertsText).
  bool convertsText(Reading reading);
  // The SHA-256 of its bytes as read ahead; empty when not read ahead.
  const std::string& digest() const { return digest_; }
  // Whether the reading ahead was made, and its findings.
  const std::optional<MemberCheck>& readAhead() const { return check_; }

 private:
  friend class ScriptRun;

  ScriptRun& run_;
  const MemberView& view_;
  std::optional<MemberCheck> check_;   // the reading ahead's findings
  std::unique_ptr<HeldMember> held_;   // -r: its bytes as read ahead
  std::string digest_;
};

class ScriptRun {
  struct Shared;

 public:
  ScriptRun(const ScriptOptions& options, const Archive& archive, std::ostream& out, std::ostream& err);
  // A run whose messages are those of another part of the same work, so
  // that one owner tells them all and knows whether any failed (--delete,
  // which selects members as every mode does).
  ScriptRun(const ScriptOptions& options, const Archive& archive, Messages& messages);
  // The run over `nested`, the archive in `container`, a member of `parent`'s
  // archive; `selectsAll`: the container was selected, and so is every member.
  ScriptRun(ScriptRun& parent, const Archive& nested, const MemberView& container, bool selectsAll);
  ~ScriptRun();
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

 private:
  std::shared_ptr<Shared> shared_;

 public:
  const ScriptOptions& options;
  const Archive& archive;
  Messages& messages;
  std::ostream& out;  // standard output
  MemberReading reading;
  // -x: the folders below DIR where this archive's members go, each made
  // already named as it is to be (an archive found in a folder walk: the
  // folders of its path; a nested archive: also its container's).
  std::vector<std::string> folders;

  // "zobrix: LIBRARY: MEMBER: TEXT" on standard error; marks the run failed.
  void fail(const std::string& member, const std::string& text);
  // The same, without failing the run; nothing under -q.
  void note(const std::string& member, const std::string& text);
  // "zobrix: LIBRARY: TEXT" (a nested archive: "LIBRARY: CHAIN: TEXT"), failing the run.
  void failLibrary(const std::string& text);
  // A line of the mode's report on standard output; nothing under -q.
  void line(const std::string& text) { messages.line(text); }

  // Whether -a turns this member's bytes into text: under -a when they are
  // text, which takes a reading of them to see; under -aa always.
  bool convertsText(const MemberView& view, Reading reading);

  int exitStatus() const { return messages.failed() ? kExitFailed : kExitGood; }
  // The library as messages name it: the file the run began with.
  const std::string& shownLibrary() const;
  // That file as named or found, unchanged (JSON's "archive").
  const std::string& topPath() const;
  const Archive& topArchive() const;

  // 0 for the archive the run began with, 1 for one nested in it, ...
  unsigned depth() const { return depth_; }
  // The member as messages and lines name it: its chain below the archive
  // the run began with ("X.ARK/Y.DOC"), its own name at the top.
  std::string memberName(const MemberView& view) const;
  // This archive's chain: "X.ARK" for one nested in the top; "" at the top.
  const std::string& chainName() const { return chain_; }
  // JSON's chains down to the member: directory names, decoded names, and
  // the format of the archive each stands in.
  std::vector<std::string> storedPath(const MemberView& view) const;
  std::vector<std::string> decodedPath(const MemberView& view) const;
  std::vector<std::string> formatPath() const;
  // The chains of this archive itself, for its --json-lines line.
  const std::vector<std::string>& ownStoredPath() const { return storedPath_; }
  const std::vector<std::string>& ownDecodedPath() const { return decodedPath_; }
  const std::vector<std::string>& ownFormats() const { return formats_; }

  // Whether the run selects every member whatever the patterns say.
  bool selectsAll() const { return selectsAll_; }
  // Whether any member of this archive was visited.
  bool anySelected() const { return anySelected_; }
  const RunCounts& counts() const;

  // Calls each(view) for every member the patterns select (every member
  // without patterns), in the archive's order, after giving what its
  // reader notes of it (the records it shares with another); then reports
  // each pattern that matched nothing and what the archive found wrong
  // with itself. This archive's members only: for -u and --delete.
  template <class Each>
  void forEachSelected(Each&& each) {
    for (std::size_t i = 0; i < archive.memberCount(); ++i) {
      MemberView view = reading.view(archive.member(i));
      if (!selected(view)) continue;
      if (!view.notice.empty()) note(memberName(view), view.notice);
      each(view);
    }
    reportUnmatched();
    reportProblems();
  }

  // The modes' walk: each(view, bytes) for every selected member; under -r
  // a member whose bytes are an archive goes instead to
  // nested(view, bytes, inner, selected), with the run over that archive,
  // whether the member itself was selected, and the check of its reading
  // in bytes.readAhead(); its members are then the nested function's to
  // visit, with a walk of its own over `inner`. Then the patterns that
  // matched nothing (at the top, once the whole chain is walked) and the
  // archive's own faults.
  template <class Each, class Nested>
  void forEachMember(Each&& each, Nested&& nested) {
    for (std::size_t i = 0; i < archive.memberCount(); ++i) {
      MemberView view = reading.view(archive.member(i));
      const bool chosen = selected(view);
      if (!chosen && !options.recursive) continue;
      if (chosen) {
        anySelected_ = true;
        countMember();
        if (!view.notice.empty()) note(memberName(view), view.notice);
      }
      MemberBytes bytes(*this, view);
      if (options.recursive || (options.jsonLines && chosen)) readAhead(view, bytes);
      if (options.recursive) {
        std::unique_ptr<Archive> inner = openNested(view, bytes, chosen);
        if (inner) {
          ScriptRun run(*this, *inner, view, chosen || selectsAll_);
          nested(view, bytes, run, chosen);
          if (run.anySelected()) anySelected_ = true;
          continue;
        }
      }
      if (chosen) each(view, bytes);
    }
    if (depth_ == 0 && reportsUnmatched) reportUnmatched();
    if (depth_ == 0 || selectsAll_ || anySelected_) reportProblems();
  }

  // A reading's warning, when it has one (it does not fail the run).
  void noteWarning(const MemberView& view, const MemberCheck& check);

  // --json-lines: where a "skipped" line goes (the mode's stream), or none.
  void setSkippedLines(std::ostream* lines);

  // Whether the run reports, at its end, each pattern that matched
  // nothing (a folder walk reports them once, after every archive).
  bool reportsUnmatched = true;
  // Which patterns have matched a member, at any depth.
  const std::vector<bool>& patternsUsed() const;

 private:
  friend class MemberBytes;

  bool selected(const MemberView& view);
  void countMember();
  void reportUnmatched();
  void reportProblems();
  // Reads the member ahead: held under -r, its digest under --json-lines.
  void readAhead(const MemberView& view, MemberBytes& bytes);
  // The archive the member's bytes are, where -r opens it; else none (a
  // member that is no archive, or one not opened, with a note saying why).
  std::unique_ptr<Archive> openNested(const MemberView& view, MemberBytes& bytes, bool chosen);
  // A member not opened as an archive: a note, and a "skipped" line.
  void passOver(const MemberView& view, const std::string& reason, bool fault);
  // The memory a member's held bytes may take at this depth.
  std::size_t heldMemory() const;

  ScriptRun* parent_ = nullptr;
  unsigned depth_ = 0;
  bool selectsAll_ = false;
  bool anySelected_ = false;
  std::string chain_;   // this archive's chain below the top ("X.ARK/Y.LBR"), "" at the top
  std::vector<std::string> storedPath_;   // the same, as directory names
  std::vector<std::string> decodedPath_;  // the same, as decoded names
  std::vector<std::string> formats_;      // the format each level of the chain stands in
};

}  // namespace zobrix::cli
