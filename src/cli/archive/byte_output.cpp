/*
 * Gathers decoded bytes into large pieces and passes them to a writer, which converts, judges or
 * stores them. Filter, judge and writers carry their state from one write to the next, so a piece
 * may break anywhere in the data. finish() must come last, as it releases whatever is still held.
 */
#include "cli/archive/byte_output.h"


#include <algorithm>
#include <cstring>
#include <ostream>

#include "platform/ascii.h"
#include "platform/io.h"

namespace zobrix::cli {

namespace {

constexpr std::uint8_t kEndOfText = ascii::kCtrlZ;
constexpr std::uint8_t kCarriageReturn = ascii::kCarriageReturn;
constexpr std::uint8_t kLineFeed = ascii::kLineFeed;

}  // namespace

void OutputSink::emitBytes(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    // With 65000 bytes held and 1000 arriving, 536 fill the piece, it is flushed, and 464 start
    // the next.
    std::size_t taking = std::min(count, kPieceSize - fill_);
    std::memcpy(piece_.get() + fill_, bytes, taking);
    fill_ += taking;
    bytes += taking;
    count -= taking;
    if (fill_ == kPieceSize) flush();
  }
}

void OutputSink::flush() {
  if (fill_ > 0) writer_.write(piece_.get(), fill_);
  handedOn_ += fill_;
  fill_ = 0;
}

void OutputSink::finish() {
  flush();
  writer_.finish();
}

void TextFilter::write(const std::uint8_t* bytes, std::size_t count) {
  if (ended_) return;
  std::uint8_t converted[OutputSink::kPieceSize + 1];
  std::size_t fill = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Tested before bit 7 is cleared, so 0x9A does not end the text.
    if (bytes[i] == kEndOfText) {
      ended_ = true;
      break;
    }
    std::uint8_t byte = ascii::sevenBit(bytes[i]);
    if (carriageHeld_) {
      carriageHeld_ = false;
      // The held CR is dropped only before LF: CR CR LF gives CR LF.
      if (byte != kLineFeed) converted[fill++] = kCarriageReturn;
    }
    if (byte == kCarriageReturn) {
      carriageHeld_ = true;
      continue;
    }
    converted[fill++] = byte;
    if (fill >= OutputSink::kPieceSize) {
      out_.write(converted, fill);
      fill = 0;
    }
  }
  if (fill > 0) out_.write(converted, fill);
}

void TextFilter::finish() {
  // A CR that came last, or just before 0x1A, is still owed.
  if (carriageHeld_) out_.write(&kCarriageReturn, 1);
  carriageHeld_ = false;
  out_.finish();
}

void TextJudge::write(const std::uint8_t* bytes, std::size_t count) {
  // One failing byte settles the verdict; empty input stays text.
  for (std::size_t i = 0; i < count && !ended_ && text_; ++i) {
    if (bytes[i] == kEndOfText) {
      ended_ = true;
      break;
    }
    std::uint8_t c = ascii::sevenBit(bytes[i]);
    bool printable = c >= ascii::kSpace && c < ascii::kSevenBits;
    text_ = printable || c == ascii::kTab || c == kLineFeed || c == kCarriageReturn || c == ascii::kFormFeed;
  }
}

void FileWriter::write(const std::uint8_t* bytes, std::size_t count) {
  if (error_ != 0) return;
  const io::Transfer put = io::writeAll(fd_, bytes, count);
  // Bytes written before a failure count too.
  written_ += put.bytes;
  error_ = put.error;
}

void StreamWriter::write(const std::uint8_t* bytes, std::size_t count) {
  if (failed_) return;
  out_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  failed_ = !out_;
}

void StreamWriter::finish() {
  if (failed_) return;
  // A buffered stream may fail only here, so failed() is conclusive only after finish().
  out_.flush();
  failed_ = !out_;
}

}  // namespace zobrix::cli
