// While -x writes a member, its temporary file must not outlive the run:
// Ctrl-C, SIGTERM and SIGHUP remove it and exit with 128 + the signal
// (130, 143, 129); SIGPIPE removes it and ends the run by SIGPIPE, as any
// filter ends. The handler does the removal itself, with unlinkat and
// _exit, both safe in a signal handler: a flag checked between pieces would
// leave the file behind whenever a write blocks (a full pipe, a slow disk).
// The temporary file is created and named, and renamed or removed, with
// these signals blocked, so no signal falls between the file and its record
// here. Signals the caller ignores (nohup, a shell's background job) stay
// ignored.
#pragma once

#include <csignal>

namespace zobrix::cli {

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
  struct sigaction previous_[4];
};

}  // namespace zobrix::cli
