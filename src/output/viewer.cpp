#include "output/viewer.h"

namespace zobrix {

const char kPagingNotice[] = "CTL-X cancels, SPACE advances a line, RETURN advances a page\r\n\n";

namespace {
constexpr std::uint8_t kLinesPerPage = 20;
constexpr std::uint8_t kCancelKey = 0x18;  // Ctrl-X
constexpr std::uint8_t kLineKey = 0x20;    // space
}  // namespace

void Viewer::showMember(MemberReader& reader) {
  if (paging_) console_.putText(kPagingNotice);
  for (;;) consoleSink(reader.getByte());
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
