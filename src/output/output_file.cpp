#include "output/output_file.h"

namespace zobrix {

namespace {
const char kDone[] = "DONE.\r\n";
}  // namespace

void OutputFile::fail(const char* message) {
  console_.putText(message);
  ending_.endMember();
}

void OutputFile::createOutputFile(const OutputName& name) {
  handle_ = name.tooLong ? std::nullopt : console_.dos().fileServices().create(name.drive(), name.text());
  if (!handle_) fail("Error making output file");
}

void OutputFile::writeOut(const std::uint8_t* data, std::size_t count) {
  switch (console_.dos().fileServices().write(*handle_, data, count)) {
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
    writeOut(reader.buffer().data() + reader.readPosition,
             static_cast<std::size_t>(reader.fillCount - reader.readPosition));
    if (reader.recordsLeft == 0) break;
    std::uint8_t status = reader.nextChunk();
    if (status == 1) break;  // the library file has ended
    if (status != 0) fail("Error reading library file");
  }
  console_.putText(kDone);
  ending_.endMember();
}

void OutputFile::closeOutputFile() {
  if (!handle_) return;
  Handle handle = *handle_;
  handle_.reset();
  console_.dos().fileServices().close(handle);
}

}  // namespace zobrix
