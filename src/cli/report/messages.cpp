/*
 * Formats the run's messages and passes output on while watching for a failed write. OutputWatch
 * sets up no buffer of its own, so characters, blocks and flushes go straight to the inner buffer,
 * and each goes through watched(), which records the first failure. Messages builds faults and
 * notes alike in say(), but a fault also marks the run failed.
 */
#include "cli/report/messages.h"

#include <cerrno>
#include <string>

#include "platform/program_name.h"

namespace zobrix::cli {

OutputWatch::OutputWatch(std::ostream& watched) : inner_(watched.rdbuf()), stream_(this) {}

template <class Write>
bool OutputWatch::watched(Write&& write) {
  // Cleared first, so that a failure that sets no errno is recorded as 0 and not as some older
  // error. A good write puts the caller's value back.
  const int before = errno;
  errno = 0;
  const bool good = write();
  if (good) {
    errno = before;
  } else if (!failed_) {
    failed_ = true;
    firstError_ = errno;
  }
  return good;
}

OutputWatch::int_type OutputWatch::overflow(int_type c) {
  // An eof argument carries no character to write, so it counts as success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const bool good = watched([&] {
    return !traits_type::eq_int_type(inner_->sputc(traits_type::to_char_type(c)), traits_type::eof());
  });
  return good ? c : traits_type::eof();
}

std::streamsize OutputWatch::xsputn(const char* bytes, std::streamsize count) {
  std::streamsize put = 0;
  watched([&] {
    put = inner_->sputn(bytes, count);
    return put == count;
  });
  return put;
}

int OutputWatch::sync() { return watched([&] { return inner_->pubsync() == 0; }) ? 0 : -1; }

// Made whole first, so that each message goes out in one write.
void Messages::say(std::initializer_list<std::string_view> about, std::string_view text) {
  std::string message(kProgram);
  message += ": ";
  for (std::string_view part : about) {
    message += part;
    message += ": ";
  }
  message += text;
  message += "\n";
  err << message;
}

void Messages::fail(std::initializer_list<std::string_view> about, std::string_view text) {
  say(about, text);
  failed_ = true;
  ++faults_;
}

void Messages::note(std::initializer_list<std::string_view> about, std::string_view text) {
  if (!quiet_) say(about, text);
}

void Messages::line(std::string_view text) {
  if (!quiet_) out << text << "\n";
}

}  // namespace zobrix::cli
