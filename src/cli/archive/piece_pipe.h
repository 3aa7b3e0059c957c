// Bytes that one decoder writes and another reads as they come: an ARC
// member whose decoded bytes are a squeezed, crunched or CrLZH file has the
// archive's packing undone on a thread of its own (the producer), into a
// few pieces that the second decoder, on the calling thread, reads from.
// The producer waits while every piece is full, so the member costs
// kPieces * kPieceSize bytes of memory and no disk, whatever its size.
//
// The producer never outlives the pipe: finish() lets it run to its end
// (an ARC member's CRC is of every decoded byte, read or not) handing
// nothing more over, and joins it; a pipe destroyed before that stops it
// at its next piece and joins it. It runs with the terminating signals
// blocked (signals::workerThread), so that they reach the calling thread,
// where -x removes its temporary file.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "codec/codec.h"

namespace zobrix::cli {

class PiecePipe {
 public:
  static constexpr std::size_t kPieceSize = 64 * 1024;
  static constexpr std::size_t kPieces = 4;  // one read, the others filled meanwhile

  // The producer's end: a codec Sink. What it holds goes over when a piece
  // is full and when the producer returns.
  class Writer {
   public:
    void emitByte(std::uint8_t byte) {
      if (fill_ == kPieceSize) publish();
      piece_[fill_++] = byte;
    }
    void emitBytes(const std::uint8_t* bytes, std::size_t count);

   private:
    friend class PiecePipe;
    explicit Writer(PiecePipe& pipe) : pipe_(pipe) {}
    void publish();

    PiecePipe& pipe_;
    std::uint8_t* piece_ = nullptr;  // the piece being filled, none before the first byte
    std::size_t fill_ = kPieceSize;  // its bytes so far (full: a new piece is needed)
  };

  // The calling thread's end: a codec BufferedSource over every byte the
  // producer wrote, in order, ending when it has returned.
  class Reader : public codec::PieceSource<Reader> {
   private:
    friend class PiecePipe;
    friend class codec::PieceSource<Reader>;
    explicit Reader(PiecePipe& pipe) : pipe_(pipe) {}
    bool refill();

    PiecePipe& pipe_;
  };

  PiecePipe();
  ~PiecePipe();
  PiecePipe(const PiecePipe&) = delete;
  PiecePipe& operator=(const PiecePipe&) = delete;

  // Runs `produce` on the producer thread. Once only.
  void start(std::function<void(Writer&)> produce);
  Reader& reader() { return reader_; }
  // The bytes not read are not wanted: the producer runs on to its end
  // without handing them over; then it is joined, and what it threw is
  // thrown here.
  void finish();

 private:
  enum class Wanted : std::uint8_t { all, none, stop };

  std::uint8_t* emptyPiece(std::uint8_t* current);
  void handOver(std::size_t count);
  void producerEnded();
  bool nextPiece(const std::uint8_t*& bytes, std::size_t& count);
  void join();

  std::mutex mutex_;
  std::condition_variable changed_;  // a piece filled or read, the producer ended, or the wish changed
  std::array<std::unique_ptr<std::uint8_t[]>, kPieces> pieces_;
  std::array<std::size_t, kPieces> sizes_{};  // the bytes each full piece holds
  std::size_t first_ = 0;   // the oldest full piece (the one being read, while one is)
  std::size_t full_ = 0;    // full pieces from first_ on, the one being read among them
  bool reading_ = false;    // the reader holds pieces_[first_]
  bool ended_ = false;      // the producer has returned, and its last piece is handed over
  Wanted wanted_ = Wanted::all;
  std::exception_ptr thrown_;  // what the producer threw, for finish()
  Writer writer_{*this};
  Reader reader_{*this};
  std::thread thread_;
};

}  // namespace zobrix::cli
