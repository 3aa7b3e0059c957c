#include "platform/console_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"

namespace zobrix {

void ConsoleBuffer::append(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    if (fill_ == kSize) flush();
    std::size_t room = std::min(count, kSize - fill_);
    std::memcpy(bytes_.data() + fill_, data, room);
    fill_ += room;
    data += room;
    count -= room;
  }
}

void ConsoleBuffer::flush() {
  if (fill_ == 0) return;
  std::size_t fill = fill_;
  fill_ = 0;  // the device may end the operation on a break; the bytes are its then
  std::uint8_t last = bytes_[fill - 1];
  atLineStart_ = last == ascii::kCarriageReturn || last == ascii::kLineFeed;
  device_.writeOut(bytes_.data(), fill);
}

void ConsoleBuffer::discard() {
  fill_ = 0;
  atLineStart_ = false;
}

}  // namespace zobrix
