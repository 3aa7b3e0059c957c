// Where a member's bytes go: the decoders hand them to an OutputSink one
// at a time, and it passes them on a large piece at a time to a
// PieceWriter (a file, a stream, nowhere), through the text filter of -a
// when asked.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/sha256.h"

namespace zobrix::cli {

class PieceWriter {
 public:
  virtual ~PieceWriter() = default;
  virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
  // Whatever the writer still holds goes out.
  virtual void finish() {}
};

// A codec Sink.
class OutputSink {
 public:
  static constexpr std::size_t kPieceSize = 64 * 1024;

  explicit OutputSink(PieceWriter& writer) : writer_(writer), piece_(new std::uint8_t[kPieceSize]) {}

  void emitByte(std::uint8_t byte) {
    piece_[fill_++] = byte;
    if (fill_ == kPieceSize) flush();
  }
  void emitBytes(const std::uint8_t* bytes, std::size_t count);
  // Hands on what is held, and has the writer finish.
  void finish();
  // Every byte emitted so far.
  std::uint64_t total() const { return handedOn_ + fill_; }

 private:
  void flush();

  PieceWriter& writer_;
  std::unique_ptr<std::uint8_t[]> piece_;
  std::size_t fill_ = 0;
  std::uint64_t handedOn_ = 0;  // bytes already given to the writer
};

// -a: output ends at the first 0x1A (the CP/M end of text; what follows is
// dropped, though the decoder goes on), bit 7 is cleared (WordStar and CP/M
// attribute habits leave it set on text), and CR LF becomes LF.
class TextFilter final : public PieceWriter {
 public:
  explicit TextFilter(PieceWriter& out) : out_(out) {}
  void write(const std::uint8_t* bytes, std::size_t count) override;
  void finish() override;

 private:
  PieceWriter& out_;
  bool ended_ = false;       // 0x1A seen
  bool carriageHeld_ = false;  // a CR waits to see whether LF follows
};

// Whether a member's bytes are text: before the first 0x1A, nothing but
// printable ASCII, TAB, CR, LF and FF, each perhaps with bit 7 set. A
// library records no such flag (a zip archive does), so -a judges by this.
class TextJudge final : public PieceWriter {
 public:
  void write(const std::uint8_t* bytes, std::size_t count) override;
  bool isText() const { return text_; }

 private:
  bool ended_ = false;  // 0x1A seen: what follows does not count
  bool text_ = true;
};

// Bytes to a file descriptor; the first failure is kept and ends writing.
class FileWriter final : public PieceWriter {
 public:
  explicit FileWriter(int fd) : fd_(fd) {}
  void write(const std::uint8_t* bytes, std::size_t count) override;
  int error() const { return error_; }
  std::uint64_t written() const { return written_; }

 private:
  int fd_;
  int error_ = 0;
  std::uint64_t written_ = 0;
};

class StreamWriter final : public PieceWriter {
 public:
  explicit StreamWriter(std::ostream& out) : out_(out) {}
  void write(const std::uint8_t* bytes, std::size_t count) override;
  void finish() override;
  bool failed() const { return failed_; }

 private:
  std::ostream& out_;
  bool failed_ = false;
};

class DiscardWriter final : public PieceWriter {
 public:
  void write(const std::uint8_t*, std::size_t) override {}
};

// The same bytes to two writers.
class TeeWriter final : public PieceWriter {
 public:
  TeeWriter(PieceWriter& first, PieceWriter& second) : first_(first), second_(second) {}
  void write(const std::uint8_t* bytes, std::size_t count) override {
    first_.write(bytes, count);
    second_.write(bytes, count);
  }
  void finish() override {
    first_.finish();
    second_.finish();
  }

 private:
  PieceWriter& first_;
  PieceWriter& second_;
};

// The SHA-256 of the bytes, as sha256sum gives it.
class DigestWriter final : public PieceWriter {
 public:
  void write(const std::uint8_t* bytes, std::size_t count) override { digest_.update({bytes, count}); }
  // 64 lower-case hex digits; the writer starts afresh.
  std::string hex() { return Sha256::hex(digest_.final()); }

 private:
  Sha256 digest_;
};

}  // namespace zobrix::cli
