// Extraction to a file: the record-wise copy of a member as stored, and the
// FileSink that gathers decoded bytes in the OutputBuffer.
#pragma once

#include <array>
#include <cstdint>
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
