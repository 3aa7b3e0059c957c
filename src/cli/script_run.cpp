/*
 * Visits an archive's members for a script mode and decides, under -r, which of them are opened as
 * archives themselves. The walk asks selected about a member, has readAhead fill its MemberBytes,
 * and then openNested returns either the inner archive, over which a nested run is built, or null,
 * which leaves the member to the mode. A run and those nested in it hold one Shared: messages,
 * counts and the flags of matched patterns, so unmatched patterns can be told only once the
 * deepest walk has ended. MemberBytes answers the mode from the reading ahead where it can,
 * sparing a second decoding.
 */
#include "cli/script_run.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ostream>

#include "cli/archive/file_names.h"
#include "cli/report/json_lines.h"

namespace zobrix::cli {

namespace {

// What a chain of archives may hold in memory of one job's nested bytes:
// each level's members take at most half of what the levels above them
// leave, and never less than what the bids look at, so that any depth
// stays within it.
constexpr std::size_t kNestedMemory = 4u << 20;

// Case is ignored, and an empty name matches nothing, not even "*".
bool matches(const std::string& pattern, const std::string& name, int flags = 0) {
  return !name.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | flags) == 0;
}

std::string joined(const std::vector<std::string>& names) {
  std::string chain;
  for (const std::string& name : names) chain += (chain.empty() ? "" : "/") + name;
  return chain;
}

// Relative to the current directory and following links; a folder, or a path stat cannot reach,
// gives false.
bool namesAFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether two sources hold the same bytes.
bool sameBytes(const ByteSource& a, const ByteSource& b) {
  // Sizes go first, so sources of different length cost no reading. Two empty ones are equal.
  if (a.size != b.size) return false;
  std::vector<std::uint8_t> left(SpillBuffer::kPieceSize);
  std::vector<std::uint8_t> right(SpillBuffer::kPieceSize);
  for (std::uint64_t at = 0; at < a.size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left.size(), a.size - at));
    // A piece that cannot be read counts as a difference, so openNested goes on to try the
    // archive.
    if (!a.readExactly(left.data(), want, at) || !b.readExactly(right.data(), want, at)) return false;
    if (std::memcmp(left.data(), right.data(), want) != 0) return false;
    at += want;
  }
  return true;
}

}  // namespace

struct ScriptRun::Shared {
  // The run's own messages.
  Shared(std::ostream& out, std::ostream& err, bool quiet, std::size_t patterns)
      : own(std::in_place, out, err, quiet), messages(*own), used(patterns) {}
  // Another's.
  Shared(Messages& given, std::size_t patterns) : messages(given), used(patterns) {}

  // Must stay declared before messages: members are initialised in this order, and the first
  // constructor binds messages to *own.
  std::optional<Messages> own;  // unless the run was given another's
  Messages& messages;
  // Indexed as options.members is; selected sets an entry, reportUnmatched reads it.
  std::vector<bool> used;  // which patterns have matched a member, at any depth
  RunCounts counts;
  // Not owned: the caller's archive has to outlive the run.
  const Archive* top = nullptr;
  std::string shownLibrary;
  std::ostream* skippedLines = nullptr;  // --json-lines: the mode's stream
};

ScriptRun::ScriptRun(const ScriptOptions& options, const Archive& archive, std::ostream& out, std::ostream& err)
    : shared_(std::make_shared<Shared>(out, err, options.quiet, options.members.size())),
      options(options),
      archive(archive),
      messages(shared_->messages),
      out(out),
      reading(archive) {
  shared_->top = &archive;
  shared_->shownLibrary = shownText(archive.file().path);
  shared_->counts.archives = 1;
}

// Quiet is not taken from options here: the given Messages already has its own setting, and its
// stream serves as out.
ScriptRun::ScriptRun(const ScriptOptions& options, const Archive& archive, Messages& messages)
    : shared_(std::make_shared<Shared>(messages, options.members.size())),
      options(options),
      archive(archive),
      messages(shared_->messages),
      out(messages.out),
      reading(archive) {
  shared_->top = &archive;
  shared_->shownLibrary = shownText(archive.file().path);
  shared_->counts.archives = 1;
}

// The names and formats come from the parent's view of the container, so each list is one longer
// than the parent's own. The parent is kept by pointer and must outlive this run, as it does in
// forEachMember, where the nested run is a local.
ScriptRun::ScriptRun(ScriptRun& parent, const Archive& nested, const MemberView& container, bool selectsAll)
    : shared_(parent.shared_),
      options(parent.options),
      archive(nested),
      messages(shared_->messages),
      out(parent.out),
      reading(nested),
      folders(parent.folders),
      parent_(&parent),
      depth_(parent.depth_ + 1),
      selectsAll_(selectsAll),
      chain_(parent.memberName(container)),
      storedPath_(parent.storedPath(container)),
      decodedPath_(parent.decodedPath(container)),
      formats_(parent.formatPath()) {
  // Goes to the shared counts, so the top run's summary includes nested archives.
  ++shared_->counts.archives;
}

ScriptRun::~ScriptRun() = default;

void ScriptRun::fail(const std::string& member, const std::string& text) {
  messages.fail({shared_->shownLibrary, member}, text);
}

void ScriptRun::note(const std::string& member, const std::string& text) {
  messages.note({shared_->shownLibrary, member}, text);
}

void ScriptRun::failLibrary(const std::string& text) {
  if (depth_ == 0) {
    messages.fail({shared_->shownLibrary}, text);
  } else {
    messages.fail({shared_->shownLibrary, chain_}, text);
  }
}

const std::string& ScriptRun::shownLibrary() const { return shared_->shownLibrary; }
const std::string& ScriptRun::topPath() const { return shared_->top->file().path; }
const Archive& ScriptRun::topArchive() const { return *shared_->top; }
const RunCounts& ScriptRun::counts() const { return shared_->counts; }
void ScriptRun::setSkippedLines(std::ostream* lines) { shared_->skippedLines = lines; }
const std::vector<bool>& ScriptRun::patternsUsed() const { return shared_->used; }
void ScriptRun::countMember() { ++shared_->counts.members; }

std::string ScriptRun::memberName(const MemberView& view) const {
  std::string name = shownName(view.member.name, view.member.slot);
  return chain_.empty() ? name : chain_ + "/" + name;
}

std::vector<std::string> ScriptRun::storedPath(const MemberView& view) const {
  std::vector<std::string> path = storedPath_;
  path.push_back(view.member.name);
  return path;
}

std::vector<std::string> ScriptRun::decodedPath(const MemberView& view) const {
  std::vector<std::string> path = decodedPath_;
  path.push_back(decodedName(view, options.asStored));
  return path;
}

// Keeps step with storedPath: for Y.DOC in X.ARK both hold two entries, the first being the format
// of the archive X.ARK stands in.
std::vector<std::string> ScriptRun::formatPath() const {
  std::vector<std::string> path = formats_;
  path.emplace_back(formatName(archive.format()));
  return path;
}

bool ScriptRun::convertsText(const MemberView& view, Reading reading) {
  // This MemberBytes has no reading ahead, so under -a the member is read from the archive; a mode
  // that was handed its bytes does better to ask those.
  MemberBytes bytes(*this, view);
  return bytes.convertsText(reading);
}

// A member is selected by a pattern that matches any name it answers to;
// a pattern holding "/" matches its chain, of directory names or of
// decoded names, "*" staying within one name.
bool ScriptRun::selected(const MemberView& view) {
  const std::vector<std::string>& patterns = options.members;
  bool wanted = patterns.empty() || selectsAll_;
  // Goes through every pattern even after a hit: with "*.DOC" and "READ*", READ.DOC must mark both
  // as used, or the second would be reported as matching nothing.
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string& pattern = patterns[i];
    bool hit = false;
    if (pattern.find('/') != std::string::npos) {
      hit = matches(pattern, joined(storedPath(view)), FNM_PATHNAME) ||
            matches(pattern, joined(decodedPath(view)), FNM_PATHNAME);
    } else {
      for (const std::string& name : memberNames(view)) hit = hit || matches(pattern, name);
    }
    if (hit) wanted = shared_->used[i] = true;
  }
  return wanted;
}

void ScriptRun::noteWarning(const MemberView& view, const MemberCheck& check) {
  if (!check.warning.empty()) note(memberName(view), check.warning);
}

void ScriptRun::reportProblems() {
  for (const ArchiveProblem& problem : archive.problems()) {
    if (problem.fails) {
      failLibrary(problem.text);
    } else if (depth_ == 0) {
      messages.note({shared_->shownLibrary}, problem.text);
    } else {
      messages.note({shared_->shownLibrary, chain_}, problem.text);
    }
  }
}

// A pattern that names a file was most likely meant as a second library.
void ScriptRun::reportUnmatched() {
  for (std::size_t i = 0; i < shared_->used.size(); ++i) {
    if (shared_->used[i]) continue;
    const std::string& pattern = options.members[i];
    if (namesAFile(pattern)) {
      messages.fail({}, shownText(pattern) + " matches no member of " + shownLibrary() +
                            " (one library per command, or quote a wildcard)");
    } else {
      fail(shownText(pattern), "no member matches");
    }
  }
}

std::size_t ScriptRun::heldMemory() const {
  // Depth 0 gets 2 MiB, depth 1 gets 1 MiB, depth 2 gets 512 KiB, until kBidBytes is the larger.
  // The shift stops at 16, so a deep chain cannot shift by more than the type's width.
  return std::max<std::size_t>(kBidBytes, kNestedMemory >> std::min(depth_ + 1, 16u));
}

void ScriptRun::readAhead(const MemberView& view, MemberBytes& bytes) {
  const Reading how = options.asStored ? Reading::asStored : Reading::decoded;
  DigestWriter digest;
  PieceWriter* writer = options.jsonLines ? &digest : nullptr;
  // Declared out here because writer may point at it until the check below is done.
  std::optional<TeeWriter> both;
  if (options.recursive) {
    // Where a self-extracting program may hide an archive, as in a folder walk.
    const Bidding bidding{namesAProgram(decodedName(view, options.asStored))};
    bytes.held_ = std::make_unique<HeldMember>(heldMemory(), bidding);
    writer = bytes.held_.get();
    if (options.jsonLines) writer = &both.emplace(*bytes.held_, digest);
  }
  bytes.check_ = reading.check(view, how, writer);
  // Comes after the whole reading and before openNested asks what is held.
  if (bytes.held_) bytes.held_->end(memberName(view));
  if (options.jsonLines) bytes.digest_ = digest.hex();
}

void ScriptRun::passOver(const MemberView& view, const std::string& reason, bool fault) {
  if (fault) {
    fail(memberName(view), reason);
  } else {
    note(memberName(view), reason);
  }
  // Written straight to the mode's stream, so -q does not silence it as it does notes.
  if (shared_->skippedLines != nullptr)
    writeJsonLine(*shared_->skippedLines, skippedLine(topPath(), storedPath(view), reason));
}

// Needs bytes.held_, hence a readAhead under -r first. The tests run from cheap to dear, and
// whether the bytes are an archive is settled before overlap, depth or self-containment, so
// ordinary members draw no such message.
std::unique_ptr<Archive> ScriptRun::openNested(const MemberView& view, MemberBytes& bytes, bool chosen) {
  HeldMember& held = *bytes.held_;
  // Under -r unselected members are read too, in case an archive in them holds a match; they are
  // passed over silently.
  const bool told = chosen || selectsAll_;
  if (view.member.kind != MemberKind::file) return nullptr;
  // Under -n a packed file's member is its own bytes again, no archive within it.
  if (options.asStored && isPackedFile(archive)) return nullptr;
  switch (held.held()) {
    case HeldMember::Held::all: break;
    case HeldMember::Held::noArchive: return nullptr;
    case HeldMember::Held::tooLarge:
      if (told)
        passOver(view, "not opened: it decodes to more than " + std::to_string(HeldMember::kMostBytes >> 20) + " MiB",
                 false);
      return nullptr;
    case HeldMember::Held::failed:
      if (told) passOver(view, std::string("not opened: its bytes cannot be held: ") + std::strerror(held.error()), true);
      return nullptr;
  }
  if (!held.isArchive()) return nullptr;
  if (view.member.overlaps) {
    if (told) passOver(view, "not opened: its bytes are also another member's", false);
    return nullptr;
  }
  // With --depth 1 the top run opens X.ARK (1 > 1 is false), but the run over X.ARK opens nothing
  // further (2 > 1). Depth 0 opens no member.
  if (depth_ + 1 > options.depth) {
    if (told) passOver(view, "not opened: deeper than --depth " + std::to_string(options.depth), false);
    return nullptr;
  }
  // Compares with this archive and each one above it, up to the top. An archive holding its own
  // copy would otherwise be opened again at every level until the depth limit.
  for (const ScriptRun* level = this; level != nullptr; level = level->parent_) {
    if (!sameBytes(held.source(), level->archive.file())) continue;
    if (told) passOver(view, "not opened: it holds the archive it stands in", true);
    return nullptr;
  }
  OpenedArchive opened = held.open();
  if (opened.status != OpenStatus::ok) {
    if (told) passOver(view, "not opened: " + shownText(opened.message), true);
    return nullptr;
  }
  // Under -n a packed file is no archive to open: its member would be its
  // own bytes again.
  if (options.asStored && isPackedFile(*opened.archive)) {
    // Handed to held, which stays with bytes for the mode's reading; the null return makes a
    // selected member an ordinary one.
    held.keep(std::move(opened.archive));
    return nullptr;
  }
  // The move is required: a field of a local is not moved implicitly, and a unique_ptr cannot be
  // copied.
  return std::move(opened.archive);
}

// Without a reading ahead the archive is read now. With one, a call without a writer gets the
// saved findings, and a writer is fed from the held bytes if they are complete. The saved findings
// follow options.asStored and are not compared with `reading`, so the caller must ask for the same
// kind.
MemberCheck MemberBytes::read(Reading reading, PieceWriter* writer) {
  if (!check_) return run_.reading.check(view_, reading, writer);
  if (writer == nullptr) return *check_;
  if (held_ && held_->held() == HeldMember::Held::all && held_->replay(*writer)) {
    writer->finish();
    return *check_;
  }
  return run_.reading.check(view_, reading, writer);
}

bool MemberBytes::convertsText(Reading reading) {
  switch (run_.options.text) {
    case TextConversion::none: return false;
    case TextConversion::allMembers: return true;
    case TextConversion::textMembers: {
      TextJudge judge;
      // The check's result is dropped: only the bytes that reached the judge decide, and a damaged
      // member is left for the mode's own read to report.
      read(reading, &judge);
      return judge.isText();
    }
  }
  return false;
}

}  // namespace zobrix::cli
