#include "cli/collection/ordered_jobs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "platform/signals.h"

namespace zobrix::cli {

namespace {

enum class Channel : std::uint8_t { out, err };

// Output held for its turn: consecutive writes to one stream share a piece
// up to this size, so that a job of many short lines makes few pieces; and
// the oldest job's output is taken once it holds this much (or its limit,
// if less), so that a job of many short lines does not wake the calling
// thread for each.
constexpr std::size_t kPieceBytes = 64 * 1024;

struct Piece {
  Channel channel;
  std::string bytes;
};

// The output all jobs hold together: now, and the most at any time.
class HeldCount {
 public:
  void add(std::size_t count) {
    std::size_t now = now_.fetch_add(count) + count;
    std::size_t most = most_.load();
    while (now > most && !most_.compare_exchange_weak(most, now)) {
    }
  }
  void drop(std::size_t count) { now_.fetch_sub(count); }
  std::size_t most() const { return most_.load(); }

 private:
  std::atomic<std::size_t> now_{0};
  std::atomic<std::size_t> most_{0};
};

struct Slot;

// One of a job's two streams. It has no buffer of its own: every write
// goes straight into the job's one sequence of pieces, so that out and err
// keep the order in which they were written.
class HeldStream final : public std::streambuf {
 public:
  HeldStream(Slot& slot, Channel channel) : slot_(slot), channel_(channel) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;

 private:
  Slot& slot_;
  Channel channel_;
};

// One submitted job, from submit() until it is handed on. Its worker
// writes the pieces; the calling thread takes them in the job's turn.
struct Slot {
  Slot(Job job, std::size_t limit, HeldCount& count)
      : job(std::move(job)), limit(limit), takeAt(std::min(limit, kPieceBytes)), count(count) {}

  // Adds to the held output; waits while the job holds its limit (until
  // the calling thread takes what is held, in the job's turn).
  void append(Channel channel, const char* bytes, std::size_t size) {
    std::unique_lock lock(mutex);
    while (size > 0) {
      if (dropping) return;
      if (held >= limit) {
        changed.wait(lock);
        continue;
      }
      std::size_t take = std::min(size, limit - held);
      if (pieces.empty() || pieces.back().channel != channel || pieces.back().bytes.size() >= kPieceBytes)
        pieces.push_back({channel, {}});
      pieces.back().bytes.append(bytes, take);
      bool enough = held < takeAt && held + take >= takeAt;
      held += take;
      count.add(take);
      bytes += take;
      size -= take;
      if (enough) changed.notify_all();
    }
  }

  Job job;  // until a worker takes it
  const std::size_t limit;   // the most it holds: then its writes wait
  const std::size_t takeAt;  // what the calling thread waits for it to hold before taking it
  HeldCount& count;

  std::mutex mutex;
  std::condition_variable changed;  // pieces added or taken, the reading over, or the pool ending
  std::deque<Piece> pieces;         // written, not yet handed on
  std::size_t held = 0;             // the bytes in `pieces`
  bool over = false;                // the reading has returned or thrown
  bool dropping = false;            // the pool ends early: output is thrown away and nothing waits
  JobOutcome outcome;               // once over
  std::exception_ptr thrown;        // once over, when the reading threw

  HeldStream outBuffer{*this, Channel::out};
  HeldStream errBuffer{*this, Channel::err};
  std::ostream out{&outBuffer};
  std::ostream err{&errBuffer};
};

HeldStream::int_type HeldStream::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char byte = traits_type::to_char_type(c);
  slot_.append(channel_, &byte, 1);
  return c;
}

std::streamsize HeldStream::xsputn(const char* bytes, std::streamsize count) {
  slot_.append(channel_, bytes, static_cast<std::size_t>(count));
  return count;
}

}  // namespace

struct OrderedJobs::State {
  State(std::size_t workers, std::ostream& out, std::ostream& err, JobLimits limits)
      : workers(std::max<std::size_t>(workers, 1)),
        window(std::max(limits.window != 0 ? limits.window : 2 * this->workers, this->workers)),
        outputBytes(std::max<std::size_t>(limits.outputBytes, 1)),
        out(out),
        err(err) {}

  enum class Wait : std::uint8_t { no, yes };

  // -j 1: the job and its commit, now, with the real streams.
  void runHere(Job& job) {
    JobStreams real{out, err};
    JobOutcome outcome = job(real);
    status = std::max(status, outcome.status);
    if (outcome.commit) status = std::max(status, outcome.commit(real));
  }

  void startWorker() {
    threads.push_back(signals::workerThread([this] { serve(); }));
  }

  // A worker: the waiting jobs, oldest first, until the pool ends.
  void serve() {
    for (;;) {
      std::shared_ptr<Slot> slot;
      {
        std::unique_lock lock(mutex);
        work.wait(lock, [&] { return ending || !waiting.empty(); });
        if (waiting.empty()) return;
        slot = std::move(waiting.front());
        waiting.pop_front();
      }
      JobOutcome outcome;
      std::exception_ptr thrown;
      {
        Job job = std::move(slot->job);  // what the job holds goes as soon as it has run
        JobStreams streams{slot->out, slot->err};
        try {
          outcome = job(streams);
        } catch (...) {
          thrown = std::current_exception();
        }
      }
      std::lock_guard lock(slot->mutex);
      slot->outcome = std::move(outcome);
      slot->thrown = thrown;
      slot->over = true;
      slot->changed.notify_all();
    }
  }

  // Writes what the oldest job holds to the real streams, waiting for some
  // (or its end) if asked; once its reading is over and all of it written,
  // hands it on: its status, and its commit. Whether anything was done.
  bool handOnOldest(Wait wait) {
    Slot& oldest = *slots.front();
    std::deque<Piece> pieces;
    bool over = false;
    {
      std::unique_lock lock(oldest.mutex);
      if (wait == Wait::yes) oldest.changed.wait(lock, [&] { return oldest.held >= oldest.takeAt || oldest.over; });
      pieces.swap(oldest.pieces);
      count.drop(oldest.held);
      oldest.held = 0;
      over = oldest.over;  // nothing is added once it is over: all of it is in `pieces`
      oldest.changed.notify_all();
    }
    write(pieces);
    if (!over) return !pieces.empty();
    std::shared_ptr<Slot> done = std::move(slots.front());
    slots.pop_front();
    if (done->thrown) {
      endEarly();
      std::rethrow_exception(done->thrown);
    }
    status = std::max(status, done->outcome.status);
    if (done->outcome.commit) {
      JobStreams real{out, err};
      try {
        status = std::max(status, done->outcome.commit(real));
      } catch (...) {
        endEarly();
        throw;
      }
    }
    return true;
  }

  void write(const std::deque<Piece>& pieces) {
    for (const Piece& piece : pieces) {
      std::ostream& stream = piece.channel == Channel::out ? out : err;
      errno = 0;
      stream.write(piece.bytes.data(), static_cast<std::streamsize>(piece.bytes.size()));
      if (piece.channel == Channel::out && !out && outputError == 0) outputError = errno;
    }
  }

  // No waiting job starts; the running ones finish, their output dropped;
  // every worker is joined.
  void endEarly() {
    {
      std::lock_guard lock(mutex);
      waiting.clear();
      ending = true;
    }
    work.notify_all();
    for (const std::shared_ptr<Slot>& slot : slots) {
      std::lock_guard lock(slot->mutex);
      slot->dropping = true;
      count.drop(slot->held);
      slot->pieces.clear();
      slot->held = 0;
      slot->changed.notify_all();
    }
    slots.clear();
    joinWorkers();
  }

  void joinWorkers() {
    {
      std::lock_guard lock(mutex);
      ending = true;
    }
    work.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    finished = true;
  }

  const std::size_t workers;
  const std::size_t window;
  const std::size_t outputBytes;
  std::ostream& out;
  std::ostream& err;
  HeldCount count;

  // The calling thread's own.
  int status = 0;
  int outputError = 0;
  bool finished = false;
  std::deque<std::shared_ptr<Slot>> slots;  // every job not yet handed on, oldest first
  std::vector<std::thread> threads;

  // Shared with the workers, under `mutex`.
  std::mutex mutex;
  std::condition_variable work;                // a job waiting, or the end
  std::deque<std::shared_ptr<Slot>> waiting;  // submitted, not yet started
  bool ending = false;
};

OrderedJobs::OrderedJobs(std::size_t workers, std::ostream& out, std::ostream& err, JobLimits limits)
    : state_(std::make_unique<State>(workers, out, err, limits)) {}

OrderedJobs::~OrderedJobs() {
  if (!state_->finished) state_->endEarly();
}

void OrderedJobs::submit(Job job) {
  State& state = *state_;
  if (state.workers == 1) {
    state.runHere(job);
    return;
  }
  while (state.slots.size() >= state.window) state.handOnOldest(State::Wait::yes);
  auto slot = std::make_shared<Slot>(std::move(job), state.outputBytes, state.count);
  state.slots.push_back(slot);
  {
    std::lock_guard lock(state.mutex);
    state.waiting.push_back(std::move(slot));
  }
  state.work.notify_one();
  if (state.threads.size() < state.workers) state.startWorker();
  while (!state.slots.empty() && state.handOnOldest(State::Wait::no)) {
  }
}

int OrderedJobs::finish() {
  State& state = *state_;
  while (!state.slots.empty()) state.handOnOldest(State::Wait::yes);
  state.joinWorkers();
  return state.status;
}

int OrderedJobs::outputError() const { return state_->outputError; }

std::size_t OrderedJobs::mostHeldBytes() const { return state_->count.most(); }

}  // namespace zobrix::cli
