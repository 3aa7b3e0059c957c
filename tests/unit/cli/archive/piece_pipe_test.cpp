// The pipe between an ARC member's two decoders: every byte the producer
// writes comes back in order, however it was written and read; the
// producer is held once every piece is full; a reader that stops early
// lets it run on to its end (finish) or stops it (the pipe going), and
// either way the thread is joined; what it throws comes back; and it runs
// with the terminating signals blocked, the faults aside.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <stdexcept>
#include <thread>

#include "cli/archive/piece_pipe.h"
#include "support/bytes.h"

namespace zobrix::testing {
namespace {

using cli::PiecePipe;

constexpr std::size_t kPiece = PiecePipe::kPieceSize;

// Writes `data` in runs of 1, 7, kPiece + 3 and 300 bytes in turn, single
// bytes through emitByte.
void writeInRuns(PiecePipe::Writer& writer, const Bytes& data) {
  static constexpr std::size_t kRuns[] = {1, 7, kPiece + 3, 300};
  std::size_t at = 0;
  for (std::size_t turn = 0; at < data.size(); ++turn) {
    const std::size_t count = std::min(kRuns[turn % 4], data.size() - at);
    if (count == 1) {
      writer.emitByte(data[at]);
    } else {
      writer.emitBytes(data.data() + at, count);
    }
    at += count;
  }
}

Bytes readByBytes(PiecePipe::Reader& reader) {
  Bytes got;
  std::uint8_t byte = 0;
  while (reader.nextByte(byte)) got.push_back(byte);
  return got;
}

Bytes readByWhatIsHeld(PiecePipe::Reader& reader) {
  Bytes got;
  std::uint8_t byte = 0;
  while (reader.nextByte(byte)) {
    got.push_back(byte);
    std::size_t count = 0;
    const std::uint8_t* held = reader.buffered(count);
    got.insert(got.end(), held, held + count);
    reader.skipBuffered(count);
  }
  return got;
}

TEST(PiecePipe, EveryByteComesBackInOrder) {
  const std::size_t sizes[] = {0, 1, kPiece - 1, kPiece, kPiece + 1, 10 * kPiece + 17};
  for (std::size_t size : sizes) {
    for (bool byBytes : {true, false}) {
      SCOPED_TRACE(std::to_string(size) + (byBytes ? " by bytes" : " by what is held"));
      const Bytes data = randomBytes(size, static_cast<unsigned>(size));
      PiecePipe pipe;
      pipe.start([&](PiecePipe::Writer& writer) { writeInRuns(writer, data); });
      const Bytes got = byBytes ? readByBytes(pipe.reader()) : readByWhatIsHeld(pipe.reader());
      pipe.finish();
      EXPECT_TRUE(sameBytes(data, got));
    }
  }
}

// Nothing is read for a while: the producer has filled every piece and
// waits, whatever it has still to write.
TEST(PiecePipe, TheProducerWaitsOnceEveryPieceIsFull) {
  std::atomic<std::size_t> written{0};
  const Bytes piece(kPiece, 0x55);
  PiecePipe pipe;
  pipe.start([&](PiecePipe::Writer& writer) {
    for (int n = 0; n < 64; ++n) {
      writer.emitBytes(piece.data(), piece.size());
      written += piece.size();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(written.load(), (PiecePipe::kPieces + 1) * kPiece);
  EXPECT_EQ(readByWhatIsHeld(pipe.reader()).size(), 64 * kPiece);
  pipe.finish();
}

// finish(): the bytes not read are not wanted, but the producer still runs
// to its end (an ARC member's CRC is of all its bytes).
TEST(PiecePipe, FinishLetsTheProducerRunToItsEnd) {
  std::size_t written = 0;
  const Bytes piece(kPiece, 0xAA);
  PiecePipe pipe;
  pipe.start([&](PiecePipe::Writer& writer) {
    for (int n = 0; n < 100; ++n) {
      writer.emitBytes(piece.data(), piece.size());
      written += piece.size();
    }
  });
  std::uint8_t byte = 0;
  ASSERT_TRUE(pipe.reader().nextByte(byte));
  EXPECT_EQ(byte, 0xAA);
  pipe.finish();
  EXPECT_EQ(written, 100 * kPiece);
}

// A pipe that goes before finish() (its reader left by an exception) stops
// a producer that would never end by itself, and joins it.
TEST(PiecePipe, APipeThatGoesStopsItsProducer) {
  std::atomic<bool> stopped{false};
  {
    PiecePipe pipe;
    pipe.start([&](PiecePipe::Writer& writer) {
      struct Flag {
        std::atomic<bool>& flag;
        ~Flag() { flag = true; }
      } leaving{stopped};
      for (;;) writer.emitByte(1);
    });
    std::uint8_t byte = 0;
    for (int n = 0; n < 10; ++n) ASSERT_TRUE(pipe.reader().nextByte(byte));
  }
  EXPECT_TRUE(stopped.load());
}

TEST(PiecePipe, WhatTheProducerThrowsComesBackFromFinish) {
  PiecePipe pipe;
  pipe.start([](PiecePipe::Writer& writer) {
    writer.emitByte(7);
    throw std::runtime_error("no memory left");
  });
  EXPECT_EQ(readByBytes(pipe.reader()), Bytes{7});
  EXPECT_THROW(pipe.finish(), std::runtime_error);
}

// So that Ctrl-C and the rest reach the thread where -x removes its
// temporary file; a fault the producer brings on itself stays its own.
TEST(PiecePipe, TheProducerBlocksTheTerminatingSignalsButTheFaults) {
  sigset_t mask;
  sigemptyset(&mask);
  PiecePipe pipe;
  pipe.start([&](PiecePipe::Writer&) { pthread_sigmask(SIG_BLOCK, nullptr, &mask); });
  pipe.finish();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGRTMIN}) EXPECT_EQ(sigismember(&mask, signal), 1) << signal;
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) EXPECT_EQ(sigismember(&mask, signal), 0) << signal;
  sigset_t own;
  pthread_sigmask(SIG_BLOCK, nullptr, &own);
  EXPECT_EQ(sigismember(&own, SIGINT), 0);  // the calling thread's mask is as it was
}

}  // namespace
}  // namespace zobrix::testing
