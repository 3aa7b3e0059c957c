// Extraction to a file: the record-wise copy of a member as stored, and the
// FileSink that gathers decoded bytes in the OutputBuffer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "console/console.h"
#include "library/member_ending.h"
#include "library/member_reader.h"
#include "output/output_name.h"

namespace zobrix {

class OutputFile {
 public:
  OutputFile(Console& console, FileServices& files, MemberEnding& ending)
      : console_(console), files_(files), ending_(ending) {}

  // Creates or empties the file the OutputName names, or ends the operation.
  void createOutputFile(const OutputName& name);
  void resetOutputBuffer() {
    spaceCountdown_ = kBufferSize;
    count_ = 0;
  }
  // The countdown is taken before the byte is stored, so a write-out comes
  // when 13,823 bytes are gathered, one place short of the buffer. That is
  // the size of write the program has always made; the file's bytes do not
  // depend on it, and keeping it keeps every write as it was.
  void fileSink(std::uint8_t byte) {
    if (--spaceCountdown_ == 0) flushOutput();
    buffer_[count_++] = byte;
  }
  // fileSink for each of the bytes in turn, the same write-outs at the
  // same bytes, but the bytes that fit before the next write-out copied at
  // once.
  void fileBytes(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      const std::size_t fitting = spaceCountdown_ - 1u;
      if (fitting == 0) {
        fileSink(*bytes++);
        --count;
        continue;
      }
      const std::size_t taking = std::min(count, fitting);
      std::memcpy(buffer_.data() + count_, bytes, taking);
      count_ = static_cast<std::uint16_t>(count_ + taking);
      spaceCountdown_ = static_cast<std::uint16_t>(spaceCountdown_ - taking);
      bytes += taking;
      count -= taking;
    }
  }
  // Writes out the gathered bytes, or ends the operation when the write fails.
  void flushOutput();
  [[noreturn]] void finishOutput();
  // Copies the member's records as stored, from the fill the reader holds.
  [[noreturn]] void copyRecords(MemberReader& reader, const OutputName& name);
  // Closes the file if one is open; what had been written stays.
  void closeOutputFile();

 private:
  void writeOut(const std::uint8_t* data, std::size_t count);
  [[noreturn]] void fail(const char* message);

  Console& console_;
  FileServices& files_;
  MemberEnding& ending_;
  std::optional<Handle> handle_;
  std::array<std::uint8_t, kBufferSize> buffer_{};  // the OutputBuffer
  std::uint16_t spaceCountdown_ = kBufferSize;      // places left before a write-out
  std::uint16_t count_ = 0;                         // bytes gathered, not yet written
};

}  // namespace zobrix
