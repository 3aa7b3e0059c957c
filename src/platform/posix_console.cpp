#include "platform/posix_console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>

#include "platform/ascii.h"
#include "platform/dos_services.h"
#include "platform/host_names.h"

namespace zobrix {

namespace {
constexpr std::uint8_t kLineEnd[] = {ascii::kCarriageReturn, ascii::kLineFeed};
}  // namespace

PosixConsole::PosixConsole(BreakNotice& breaks, ConsoleTranslation translation)
    : BufferedConsole(breaks, *this), translation_(translation), terminal_(isatty(STDOUT_FILENO) == 1) {}

void PosixConsole::writeOut(const std::uint8_t* data, std::size_t count) {
  if (translation_.caretControls || translation_.utf8) {
    writeTranslated(data, count);
  } else {
    writeAll(data, count);
  }
}

// Bytes that could change the terminal's state are shown in caret notation;
// code page 437 bytes (only the framed menu sends any) become UTF-8.
void PosixConsole::writeTranslated(const std::uint8_t* data, std::size_t count) {
  std::string out;
  out.reserve(count + count / 8);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t byte = data[i];
    if (translation_.caretControls &&
        (byte == ascii::kEscape || byte == ascii::kShiftOut || byte == ascii::kShiftIn)) {
      out += '^';
      out += static_cast<char>(ascii::caretLetter(byte));
    } else if (translation_.utf8 && byte >= 0x80) {
      out += cp437ToUtf8(byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  writeAll(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
}

// The console's loops are its own, not platform/io.h's: they notice a break.
// A break noticed between two writes may end the operation here; what is
// not yet written is then dropped. A reader that has gone (a closed pipe)
// ends the program as it ends any filter.
void PosixConsole::writeAll(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    noticeBreak();
    ssize_t done = ::write(STDOUT_FILENO, data, count);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EPIPE) terminal::endBySignal(SIGPIPE);
    if (done <= 0) return;  // a console that went away takes nothing more
    data += done;
    count -= static_cast<std::size_t>(done);
  }
}

void PosixConsole::nameOutput(std::uint8_t character) {
  if (!translation_.caretControls || !ascii::isControl(character)) {
    characterOutput(character);
    return;
  }
  characterOutput('^');
  characterOutput(ascii::caretLetter(character));
}

void PosixConsole::discardOutput() {
  BufferedConsole::discardOutput();
  if (terminal_) tcflush(STDOUT_FILENO, TCOFLUSH);
}

void PosixConsole::finish() {
  flushOutput();
  if (terminal_ && !buffer().atLineStart()) {
    blockOutput(kLineEnd, sizeof kLineEnd);
    flushOutput();
  }
}

std::uint8_t PosixConsole::directInput() {
  // A break from before the wait, or from while the screen catches up
  // (the writes notice it), is a break; once all is shown, Ctrl-C is the
  // key 0x03, however soon after the prompt it comes.
  noticeBreak();
  flushOutput();
  std::optional<std::uint8_t> key;
  if (terminal::inKeyMode()) {
    key = keys_.readKey();
  } else {
    KeyboardByte byte = awaitByte(std::nullopt);
    if (byte.kind == KeyboardByte::Kind::byte) key = byte.value;
  }
  if (!key) throw ProgramExit{0};  // end of input ends the program as X would
  return *key;
}

// The one wait for a key, for good or for the rest of a sequence: a break
// during either is the key 0x03, as DOS function 07h reads Ctrl-C.
KeyboardByte PosixConsole::awaitByte(std::optional<std::chrono::milliseconds> within) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = within ? Clock::now() + *within : Clock::time_point::max();
  for (;;) {
    timespec left{};
    timespec* limit = nullptr;
    if (within) {
      // What is left after a signal that only interrupted the wait (a stop
      // and a resume); once it is gone, a last look without waiting.
      auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
      if (rest.count() < 0) rest = std::chrono::nanoseconds(0);
      left.tv_sec = static_cast<time_t>(rest.count() / 1'000'000'000);
      left.tv_nsec = static_cast<long>(rest.count() % 1'000'000'000);
      limit = &left;
    }
    // SIGINT stays blocked but for the wait itself, so that one arriving
    // during the wait ends it as the key 0x03, and none slips in unseen
    // between the test and the wait.
    sigset_t interrupt;
    sigset_t open;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &open);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = terminal::breakSignal ? -1 : ::ppoll(&input, 1, limit, &open);
    sigprocmask(SIG_SETMASK, &open, nullptr);
    if (terminal::breakSignal) {
      terminal::breakSignal = 0;
      return {KeyboardByte::Kind::byte, ascii::kCtrlC};
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return {KeyboardByte::Kind::nothing};
    std::uint8_t byte = 0;
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return {KeyboardByte::Kind::byte, byte};
    if (got < 0 && errno == EINTR) continue;
    return {KeyboardByte::Kind::ended};
  }
}

void PosixConsole::flushKeyboard() {
  noticeBreak();
  // Read out rather than flushed, so that a sequence cut in two by the
  // flush is discarded whole and no tail of it is left to be read as keys.
  if (terminal::inKeyMode()) keys_.drain();
}

}  // namespace zobrix
