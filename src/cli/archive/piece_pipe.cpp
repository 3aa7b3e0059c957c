#include "cli/archive/piece_pipe.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/signals.h"

namespace zobrix::cli {

namespace {

// How a producer that is no longer wanted leaves its decoder: thrown by
// the Writer, caught only where the producer thread starts.
struct Stopped {};

}  // namespace

void PiecePipe::Writer::emitBytes(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (fill_ == kPieceSize) publish();
    const std::size_t taking = std::min(count, kPieceSize - fill_);
    std::memcpy(piece_ + fill_, bytes, taking);
    fill_ += taking;
    bytes += taking;
    count -= taking;
  }
}

void PiecePipe::Writer::publish() {
  if (piece_ != nullptr) pipe_.handOver(fill_);
  piece_ = pipe_.emptyPiece(piece_);
  fill_ = 0;
}

bool PiecePipe::Reader::refill() {
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  if (!pipe_.nextPiece(bytes, count)) {
    dropHeld();
    return false;
  }
  hold(bytes, count);
  return true;
}

PiecePipe::PiecePipe() = default;

PiecePipe::~PiecePipe() {
  {
    std::lock_guard lock(mutex_);
    wanted_ = Wanted::stop;
  }
  changed_.notify_all();
  join();
}

void PiecePipe::start(std::function<void(Writer&)> produce) {
  thread_ = signals::workerThread([this, produce = std::move(produce)] {
    try {
      try {
        produce(writer_);
      } catch (const Stopped&) {
        throw;
      } catch (...) {
        thrown_ = std::current_exception();  // read after the join
      }
      if (writer_.piece_ != nullptr && writer_.fill_ > 0) handOver(writer_.fill_);
    } catch (const Stopped&) {
      // The pipe is going: nothing more is wanted.
    }
    producerEnded();
  });
}

void PiecePipe::finish() {
  {
    std::lock_guard lock(mutex_);
    if (wanted_ == Wanted::all) wanted_ = Wanted::none;
    full_ = 0;
    reading_ = false;
  }
  changed_.notify_all();
  join();
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

// The producer's next piece: the one after the full ones, once the reader
// has freed it. When nothing more is wanted, the piece it has is filled
// again.
std::uint8_t* PiecePipe::emptyPiece(std::uint8_t* current) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return wanted_ != Wanted::all || full_ < kPieces; });
  if (wanted_ == Wanted::stop) throw Stopped{};
  if (wanted_ == Wanted::none && current != nullptr) return current;
  std::unique_ptr<std::uint8_t[]>& piece = pieces_[(first_ + full_) % kPieces];
  if (!piece) piece = std::make_unique<std::uint8_t[]>(kPieceSize);
  return piece.get();
}

void PiecePipe::handOver(std::size_t count) {
  {
    std::lock_guard lock(mutex_);
    if (wanted_ == Wanted::stop) throw Stopped{};
    if (wanted_ == Wanted::none) return;
    sizes_[(first_ + full_) % kPieces] = count;
    ++full_;
  }
  changed_.notify_all();
}

void PiecePipe::producerEnded() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

// The reader's next piece; the one it held is free again.
bool PiecePipe::nextPiece(const std::uint8_t*& bytes, std::size_t& count) {
  std::unique_lock lock(mutex_);
  if (reading_) {
    reading_ = false;
    first_ = (first_ + 1) % kPieces;
    --full_;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return full_ > 0 || ended_; });
  if (full_ == 0) return false;
  reading_ = true;
  bytes = pieces_[first_].get();
  count = sizes_[first_];
  return true;
}

void PiecePipe::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace zobrix::cli
