#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "platform/signals.h"

namespace zobrix::terminal {

volatile std::sig_atomic_t breakSignal = 0;

namespace {

termios savedSettings;
termios keySettings;
volatile std::sig_atomic_t keyModeActive = 0;

void applyKeyMode() {
  if (keyModeActive) tcsetattr(STDIN_FILENO, TCSADRAIN, &keySettings);
}

void restoreSettings() {
  if (keyModeActive) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedSettings);
}

void onInterrupt(int) { breakSignal = 1; }

void onFatalSignal(int signal) { endBySignal(signal); }

void onStop(int) {
  restoreSettings();
  signals::raiseByDefault(SIGTSTP);
  // Resumed: SIGCONT has been delivered.
  std::signal(SIGTSTP, onStop);
  applyKeyMode();
}

void onContinue(int) { applyKeyMode(); }

// No SA_RESTART: a break interrupts the key wait.
void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

void onTerminate() {
  leaveKeyMode();
  std::abort();
}

}  // namespace

void enterKeyMode() {
  install(SIGINT, onInterrupt);
  // A failed write to an output file is an error the program reports, not
  // its death; a console whose reader has gone is noticed by its write.
  install(SIGPIPE, SIG_IGN);
  // No SA_RESTART, as above; the others held back while the terminal is
  // given back. SIGINT and SIGPIPE, taken just now, are no longer at their
  // default action, so they are left as they are.
  signals::catchTerminating(onFatalSignal, 0);
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
  keySettings = savedSettings;
  keySettings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  keySettings.c_lflag |= ISIG;
  // IXON off: Ctrl-S and Ctrl-Q are keys, not the terminal's flow control.
  keySettings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  // OPOST off: bytes reach the screen as the console of DOS shows them, a
  // line feed moving down without returning; the program's own line ends
  // are CR LF.
  keySettings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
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
  signals::endBySignal(signal);
}

}  // namespace zobrix::terminal
