// Bytes gathered whole before they are read back, for what only a whole
// copy serves: a member whose decoded bytes are an archive is gathered
// here and then opened as a ByteSource, which its reader reads at will. (A
// squeezed, crunched or CrLZH file inside an ARC member needs no copy: it
// is read as it is decoded, through a PiecePipe.) Up to kMemoryLimit bytes (or the limit it is made with) stay
// in memory; beyond that they go to a temporary file that has no name (and
// so cannot outlive the run), so that a member of any size costs a
// bounded amount of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/archive/byte_output.h"
#include "cli/archive/byte_source.h"
#include "platform/file_handle.h"
#include "codec/codec.h"

namespace zobrix::cli {

class SpillBuffer final : public PieceWriter {
 public:
  static constexpr std::size_t kMemoryLimit = 8u << 20;  // a whole CP/M file, as CP/M 2.2 allows
  static constexpr std::size_t kPieceSize = 64 * 1024;

  explicit SpillBuffer(std::size_t memoryLimit = kMemoryLimit) : memoryLimit_(memoryLimit) {}

  // A codec Sink, and a PieceWriter.
  void emitByte(std::uint8_t byte) { emitBytes(&byte, 1); }
  void emitBytes(const std::uint8_t* bytes, std::size_t count);
  void write(const std::uint8_t* bytes, std::size_t count) override { emitBytes(bytes, count); }

  // Whether every byte was kept (false: the temporary file could not be
  // made or written, and errno-like error() says why).
  bool whole() const { return error_ == 0; }
  int error() const { return error_; }
  std::uint64_t size() const { return size_; }
  // The bytes held in memory: the first ones.
  const std::vector<std::uint8_t>& memory() const { return memory_; }

  // What was gathered, as a source named `path`; the buffer is empty after.
  // Only for a buffer that kept every byte.
  ByteSource intoSource(std::string path);

  // A codec BufferedSource over what was gathered, from its first byte.
  class Reader : public codec::PieceSource<Reader> {
   public:
    explicit Reader(const SpillBuffer& buffer);

   private:
    friend class codec::PieceSource<Reader>;
    bool refill();

    const SpillBuffer& buffer_;
    std::uint64_t fileRead_ = 0;  // bytes of the temporary file read so far
    bool memoryDone_ = false;     // the bytes in memory have been handed out
    std::vector<std::uint8_t> piece_;      // the piece of the file read last
  };

 private:
  bool spill(const std::uint8_t* bytes, std::size_t count);

  std::size_t memoryLimit_;  // the bytes kept in memory before the rest goes to the file
  std::vector<std::uint8_t> memory_;
  FileHandle file_;             // the bytes past the memory limit
  std::uint64_t size_ = 0;      // every byte emitted
  std::uint64_t fileSize_ = 0;  // of those, the ones in the file
  int error_ = 0;               // errno of the first failure to keep a byte; 0 while all are kept
};

}  // namespace zobrix::cli
