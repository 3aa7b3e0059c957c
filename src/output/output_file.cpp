/*
 * Bytes reach the output file either gathered in the buffer or straight from the reader's fill,
 * and both ways pass through writeOut. A failure prints its message and leaves through endMember,
 * so code after a call to fail is never reached.
 */
#include "output/output_file.h"

#include "library/library.h"

namespace zobrix {

namespace {
const char kDone[] = "DONE.\r\n";
}  // namespace

void OutputFile::fail(const char* message) {
  console_.putText(message);
  ending_.endMember();
}

void OutputFile::createOutputFile(const OutputName& name) {
  // A name that did not fit is never passed to create, and ends with the same message as a failed
  // creation.
  handle_ = name.tooLong ? std::nullopt : files_.create(name.drive(), name.text());
  if (!handle_) fail("Error making output file");
}

void OutputFile::writeOut(const std::uint8_t* data, std::size_t count) {
  switch (files_.write(*handle_, data, count)) {
    case WriteOutcome::kComplete:
      return;
    case WriteOutcome::kFailed:
      fail("Error writing to output");
    case WriteOutcome::kShort:
      fail("Error writing to output file, disk may be full");
  }
}

void OutputFile::flushOutput() {
  writeOut(buffer_.data(), count_);
  resetOutputBuffer();
  // Keeps count_ plus spaceCountdown_ at 13,824: after the reset they are 0 and 13,823, and
  // fileSink then stores its byte, making count_ 1.
  --spaceCountdown_;  // the place of the byte whose arrival called for the write-out
}

void OutputFile::finishOutput() {
  flushOutput();
  console_.putText(kDone);
  ending_.endMember();
}

void OutputFile::copyRecords(MemberReader& reader, const OutputName& name) {
  createOutputFile(name);
  for (;;) {
    std::size_t count = 0;
    const std::uint8_t* fill = reader.buffered(count);
    writeOut(fill, count);
    reader.skipBuffered(count);
    if (reader.recordsLeft() == 0) break;
    BlockStatus status = reader.nextChunk();
    if (status == BlockStatus::endOfFile) break;
    if (status == BlockStatus::failed) fail(kLibraryReadFailed);
  }
  console_.putText(kDone);
  ending_.endMember();
}

void OutputFile::closeOutputFile() {
  if (!handle_) return;
  Handle handle = *handle_;
  // Forgotten before the close, so a second call finds nothing open.
  handle_.reset();
  files_.close(handle);
}

}  // namespace zobrix
