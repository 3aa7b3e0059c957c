// The break key's one road into the program. The system leaves a break
// pending (on POSIX the SIGINT handler sets a flag); the next service of
// either half, console or files, notices it and runs the handler installed
// at that moment.
#pragma once

#include <csignal>

namespace zobrix {

// The routine that runs when a break is noticed during a service.
class BreakHandler {
 public:
  virtual void onBreak() = 0;

 protected:
  ~BreakHandler() = default;
};

class BreakNotice {
 public:
  // 25h for interrupt 23h. Installing a handler notices no break itself.
  void setHandler(BreakHandler* handler) { handler_ = handler; }
  // Takes a break the system has left pending, if any, and runs the handler.
  void notice(volatile std::sig_atomic_t& pending) {
    if (pending == 0) return;
    pending = 0;
    run();
  }
  // Runs the installed handler for a break that a service has noticed.
  void run() {
    if (handler_ != nullptr) handler_->onBreak();
  }

 private:
  BreakHandler* handler_ = nullptr;
};

}  // namespace zobrix
