// The one way a member operation ends. Whoever finds the operation over
// (the reader at the end of the data, a sink, a failure) calls endMember,
// which never returns: the running command goes on with its next step.
//
// It sits here, with the MemberReader, because the reader is the lowest
// layer that ends an operation; output/ and member/ above it call it too,
// and the driver, which runs the commands, implements it. Each caller
// thus needs only this, never the driver.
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
