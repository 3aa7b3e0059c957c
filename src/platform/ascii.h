// The ASCII rules the program shares: the control bytes it names, the
// folding of a to z to A to Z, and the clearing of bit 7. Nothing else is
// folded: bytes from 0x80 up and every other byte stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zobrix::ascii {

constexpr std::uint8_t kCtrlC = 0x03;  // the break key, when read as a key
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kCarriageReturn = 0x0D;  // also the RETURN key
constexpr std::uint8_t kShiftOut = 0x0E;
constexpr std::uint8_t kShiftIn = 0x0F;
constexpr std::uint8_t kCtrlX = 0x18;
constexpr std::uint8_t kCtrlZ = 0x1A;  // the end-of-text byte
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kSpace = 0x20;  // the first byte that is not a control
constexpr std::uint8_t kSevenBits = 0x7F;

// Where a control byte's caret spelling takes its letter from (^C for 0x03).
constexpr std::uint8_t kCaretOffset = 0x40;

constexpr std::uint8_t kDelete = 0x7F;

constexpr bool isLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
// The controls below the space, as the console and a DOS name know them.
constexpr bool isControl(std::uint8_t c) { return c < kSpace; }
// No character to print: a control or DEL. No file name may hold one.
constexpr bool isUnprintable(std::uint8_t c) { return isControl(c) || c == kDelete; }
// Where the folder or drive part of a stored name ends: "/", "\", ":".
constexpr bool isPathSeparator(std::uint8_t c) { return c == '/' || c == '\\' || c == ':'; }

constexpr std::uint8_t upper(std::uint8_t c) {
  return isLower(c) ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}
constexpr char upper(char c) { return static_cast<char>(upper(static_cast<std::uint8_t>(c))); }
inline std::string upper(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = upper(c);
  return folded;
}

// a to z to A to Z, the other way.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
inline std::string lower(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = lower(c);
  return folded;
}

constexpr std::uint8_t sevenBit(std::uint8_t c) { return c & kSevenBits; }

// The letter that follows "^" for a control byte: G for BEL (0x07), and ?
// for DEL.
constexpr std::uint8_t caretLetter(std::uint8_t control) {
  return control == kDelete ? '?' : static_cast<std::uint8_t>(control + kCaretOffset);
}

}  // namespace zobrix::ascii
