// The output side of a console that gathers its characters in the console
// buffer, as the real console and the benchmark's both do: every output
// service notices a pending break first, then hands its bytes to the
// buffer, which writes them out to the device it was given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/break_notice.h"
#include "platform/console_buffer.h"
#include "platform/console_services.h"
#include "platform/terminal.h"

namespace zobrix {

class BufferedConsole : public ConsoleServices {
 public:
  BufferedConsole(BreakNotice& breaks, ConsoleDevice& device) : breaks_(breaks), buffer_(device) {}

  void characterOutput(std::uint8_t character) final {
    noticeBreak();
    buffer_.put(character);
  }
  void characterOutputRun(const std::uint8_t* characters, std::size_t count) final {
    noticeBreak();
    buffer_.append(characters, count);
  }
  void blockOutput(const std::uint8_t* data, std::size_t count) final {
    noticeBreak();
    buffer_.append(data, count);
  }
  void flushOutput() final { buffer_.flush(); }
  void discardOutput() override { buffer_.discard(); }

 protected:
  void noticeBreak() { breaks_.notice(terminal::breakSignal); }
  ConsoleBuffer& buffer() { return buffer_; }

 private:
  BreakNotice& breaks_;
  ConsoleBuffer buffer_;
};

}  // namespace zobrix
