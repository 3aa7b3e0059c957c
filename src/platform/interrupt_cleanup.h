// While -x writes a member, its temporary file must not outlive the run:
// every signal whose default action ends the program (Ctrl-C, SIGTERM,
// SIGHUP, SIGPIPE from a reader that has gone, and the rest) removes it and
// then ends the run by that signal, as the walk ends, so that a shell sees
// 128 + N. The handler does the removal itself, with unlinkat, which is
// safe in a signal handler: a flag checked between pieces would leave the
// file behind whenever a write blocks (a full pipe, a slow disk). The
// temporary file is created and named, and renamed or removed, with these
// signals blocked, so no signal falls between the file and its record here.
// Signals the program did not find at their default action stay as they
// were (ignored by nohup or a shell's background job, SIGXFSZ ignored at
// start so that a file size limit fails a write, a sanitizer's own).
#pragma once

#include <csignal>
#include <utility>
#include <vector>

namespace zobrix {

class InterruptCleanup {
 public:
  InterruptCleanup();  // installs the handlers
  ~InterruptCleanup();  // puts the previous ones back
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // Blocks the signals for the life of the object.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    sigset_t previous_;
  };

  // Call under a Hold: from now on the file `name` in `directoryFd` is
  // removed if a signal ends the run; disarm() once it has been renamed or
  // removed.
  static void arm(int directoryFd, const char* name);
  static void disarm();

 private:
  std::vector<std::pair<int, struct sigaction>> previous_;  // each signal taken, and what it had before
};

}  // namespace zobrix
