#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <initializer_list>

namespace zobrix::terminal {

volatile std::sig_atomic_t breakSignal = 0;

namespace {

termios savedSettings;
termios keySettings;
volatile std::sig_atomic_t keyModeActive = 0;
constexpr int kSignalStatusBase = 128;  // the shell's status for a death by signal

void applyKeyMode() {
  if (keyModeActive) tcsetattr(STDIN_FILENO, TCSADRAIN, &keySettings);
}

void restoreSettings() {
  if (keyModeActive) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedSettings);
}

void onInterrupt(int) { breakSignal = 1; }

// The signal again, with its default action and not blocked.
void raiseByDefault(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

void onFatalSignal(int signal) { endBySignal(signal); }

void onStop(int) {
  restoreSettings();
  raiseByDefault(SIGTSTP);
  // Resumed: SIGCONT has been delivered.
  std::signal(SIGTSTP, onStop);
  applyKeyMode();
}

void onContinue(int) { applyKeyMode(); }

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a break interrupts the key wait
  sigaction(signal, &action, nullptr);
}

void onTerminate() {
  leaveKeyMode();
  std::abort();
}

}  // namespace

void enterKeyMode() {
  install(SIGINT, onInterrupt);
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) install(signal, onFatalSignal);
  // A failed write to an output file is an error the program reports, not
  // its death; a console whose reader has gone is noticed by its write.
  for (int signal : {SIGPIPE, SIGXFSZ}) install(signal, SIG_IGN);
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
  keySettings = savedSettings;
  keySettings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  keySettings.c_lflag |= ISIG;
  // IXON off: Ctrl-S and Ctrl-Q are keys, not the terminal's flow control.
  keySettings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  keySettings.c_cc[VMIN] = 1;
  keySettings.c_cc[VTIME] = 0;
  keyModeActive = 1;
  install(SIGTSTP, onStop);
  install(SIGCONT, onContinue);
  std::set_terminate(onTerminate);
  applyKeyMode();
}

void leaveKeyMode() {
  restoreSettings();
  keyModeActive = 0;
}

bool inKeyMode() { return keyModeActive != 0; }

void endBySignal(int signal) {
  restoreSettings();
  keyModeActive = 0;
  raiseByDefault(signal);
  _exit(kSignalStatusBase + signal);  // a signal whose default is not to end the program
}

}  // namespace zobrix::terminal
