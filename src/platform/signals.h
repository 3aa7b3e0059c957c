// The signals that end a program when nobody handles them, and the one way
// the program ends by one once it has cleaned up. Both front ends take their
// signal rules from here: the walk gives the terminal back, -x removes its
// temporary file, and either then ends by the signal itself, so that a shell
// sees the same status (128 + N) from both.
#pragma once

#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>
#include <vector>

namespace zobrix::signals {

// Every signal whose default action ends the program, the real-time ones
// included; SIGKILL aside, which nothing can catch.
const std::vector<int>& terminatingSignals();
// The same as a set: the mask of a handler that cleans up, so that one
// cleanup runs at a time, or what is blocked while a cleanup is prepared.
sigset_t terminatingSet();

// What a worker thread blocks: every terminating signal but the faults a
// thread brings on itself (blocked, the kernel would end the program at
// once, without the handler). The others then reach the calling thread,
// where the walk gives the terminal back and -x removes its temporary file.
sigset_t workerSet();

// Starts `work` on a new thread with workerSet() blocked (a new thread
// takes its creator's mask; the creator's own is put back at once).
template <class Work>
std::thread workerThread(Work&& work) {
  const sigset_t blocked = workerSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  try {
    std::thread thread(std::forward<Work>(work));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
}

// Whether the program found the signal at its default action. One it did
// not find there is left alone: ignored by whoever started the program
// (nohup, a shell's background job), or handled by a sanitizer's runtime,
// which reports a fault in its own way.
bool atDefaultAction(int signal);

// Hands every terminating signal found at its default action to
// `handler`, all of them blocked while it runs, so that one cleanup runs at
// a time. `flags` are sigaction's; each action replaced is added to
// `previous` when one is given.
void catchTerminating(void (*handler)(int), int flags,
                      std::vector<std::pair<int, struct sigaction>>* previous = nullptr);

// Raises the signal with its default action back and the signal unblocked,
// so that the default acts at once: a stop returns here once continued.
// Safe in a signal handler.
void raiseByDefault(int signal);
// Ends the program by the signal, raised by its default action. Safe in a signal handler. Should the default not
// end the program after all, it ends with the status a shell gives a
// program that a signal ended.
[[noreturn]] void endBySignal(int signal);

}  // namespace zobrix::signals
