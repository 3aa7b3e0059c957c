#include "output/viewer.h"

#include <cstring>

namespace zobrix {

const char kPagingNotice[] = "CTL-X cancels, SPACE advances a line, RETURN advances a page\r\n\n";

namespace {
constexpr std::uint8_t kLinesPerPage = 20;
constexpr std::uint8_t kCancelKey = ascii::kCtrlX;
constexpr std::uint8_t kLineKey = ascii::kSpace;
}  // namespace

void Viewer::showMember(MemberReader& reader) {
  if (paging_) console_.putText(kPagingNotice);
  for (;;) {
    // The bytes before the next one that could end the view or pause it go
    // out as one run; that byte, and a refill, take the byte-wise road.
    std::size_t length = 0;
    const std::uint8_t* run = reader.buffered(length);
    if (const void* stop = std::memchr(run, kEndOfText, length)) length = static_cast<const std::uint8_t*>(stop) - run;
    if (paging_) {
      if (const void* stop = std::memchr(run, ascii::kLineFeed, length)) length = static_cast<const std::uint8_t*>(stop) - run;
    }
    console_.putRun(run, length);
    reader.skipBuffered(length);
    consoleSink(reader.getByte());
  }
}

void Viewer::pager() {
  if (++lineCounter_ <= kLinesPerPage) return;
  std::uint8_t key = console_.readKey();  // the line feed is held meanwhile
  if (key == kCancelKey) {
    console_.newLine();
    ending_.endMember();
  }
  lineCounter_ = key == kLineKey ? kLinesPerPage : 0;
}

}  // namespace zobrix
