// Columns of the text the script modes print.
#pragma once

#include <cstddef>
#include <string>

namespace zobrix::cli {

inline std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

inline std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace zobrix::cli
