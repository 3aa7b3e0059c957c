#include "platform/key_reader.h"

#include "platform/ascii.h"

namespace zobrix {

namespace {

constexpr std::uint8_t kControlSequence = '[';  // ESC [: parameters, then a final byte
constexpr std::uint8_t kSingleShift = 'O';      // ESC O: one final byte

constexpr bool isParameterByte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool isFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

constexpr std::chrono::milliseconds kNoWait{0};

}  // namespace

std::optional<std::uint8_t> KeyReader::readKey() {
  KeyboardByte key = nextKey(std::nullopt);
  if (key.kind != KeyboardByte::Kind::byte) return std::nullopt;
  return key.value;
}

void KeyReader::drain() {
  while (nextKey(kNoWait).kind == KeyboardByte::Kind::byte) {
  }
}

KeyboardByte KeyReader::nextByte(std::optional<std::chrono::milliseconds> within) {
  if (kept_) {
    KeyboardByte byte{KeyboardByte::Kind::byte, *kept_};
    kept_.reset();
    return byte;
  }
  if (ended_) return {KeyboardByte::Kind::ended};
  KeyboardByte byte = source_.awaitByte(within);
  if (byte.kind == KeyboardByte::Kind::ended) ended_ = true;
  return byte;
}

KeyboardByte KeyReader::nextKey(std::optional<std::chrono::milliseconds> within) {
  KeyboardByte first = nextByte(within);
  if (first.kind == KeyboardByte::Kind::byte && first.value == ascii::kEscape) takeSequence();
  return first;  // an ESC stands for the whole sequence
}

void KeyReader::takeSequence() {
  KeyboardByte introducer = nextByte(kSequenceWait);
  if (introducer.kind != KeyboardByte::Kind::byte) return;
  if (introducer.value != kControlSequence && introducer.value != kSingleShift) {
    keep(introducer.value);
    return;
  }
  for (std::size_t taken = 0; taken < kLongestSequence; ++taken) {
    KeyboardByte next = nextByte(kSequenceWait);
    if (next.kind != KeyboardByte::Kind::byte) return;
    // The Linux console's F1 to F5: ESC [ [ and a letter, which would
    // otherwise be read as a command (F5's E extracts).
    if (taken == 0 && introducer.value == kControlSequence && next.value == kControlSequence) {
      KeyboardByte letter = nextByte(kSequenceWait);
      if (letter.kind == KeyboardByte::Kind::byte && !isFinalByte(letter.value)) keep(letter.value);
      return;
    }
    if (isFinalByte(next.value)) return;
    // ESC O takes parameters too: older terminals send a modified F1 as ESC O 5 P.
    if (!isParameterByte(next.value)) {
      keep(next.value);
      return;
    }
  }
}

}  // namespace zobrix
