/*
 * Keeps one list of the signals that end a program and derives from it the handler mask, the
 * worker mask and the handlers to install. Handlers set by catchTerminating run with that whole
 * list blocked. Ending by a signal from inside one therefore restores the default action and
 * unblocks the signal before raising it.
 */
#include "platform/signals.h"

#include <unistd.h>

namespace zobrix::signals {

namespace {

constexpr int kStatusBase = 128;  // the shell's status for a program that a signal ended

// The numbered signals whose default action is to terminate, or to
// terminate with a core dump.
constexpr int kClassic[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                            SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU,
                            SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

// What a thread brings on itself, directed at that thread.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

}  // namespace

const std::vector<int>& terminatingSignals() {
  static const std::vector<int> all = [] {
    std::vector<int> signals(std::begin(kClassic), std::end(kClassic));
    // glibc finds these bounds at run time, so they cannot join the constexpr table.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
  }();
  return all;
}

sigset_t terminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : terminatingSignals()) sigaddset(&set, signal);
  return set;
}

sigset_t workerSet() {
  sigset_t set = terminatingSet();
  for (int signal : kFaultSignals) sigdelset(&set, signal);
  return set;
}

bool atDefaultAction(int signal) {
  struct sigaction current {};
  // With SA_SIGINFO set, the handler is in sa_sigaction, not sa_handler.
  return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_DFL;
}

void catchTerminating(void (*handler)(int), int flags, std::vector<std::pair<int, struct sigaction>>* previous) {
  const sigset_t terminating = terminatingSet();
  for (int signal : terminatingSignals()) {
    if (!atDefaultAction(signal)) continue;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = terminating;
    action.sa_flags = flags;
    struct sigaction replaced {};
    sigaction(signal, &action, &replaced);
    if (previous != nullptr) previous->push_back({signal, replaced});
  }
}

void raiseByDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // The default action is already set, or a pending instance would run the old handler here. Left
  // blocked, the raise would wait until the handler returned.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

void endBySignal(int signal) {
  raiseByDefault(signal);
  // Reached only if the raise returned: SIGTERM, 15, gives 143.
  _exit(kStatusBase + signal);
}

}  // namespace zobrix::signals
