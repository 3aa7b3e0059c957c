/*
 * Keeps one process-wide record of a file, by directory descriptor and name, that a fatal signal
 * unlinks before the run ends. The constructor routes the signals to one handler, arm and disarm
 * set and clear the record, and Hold blocks those signals around such changes.
 */
#include "cli/interrupt_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace zobrix::cli {

namespace {

constexpr int kSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kExitBySignal = 128;
constexpr std::size_t kNameCapacity = 256;

// What the handler needs; only ever changed with the signals blocked.
volatile std::sig_atomic_t armed = 0;
int armedDirectory = -1;
char armedName[kNameCapacity];

void onSignal(int signal) {
  if (armed) unlinkat(armedDirectory, armedName, 0);
  armed = 0;
  if (signal == SIGPIPE) {
    // Without this reset the raised signal, pending while the handler's mask blocks it, would
    // enter this handler again.
    std::signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);  // delivered as the handler returns
    return;
  }
  _exit(kExitBySignal + signal);
}

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
  for (std::size_t i = 0; i < 4; ++i) {
    sigaction(kSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_mask = handledSignals();  // one cleanup at a time
    action.sa_flags = SA_RESTART;
    sigaction(kSignals[i], &action, nullptr);
  }
}

InterruptCleanup::~InterruptCleanup() {
  // Released after the loop, so a signal arriving meanwhile meets the previous handlers.
  Hold hold;
  disarm();
  for (std::size_t i = 0; i < 4; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

InterruptCleanup::Hold::Hold() {
  sigset_t set = handledSignals();
  // Saving the old mask lets Holds nest: an inner one ends with the signals still blocked.
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

InterruptCleanup::Hold::~Hold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void InterruptCleanup::arm(int directoryFd, const char* name) {
  // The descriptor is borrowed and must stay open while armed; the name is copied.
  armedDirectory = directoryFd;
  std::strncpy(armedName, name, kNameCapacity - 1);
  armedName[kNameCapacity - 1] = 0;
  armed = 1;
}

void InterruptCleanup::disarm() { armed = 0; }

}  // namespace zobrix::cli
