// The pool behind -j: jobs that finish out of order are handed on in the
// order they were submitted, out and err interleaved as written, the same
// bytes as one worker gives; commit steps run in order on the calling
// thread, so that names given in them are -j 1's; failures stop nothing;
// large output streams through while later jobs hold at most their limit;
// a job that throws, or a pool left without finish(), leaves no thread
// running and prints what -j 1 would; and a terminating signal still ends
// the run and removes -x's temporary file while workers run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/collection/ordered_jobs.h"
#include "platform/interrupt_cleanup.h"
#include "platform/signals.h"
#include "support/process_runner.h"

namespace zobrix::testing {
namespace {

using cli::Job;
using cli::JobLimits;
using cli::JobOutcome;
using cli::JobStreams;
using cli::OrderedJobs;

std::size_t threadCount() {
  std::size_t count = 0;
  DIR* tasks = opendir("/proc/self/task");
  while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

// A thread joined may still be listed for a moment while the kernel ends
// it: the count is taken once it has gone (or after 10 s, for a thread
// left running, which the test then finds).
template <class Gone>
void awaitEnd(Gone&& gone) {
  for (int wait = 0; wait < 10000 && !gone(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The threads of the process before a pool starts, counted after a thread
// has been made and has ended, so that a sanitizer's own helper thread,
// which starts with the first thread, is among them.
std::size_t threadsBefore() {
  pid_t thread = 0;
  std::thread([&] { thread = gettid(); }).join();
  const std::string listed = "/proc/self/task/" + std::to_string(thread);
  awaitEnd([&] { return access(listed.c_str(), F_OK) != 0; });
  return threadCount();
}

// The threads once those of a pool that has ended are gone.
std::size_t threadsAfter(std::size_t before) {
  awaitEnd([&] { return threadCount() <= before; });
  return threadCount();
}

// Where a run's two streams go: both into one transcript, so that their
// interleaving shows, or each into its own.
enum class Streams : std::uint8_t { together, apart };

struct PoolRun {
  int status = -1;
  std::string transcript;  // together: all of it; apart: standard output
  std::string err;         // apart: standard error
  std::string thrown;      // what() of an exception that came out, if any
  std::size_t mostHeld = 0;
};

// Runs the jobs through a pool of `workers`.
PoolRun runJobs(std::size_t workers, const std::vector<Job>& jobs, JobLimits limits = {},
            Streams streams = Streams::together) {
  PoolRun run;
  std::ostringstream transcript, err;
  try {
    OrderedJobs pool(workers, transcript, streams == Streams::together ? transcript : err, limits);
    for (const Job& job : jobs) pool.submit(job);
    run.status = pool.finish();
    run.mostHeld = pool.mostHeldBytes();
  } catch (const std::exception& e) {
    run.thrown = e.what();
  }
  run.transcript = transcript.str();
  run.err = err.str();
  return run;
}

// Three lines from job `n`: out, err, out.
JobOutcome threeLines(JobStreams& streams, int n) {
  streams.out << "job " << n << " out 1\n";
  streams.err << "job " << n << " err\n";
  streams.out << "job " << n << " out 2\n";
  return {};
}

TEST(OrderedJobs, JobsFinishingOutOfOrderAreHandedOnInOrder) {
  // Job 0 waits until job 3 has finished, job 1 until job 2 has: the
  // workers finish 2, 3, 1, 0 or so, and the output must not show it.
  for (std::size_t workers : {std::size_t{1}, std::size_t{4}}) {
    for (Streams streams : {Streams::together, Streams::apart}) {
      SCOPED_TRACE(std::to_string(workers) + " workers");
      const bool parallel = workers > 1;
      std::promise<void> twoOver, threeOver;
      std::shared_future<void> twoDone = twoOver.get_future().share(), threeDone = threeOver.get_future().share();
      const std::vector<Job> jobs = {
          [&](JobStreams& streams) {
            if (parallel) threeDone.wait();
            return threeLines(streams, 0);
          },
          [&](JobStreams& streams) {
            if (parallel) twoDone.wait();
            return threeLines(streams, 1);
          },
          [&](JobStreams& streams) {
            JobOutcome outcome = threeLines(streams, 2);
            twoOver.set_value();
            return outcome;
          },
          [&](JobStreams& streams) {
            JobOutcome outcome = threeLines(streams, 3);
            threeOver.set_value();
            return outcome;
          },
      };
      const PoolRun run = runJobs(workers, jobs, {}, streams);
      EXPECT_EQ(run.status, 0);
      if (streams == Streams::together) {
        EXPECT_EQ(run.transcript,
                  "job 0 out 1\njob 0 err\njob 0 out 2\n"
                  "job 1 out 1\njob 1 err\njob 1 out 2\n"
                  "job 2 out 1\njob 2 err\njob 2 out 2\n"
                  "job 3 out 1\njob 3 err\njob 3 out 2\n");
      } else {
        EXPECT_EQ(run.transcript,
                  "job 0 out 1\njob 0 out 2\njob 1 out 1\njob 1 out 2\n"
                  "job 2 out 1\njob 2 out 2\njob 3 out 1\njob 3 out 2\n");
        EXPECT_EQ(run.err, "job 0 err\njob 1 err\njob 2 err\njob 3 err\n");
      }
    }
  }
}

// Each job reads in parallel and names its file in its commit, as -x names
// NAME_1: the names follow the submission order whatever order the
// readings end in, every commit runs on the calling thread after the
// earlier ones, and the statuses combine as one after another: the highest.
TEST(OrderedJobs, CommitStepsRunInOrderOnTheCallingThread) {
  struct Case {
    const char* name;  // what the job would write
    int readingStatus;
    int commitStatus;
  };
  const Case cases[] = {{"A.TXT", 0, 0}, {"B.TXT", 1, 0}, {"A.TXT", 0, 0}, {"A.TXT", 0, 2}, {"B.TXT", 0, 1}};
  for (std::size_t workers : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const std::thread::id caller = std::this_thread::get_id();
    std::set<std::string> written;
    std::vector<std::thread::id> commitThreads;
    std::promise<void> lastOver;
    std::shared_future<void> lastDone = lastOver.get_future().share();
    std::vector<Job> jobs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      jobs.push_back([&, i, workers](JobStreams& streams) {
        const Case& c = cases[i];
        const bool last = i + 1 == std::size(cases);
        if (workers > 1 && !last && i % 2 == 0) lastDone.wait();  // the last job's reading ends before these
        streams.out << "read " << i << "\n";
        if (last) lastOver.set_value();
        return JobOutcome{c.readingStatus, [&, c](JobStreams& real) {
                            commitThreads.push_back(std::this_thread::get_id());
                            std::string name = c.name;
                            for (int n = 1; written.count(name) > 0; ++n)
                              name = std::string(c.name).insert(1, "_" + std::to_string(n));
                            written.insert(name);
                            real.out << "wrote " << name << "\n";
                            return c.commitStatus;
                          }};
      });
    }
    const PoolRun run = runJobs(workers, jobs);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.transcript,
              "read 0\nwrote A.TXT\n"
              "read 1\nwrote B.TXT\n"
              "read 2\nwrote A_1.TXT\n"
              "read 3\nwrote A_2.TXT\n"
              "read 4\nwrote B_1.TXT\n");
    EXPECT_EQ(commitThreads, std::vector<std::thread::id>(std::size(cases), caller));
  }
}

// Bytes that differ from job to job and from place to place, written in
// pieces of many sizes (one far past the limit), to out and err in turn.
std::string patterned(int job, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + (job * 7 + i * 13 + i / 251) % 58);
  return bytes;
}

JobOutcome writeInPieces(JobStreams& streams, int job, const std::string& bytes) {
  static constexpr std::size_t kPieces[] = {1, 700, 3000, 100000, 17, 4096};
  std::size_t at = 0;
  for (std::size_t turn = 0; at < bytes.size(); ++turn) {
    std::size_t size = std::min(kPieces[turn % std::size(kPieces)], bytes.size() - at);
    std::ostream& stream = turn % 3 == 2 ? streams.err : streams.out;
    if (size == 1) {
      stream << bytes[at];
    } else {
      stream.write(bytes.data() + at, static_cast<std::streamsize>(size));
    }
    at += size;
  }
  return {job % 2, {}};
}

TEST(OrderedJobs, LargeOutputStreamsThroughWhileLaterJobsHoldAtMostTheirLimit) {
  constexpr int kJobs = 6;
  constexpr std::size_t kBytes = 300 * 1024;
  const JobLimits limits{.window = 4, .outputBytes = 4096};
  std::vector<Job> jobs;
  std::string expected;
  for (int n = 0; n < kJobs; ++n) {
    std::string bytes = patterned(n, kBytes);
    expected += bytes;
    jobs.push_back([n, bytes](JobStreams& streams) { return writeInPieces(streams, n, bytes); });
  }
  const PoolRun one = runJobs(1, jobs, limits);
  const PoolRun parallel = runJobs(3, jobs, limits);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(parallel.status, 1);
  EXPECT_TRUE(one.transcript == expected);
  EXPECT_TRUE(parallel.transcript == expected) << "the output differs from what the jobs wrote in order";
  EXPECT_LE(parallel.mostHeld, limits.window * limits.outputBytes);
  EXPECT_GT(parallel.mostHeld, 0u);
}

// Job 2 throws, in its reading or in its commit, while job 3 waits for its
// turn with its output full and job 4 has not started: what comes out is
// what one worker gives (jobs 0 and 1, and job 2 up to the throw), the
// exception reaches the caller, and no thread is left.
TEST(OrderedJobs, ThrowingJobEndsThePoolAsOneWorkerWould) {
  for (const bool inCommit : {false, true}) {
    for (std::size_t workers : {std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(std::string(inCommit ? "commit" : "reading") + ", " + std::to_string(workers) + " workers");
      const std::size_t before = threadsBefore();
      std::vector<Job> jobs;
      for (int n = 0; n < 2; ++n) jobs.push_back([n](JobStreams& streams) { return threeLines(streams, n); });
      jobs.push_back([inCommit](JobStreams& streams) -> JobOutcome {
        streams.out << "job 2 started\n";
        if (!inCommit) throw std::runtime_error("reading failed");
        return {0, [](JobStreams& real) -> int {
                  real.out << "job 2 commit started\n";
                  throw std::runtime_error("commit failed");
                }};
      });
      jobs.push_back([](JobStreams& streams) { return writeInPieces(streams, 3, patterned(3, 1 << 20)); });
      jobs.push_back([](JobStreams& streams) { return threeLines(streams, 4); });
      const PoolRun run = runJobs(workers, jobs, JobLimits{.window = 0, .outputBytes = 4096});
      EXPECT_EQ(run.thrown, inCommit ? "commit failed" : "reading failed");
      EXPECT_EQ(run.transcript, "job 0 out 1\njob 0 err\njob 0 out 2\n"
                                "job 1 out 1\njob 1 err\njob 1 out 2\n"
                                "job 2 started\n" +
                                    std::string(inCommit ? "job 2 commit started\n" : ""));
      EXPECT_EQ(threadsAfter(before), before);
    }
  }
}

// The caller gives up on the pool (its walk threw): the pool goes without
// finish(), with a job waiting for its turn, output full: no thread
// outlives it, and what was handed on is a beginning of -j 1's output.
TEST(OrderedJobs, PoolLeftWithoutFinishJoinsEveryThread) {
  const std::size_t before = threadsBefore();
  std::ostringstream transcript;
  std::string whole;
  std::vector<Job> jobs;
  for (int n = 0; n < 4; ++n) {
    std::string bytes = patterned(n, 64 * 1024);
    whole += bytes;
    jobs.push_back([n, bytes](JobStreams& streams) { return writeInPieces(streams, n, bytes); });
  }
  try {
    OrderedJobs pool(3, transcript, transcript, JobLimits{.window = 0, .outputBytes = 1024});
    for (const Job& job : jobs) pool.submit(job);
    throw std::runtime_error("the walk failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(threadsAfter(before), before);
  const std::string out = transcript.str();
  EXPECT_TRUE(whole.compare(0, out.size(), out) == 0) << "not a beginning of the sequential output";
}

// In a child process, as -x would be: a commit has made and armed its
// temporary file and waits, while a worker reads a later job, when a
// terminating signal comes from outside. The run ends by that signal, and
// the file is gone. The worker also checks that such signals are blocked
// on it, so that they reach the thread that made the file.
TEST(OrderedJobs, TerminatingSignalEndsTheRunAndRemovesTheTemporaryFile) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    if (!signals::atDefaultAction(signal)) continue;  // ignored by whoever started the tests
    TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      InterruptCleanup cleanup;
      std::ostringstream out, err;
      OrderedJobs pool(2, out, err);
      std::promise<void> laterStarted;
      std::shared_future<void> laterRunning = laterStarted.get_future().share();
      pool.submit([&](JobStreams&) {
        laterRunning.wait();
        return JobOutcome{0, [&](JobStreams&) {
                            {
                              InterruptCleanup::Hold hold;
                              close(openat(folder, ".zobrix-temporary", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
                              InterruptCleanup::arm(folder, ".zobrix-temporary");
                            }
                            char byte = 1;
                            if (write(ready[1], &byte, 1) != 1) _exit(5);
                            for (int second = 0; second < 20; ++second) sleep(1);
                            _exit(3);  // the signal never came
                            return 0;
                          }};
      });
      pool.submit([&](JobStreams&) {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        if (!sigismember(&mask, signal) || sigismember(&mask, SIGSEGV)) _exit(4);
        laterStarted.set_value();
        for (int second = 0; second < 20; ++second) sleep(1);
        return JobOutcome{};
      });
      pool.finish();
      _exit(6);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child did not get as far as its temporary file";
    close(ready[0]);
    ASSERT_EQ(kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zobrix::testing
