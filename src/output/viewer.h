// Viewing and paging: member bytes to the console up to the end-of-text
// byte, with a pause after every 20 line feeds when paging.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "library/member_ending.h"
#include "library/member_reader.h"
#include "platform/ascii.h"

namespace zobrix {

extern const char kPagingNotice[];

class Viewer {
 public:
  Viewer(Console& console, MemberEnding& ending) : console_(console), ending_(ending) {}

  // Starts an operation: the line counter back to 0, paging on or off.
  void startOperation(bool paging) {
    paging_ = paging;
    lineCounter_ = 0;
  }
  // Shows a member that is not squeezed, from the reader's position on.
  [[noreturn]] void showMember(MemberReader& reader);
  void consoleSink(std::uint8_t byte) {
    if (byte == kEndOfText) ending_.endMember();
    if (paging_ && byte == ascii::kLineFeed) pager();
    console_.putChar(byte);
  }

 private:
  static constexpr std::uint8_t kEndOfText = ascii::kCtrlZ;

  // Counts a line feed about to be shown and pauses at the 21st.
  void pager();

  Console& console_;
  MemberEnding& ending_;
  bool paging_ = false;
  std::uint8_t lineCounter_ = 0;  // line feeds since the last pause, 0 to 20
};

}  // namespace zobrix
