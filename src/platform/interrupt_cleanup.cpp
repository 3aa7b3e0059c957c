/*
 * Removes the one armed file when a terminating signal arrives, then ends by that signal. The
 * constructor installs the handler, and a Hold keeps it from running halfway through a change.
 */
#include "platform/interrupt_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/signals.h"

namespace zobrix {

namespace {

constexpr std::size_t kNameCapacity = 256;

// What the handler needs; only ever changed with the signals blocked.
volatile std::sig_atomic_t armed = 0;
int armedDirectory = -1;
char armedName[kNameCapacity];

void onSignal(int signal) {
  if (armed) unlinkat(armedDirectory, armedName, 0);
  armed = 0;
  signals::endBySignal(signal);
}

}  // namespace

InterruptCleanup::InterruptCleanup() { signals::catchTerminating(onSignal, SA_RESTART, &previous_); }

InterruptCleanup::~InterruptCleanup() {
  // Signals stay blocked until the body is done, so one that arrives meanwhile meets the restored
  // handlers.
  Hold hold;
  disarm();
  for (const auto& [signal, previous] : previous_) sigaction(signal, &previous, nullptr);
}

InterruptCleanup::Hold::Hold() {
  sigset_t set = signals::terminatingSet();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

InterruptCleanup::Hold::~Hold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void InterruptCleanup::arm(int directoryFd, const char* name) {
  armedDirectory = directoryFd;
  std::strncpy(armedName, name, kNameCapacity - 1);
  armedName[kNameCapacity - 1] = 0;
  // Set last, once directory and name are complete, since the handler relies on both when armed.
  armed = 1;
}

void InterruptCleanup::disarm() { armed = 0; }

}  // namespace zobrix
