// The one way a member operation ends. Whoever finds the operation over
// (the reader at the end of the data, a sink, a failure) calls endMember,
// which never returns: the running command goes on with its next step.
#pragma once

#include <exception>

namespace zobrix {

class MemberEnding {
 public:
  [[noreturn]] void endMember() {
    unwindMember();
    std::terminate();  // unwindMember always throws
  }

 protected:
  ~MemberEnding() = default;
  // Ends the operation by throwing to the running command's frame.
  virtual void unwindMember() = 0;
};

}  // namespace zobrix
