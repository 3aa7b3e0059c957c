// The terminal, entered and left in one place. Key mode (no line editing,
// no echo, CR kept as CR, no output flow control, no output processing,
// signals on) is set once at start when standard input is a terminal, and
// every way out passes through leaveKeyMode: the normal end, end of input,
// an uncaught error and every signal whose default action ends the program.
// Ctrl-Z gives the terminal back while the program is stopped.
#pragma once

#include <csignal>

namespace zobrix::terminal {

// Set by SIGINT: a break waiting to be noticed at the next service.
extern volatile std::sig_atomic_t breakSignal;

// Installs the signal handlers and, on a terminal, enters key mode. Ctrl-C
// is the break; a reader gone from a pipe or FIFO is noticed by the write;
// every other terminating signal that the program found at its default
// action gives the terminal back and ends the program by that signal.
void enterKeyMode();
// Restores the terminal exactly as it was found; safe to call repeatedly.
void leaveKeyMode();
// Whether standard input is a terminal whose settings the program changed.
bool inKeyMode();
// Gives the terminal back, then ends the program by the signal (see
// signals::endBySignal). Safe in a signal handler.
[[noreturn]] void endBySignal(int signal);

}  // namespace zobrix::terminal
