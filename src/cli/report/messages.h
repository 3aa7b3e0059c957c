// The one way out for what the script modes say. On standard error every
// message is "zobrix: TEXT", "zobrix: ARCHIVE: TEXT" or
// "zobrix: ARCHIVE: MEMBER: TEXT": a fault marks the run failed, a note is
// left out under -q. On standard output go the modes' lines (none under -q)
// and their data. Standard output itself is written through an OutputWatch,
// which keeps the reason of the first write to it that fails, whichever
// mode, report or writer made it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace zobrix::cli {

// A stream over another stream's buffer that notes the first failure of a
// write through it, with its errno, before anything else can change errno.
class OutputWatch final : public std::streambuf {
 public:
  explicit OutputWatch(std::ostream& watched);
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;

  // Where to write.
  std::ostream& stream() { return stream_; }
  bool failed() const { return failed_; }
  // errno of the first failed write; 0 when none failed, or the failure gave no reason.
  int firstError() const { return firstError_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  // Runs one write through the watched buffer; notes a failure.
  template <class Write>
  bool watched(Write&& write);

  std::streambuf* inner_;
  std::ostream stream_;
  bool failed_ = false;
  int firstError_ = 0;
};

class Messages {
 public:
  // `out` and `err`: standard output (watched) and standard error.
  Messages(std::ostream& out, std::ostream& err, bool quiet) : out(out), err(err), quiet_(quiet) {}

  // The program's name, then each part of `about` (the archive, the
  // member: each already made safe to show), then the text. Marks failed.
  void fail(std::initializer_list<std::string_view> about, std::string_view text);
  // The same, without failing; nothing under -q.
  void note(std::initializer_list<std::string_view> about, std::string_view text);
  // A line of the mode's report on standard output; nothing under -q.
  void line(std::string_view text);

  bool failed() const { return failed_; }
  // How many faults have been told.
  std::size_t faults() const { return faults_; }
  bool quiet() const { return quiet_; }

  std::ostream& out;
  std::ostream& err;

 private:
  void say(std::initializer_list<std::string_view> about, std::string_view text);

  bool quiet_;
  bool failed_ = false;
  std::size_t faults_ = 0;
};

}  // namespace zobrix::cli
