// -j N: several archives read at once, and everything they print handed on
// as if they had been read one after another: the same bytes on standard
// output and standard error, in the same order (out and err interleaved as
// they were written), the same files, and the same exit status.
//
// A job is one archive's work. Its reading runs on one of N worker threads,
// which take the jobs in the order they were submitted; what it writes to
// its two streams is held, as one sequence of pieces tagged out or err,
// until every earlier job has been handed on. Then, on the thread that
// submitted it, its pieces are written to the real streams, its commit
// step (if it has one) runs with the real streams, and its status joins the
// others. A job failing (a status of 1 or 2) stops nothing: the status is
// the highest of all, as the sequential run combines them.
//
// Memory stays bounded however large the output or how uneven the jobs:
// - at most `window` jobs are held at once, reading or read and waiting for
//   their turn (by default twice the workers); submit() waits, handing on
//   the oldest, while the window is full;
// - a job holds at most `outputBytes` of output (1 MiB by default); a job
//   that writes more waits for its turn. The oldest job waiting to be
//   handed on is drained as it writes (64 KiB at a time, while the calling
//   thread is in submit() or finish()), so its output
//   streams through however large it is, and only the later ones hold
//   theirs.
// So held output costs at most window x outputBytes (2 MiB for each job of
// -j, within the script modes' 8 MiB for each further job), and what the
// calling thread is writing out at most one outputBytes more.
//
// The real streams are written only by the thread that submits (and so are
// -x's files, made in commit steps): the same thread as with -j 1, so that a
// terminating signal is handled where the sequential run handles it. The
// workers block the terminating signals that come from outside (Ctrl-C,
// SIGTERM, SIGHUP, SIGPIPE, ...), which therefore reach the submitting
// thread: InterruptCleanup's handler removes -x's temporary file (made and
// armed on that thread, under its Hold) and ends the run by the signal,
// workers and all. The faults a thread causes itself (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGTRAP, SIGSYS) stay open to the workers, since blocking
// them would end the program without the handler.
//
// Names that depend on earlier archives (-x's NAME_1, given in the order -j 1
// gives them: a later archive cannot know an earlier one's names until it
// has run) are given in the commit step, which runs in submission order,
// one at a time, after every earlier job's commit. A mode reads and judges
// in the job (in parallel) and names and writes in its commit:
//
//   OrderedJobs jobs(options.jobs, out, err);
//   for (const std::string& path : archives) {
//     jobs.submit([&options, path](JobStreams& streams) {
//       auto reading = std::make_shared<ArchiveReading>(path, options, streams);  // opens, reads, tests
//       return JobOutcome{reading->status(), [reading](JobStreams& real) { return reading->write(real); }};
//     });
//   }
//   int status = jobs.finish();
//
// -l, -t and -p need no commit: the job prints, and its output is handed on
// in order. -x's commit makes its files one at a time, so that at most one
// temporary file exists at once, as InterruptCleanup's one armed name
// requires; what the job decodes ahead of its turn goes where no ending can
// leave it behind (the spill buffer's unnamed file, or an unnamed O_TMPFILE
// file in the target, linked in by the commit).
//
// One difference remains where standard output itself fails (a full disk,
// a reader gone with SIGPIPE ignored): a job learns of it only in its turn,
// so a mode that prints less once standard output has failed (-p stops
// judging members) may, under -j, have its later jobs report on standard
// error what -j 1 would not have; outputError() gives the failure, and the
// bytes that reach standard output are the same.
//
// With one worker nothing of this happens: each job and its commit run at
// once on the calling thread with the real streams, exactly as the
// sequential run.
//
// A job that throws (its reading or its commit): the jobs before it are
// handed on whole, its own output up to the throw, and nothing of the
// later jobs, which would not have run with -j 1; no later job starts, those
// running are finished with their output dropped, every worker is joined,
// and the exception comes out of submit() or finish() on the calling
// thread. The destructor, reached without finish() (the caller throwing),
// does the same and drops whatever has not been handed on. So no thread
// outlives the pool. A job must not wait for a later job: the later one may
// be waiting for its turn.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>

namespace zobrix::cli {

// A job's two streams: its own while it reads, the real ones in its commit
// and with one worker.
struct JobStreams {
  std::ostream& out;
  std::ostream& err;
};

// What a job's reading leaves for its turn.
struct JobOutcome {
  int status = 0;                            // the job's exit status so far
  std::function<int(JobStreams&)> commit;  // empty, or run in its turn on the calling thread; gives a status
};

using Job = std::function<JobOutcome(JobStreams&)>;

struct JobLimits {
  static constexpr std::size_t kOutputBytes = 1u << 20;

  std::size_t window = 0;  // jobs held at once; 0: twice the workers (never fewer than the workers)
  std::size_t outputBytes = kOutputBytes;  // output a job holds before it waits for its turn
};

class OrderedJobs {
 public:
  // `workers`: N of -j (0 counts as 1).
  OrderedJobs(std::size_t workers, std::ostream& out, std::ostream& err, JobLimits limits = {});
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Adds a job after the others; waits, handing on the oldest, while the
  // window is full, and hands on whatever is ready.
  void submit(Job job);
  // Hands on every job, in order, and joins the workers: the highest status.
  int finish();

  // errno of the first failed write of held output to the real standard
  // output (0: none failed, or the write gave no reason).
  int outputError() const;
  // The most output held at once by all the jobs together (what the
  // limits bound), for the tests and benchmarks.
  std::size_t mostHeldBytes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zobrix::cli
