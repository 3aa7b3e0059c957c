// Runs the real program in a pseudo-terminal and types at it as a person
// would. The program runs as a job under a stand-in shell, so that Ctrl-Z
// really stops it and SIGCONT resumes it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace zobrix::testing {

class PtySession {
 public:
  PtySession(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
             const std::vector<std::pair<std::string, std::string>>& env = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void type(const Bytes& keys);
  void type(std::string_view keys) { type(toBytes(keys)); }
  // Reads until the output so far holds `text` after offset `from`, or the
  // time is up; true when it was found.
  bool waitFor(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(10),
               std::size_t from = 0);
  // Reads at most `bytes` more (at least one unless the program has gone).
  void readSome(std::size_t bytes, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Reads until the program's side closes or the time is up.
  void readToEnd(std::chrono::milliseconds limit = std::chrono::seconds(10));
  const Bytes& output() const { return output_; }
  std::string text() const { return bytesToString(output_); }

  // The terminal's settings as the program sees them.
  termios settings() const;
  void signal(int number);
  // Waits for the program to end; its exit status, or 128 + signal.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Once wait() has seen the end: the signal that ended the program, 0 when
  // it exited (also with a status of 128 + N of its own).
  int termSignal() const { return termSignal_; }
  // Whether the program is stopped (Ctrl-Z).
  bool waitStopped(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Whether the program is waiting for a key, blocked in the wait without a
  // time limit (not the short one for the rest of an escape sequence): what
  // a test needs before a key whose meaning depends on that.
  bool waitInKeyWait(std::chrono::milliseconds limit = std::chrono::seconds(10));
  void closeTerminal();
  pid_t pid() const { return program_; }

 private:
  bool readOnce(std::chrono::milliseconds limit);
  void noteEnd(int shellStatus);

  int master_ = -1;
  pid_t shell_ = -1;    // the stand-in shell, session leader of the terminal
  pid_t program_ = -1;  // the program, a job in its own process group
  Bytes output_;
  bool ended_ = false;
  int status_ = -1;
  int statusPipe_ = -1;  // the stand-in shell writes the job's wait status here
  int termSignal_ = 0;
};

// Whether two terminal settings are the same in every field the program may touch.
bool sameSettings(const termios& a, const termios& b);
// The settings of a terminal nobody has touched yet.
termios freshTerminalSettings();
// Whether the settings are the program's key mode: no line editing, no
// echo, CR kept as CR, signals on.
bool inKeyMode(const termios& settings);

}  // namespace zobrix::testing
