#include "cli/collection/archive_jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/archive/archive.h"
#include "cli/archive/file_names.h"
#include "cli/archive/find_libraries.h"
#include "cli/collection/folder_walk.h"
#include "cli/collection/ordered_jobs.h"
#include "cli/report/json_lines.h"
#include "cli/report/messages.h"
#include "cli/script_run.h"

namespace zobrix::cli {

namespace {

// What one archive's job leaves for the counts of its command.
struct JobResult {
  int status = kExitGood;
  std::size_t archives = 0;
  std::size_t members = 0;
  std::size_t faults = 0;
  std::size_t passedOver = 0;
  std::vector<bool> used;  // the patterns that matched a member
  ReadingCounts reading;
  bool readSome = false;   // an archive was read: `reading` holds its counts
};

// The counts of every job, gathered in their turns on the calling thread.
struct Totals {
  JobResult sum;
  std::optional<ReadingCounts> lastReading;

  int add(const JobResult& result) {
    sum.archives += result.archives;
    sum.members += result.members;
    sum.faults += result.faults;
    sum.passedOver += result.passedOver;
    sum.used.resize(std::max(sum.used.size(), result.used.size()));
    for (std::size_t i = 0; i < result.used.size(); ++i) sum.used[i] = sum.used[i] || result.used[i];
    if (result.readSome) lastReading = result.reading;
    return result.status;
  }
};

// How the command reads each archive: the same for every job.
struct Reader {
  const ScriptOptions& options;
  ModeRun mode;
  Extraction* extraction;  // -x -r: one for every archive of the command; else none
  bool walked;             // the archives come from a folder walk

  // The mode over an opened archive, its messages on `streams`.
  JobResult run(OpenedArchive& opened, const std::vector<std::string>& folders, JobStreams& streams) const {
    JobResult result;
    ScriptRun run(options, *opened.archive, streams.out, streams.err);
    run.folders = folders;
    run.reportsUnmatched = !walked;
    if (extraction != nullptr) {
      extraction->extract(run);
    } else {
      mode(run);
    }
    result.status = run.exitStatus();
    result.archives = run.counts().archives;
    result.members = run.counts().members;
    result.faults = run.messages.faults();
    result.used = run.patternsUsed();
    result.reading = run.reading.counts();
    result.readSome = true;
    return result;
  }

  // A file named by the operand: one that is no archive, or cannot be
  // opened, fails the command with status 2, as ever.
  JobResult named(const std::string& path, const std::string& heading, JobStreams& streams) const {
    Messages messages(streams.out, streams.err, options.quiet);
    if (!heading.empty()) streams.out << heading;
    OpenedArchive opened = openArchive(path);
    if (opened.status != OpenStatus::ok) {
      messages.fail({}, shownText(opened.message));
      JobResult result;
      result.status = kExitUsage;
      result.faults = 1;
      return result;
    }
    return run(opened, {}, streams);
  }

  // A file of a folder: read when it is an archive, passed over when not.
  JobResult walkedFile(const WalkEntry& entry, WalkedFile& file, JobStreams& streams) const {
    Messages messages(streams.out, streams.err, options.quiet);
    JobResult result;
    const std::string shown = shownText(entry.path);
    if (file.reason != WalkReason::none) {
      messages.fail({shown}, reasonText(file.reason, file.error));
      if (options.jsonLines) writeJsonLine(streams.out, skippedLine(entry.path, {}, reasonText(file.reason, file.error)));
      result.status = kExitFailed;
      result.faults = 1;
      return result;
    }
    const Bidding bidding{namesAProgram(entry.name)};
    OpenedArchive opened =
        openArchive(openedByteSource(entry.path, std::move(file.handle), file.status), bidding);
    switch (opened.status) {
      case OpenStatus::ok: break;
      case OpenStatus::notLibrary:
        if (options.jsonLines) writeJsonLine(streams.out, skippedLine(entry.path, {}, "not a library or archive"));
        result.passedOver = 1;
        return result;
      case OpenStatus::cannotOpen:
        messages.fail({}, shownText(opened.message));
        if (options.jsonLines) writeJsonLine(streams.out, skippedLine(entry.path, {}, opened.message));
        result.status = kExitFailed;
        result.faults = 1;
        return result;
    }
    if (heading()) streams.out << shown << ":\n";
    // A library or archive gets a folder of its own below its folders; a
    // packed file is unpacked among them.
    std::vector<std::string> folders;
    for (std::size_t at = 0, slash; (slash = entry.relative.find('/', at)) != std::string::npos; at = slash + 1)
      folders.push_back(entry.relative.substr(at, slash - at));
    if (!isPackedFile(*opened.archive)) folders.push_back(entry.name);
    result = run(opened, folders, streams);
    if (heading()) streams.out << "\n";
    return result;
  }

  // Something of a folder that is not read.
  JobResult passedOver(const WalkEntry& entry, JobStreams& streams) const {
    Messages messages(streams.out, streams.err, options.quiet);
    JobResult result;
    const std::string reason = reasonText(entry);
    if (options.jsonLines) writeJsonLine(streams.out, skippedLine(entry.path, {}, reason));
    if (entry.kind == WalkEntryKind::unreadable) {
      messages.fail({shownText(entry.path)}, reason);
      result.status = kExitFailed;
      result.faults = 1;
      return result;
    }
    messages.note({shownText(entry.path)}, "skipped: " + reason);
    result.passedOver = 1;
    return result;
  }

  // Each archive of a folder under a line naming it, where a reader sees lines.
  bool heading() const { return !options.json && !options.jsonLines && !options.quiet && options.mode != Mode::print; }
};

// The job for one archive: read in the job, its counts added in its turn;
// -x reads and writes in its turn, where its names are given in order.
template <class Read>
Job jobOf(const ScriptOptions& options, Totals& totals, Read read) {
  const bool inTurn = options.mode == Mode::extract;
  return [&totals, inTurn, read](JobStreams& streams) mutable {
    if (inTurn) return JobOutcome{kExitGood, [&totals, read](JobStreams& real) mutable { return totals.add(read(real)); }};
    auto result = std::make_shared<JobResult>(read(streams));
    return JobOutcome{result->status, [&totals, result](JobStreams&) { return totals.add(*result); }};
  };
}

// Archives differ in size by a thousand times and more, and a job that
// is done waits for every earlier one: a window of many jobs keeps the
// workers busy behind one that is long. Each holds less output, so that
// all of them hold what the default window's would (2 MiB for each
// worker): a job past it waits for its turn, then streams.
constexpr std::size_t kJobsPerWorker = 8;
constexpr std::size_t kHeldPerWorker = 2u << 20;

JobLimits jobLimits(unsigned workers) {
  JobLimits limits;
  limits.window = kJobsPerWorker * workers;
  limits.outputBytes = kHeldPerWorker / kJobsPerWorker;
  return limits;
}

bool isFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int readArchives(const ScriptOptions& options, ModeRun mode, std::ostream& out, std::ostream& err,
                 ReadingCounts* counts) {
  Messages messages(out, err, options.quiet);
  const bool walking = options.recursive && isFolder(options.library);
  std::optional<Extraction> extraction;
  if (options.mode == Mode::extract && options.recursive) extraction.emplace(options);
  const Reader reader{options, mode, extraction ? &*extraction : nullptr, walking};
  Totals totals;
  int status = kExitGood;
  {
    const unsigned workers = jobsOf(options);
    OrderedJobs jobs(workers, out, err, jobLimits(workers));
    if (!walking) {
      std::string failure;
      std::vector<std::string> libraries = findLibraries(options.library, failure);
      if (libraries.empty()) {
        messages.fail({}, shownText(failure));
        return kExitUsage;
      }
      // Several libraries, each under a line naming it, where a reader sees lines.
      const bool headed = libraries.size() > 1 && reader.heading();
      for (std::size_t i = 0; i < libraries.size(); ++i) {
        const std::string heading = headed ? (i > 0 ? "\n" : "") + shownText(libraries[i]) + ":\n" : "";
        jobs.submit(jobOf(options, totals, [&reader, path = libraries[i], heading](JobStreams& streams) {
          return reader.named(path, heading, streams);
        }));
      }
    } else {
      // The folder -x writes to is made first, and never walked.
      FileIdentity target;
      struct stat status {};
      if (extraction && stat(options.directory.c_str(), &status) == 0) target = FileIdentity::of(status);
      FolderWalk walk(options.library, target);
      for (std::optional<WalkEntry> entry = walk.next(); entry; entry = walk.next()) {
        if (entry->kind != WalkEntryKind::file) {
          jobs.submit(jobOf(options, totals, [&reader, found = *entry](JobStreams& streams) {
            return reader.passedOver(found, streams);
          }));
          continue;
        }
        // Opened here, while its folder is open; read in the job.
        auto file = std::make_shared<WalkedFile>(openWalkedFile(*entry));
        entry->folder = -1;
        jobs.submit(jobOf(options, totals, [&reader, found = *entry, file](JobStreams& streams) {
          return reader.walkedFile(found, *file, streams);
        }));
      }
    }
    status = jobs.finish();
  }
  if (counts != nullptr && totals.lastReading) *counts = *totals.lastReading;
  if (!walking) return status;
  const JobResult& sum = totals.sum;
  for (std::size_t i = 0; i < options.members.size(); ++i) {
    if (i < sum.used.size() && sum.used[i]) continue;
    messages.fail({shownText(options.library), shownText(options.members[i])}, "no member matches");
    status = std::max(status, kExitFailed);
  }
  if (reader.heading())
    messages.line(plural(sum.archives, "archive read, ", "archives read, ") + plural(sum.members, "member, ", "members, ") +
                  plural(sum.faults, "fault, ", "faults, ") +
                  plural(sum.passedOver, "file passed over", "files passed over"));
  return status;
}

}  // namespace zobrix::cli
