// Keys from a terminal, where one key press can send several bytes: an
// arrow, a function or an editing key sends an escape sequence (ESC [ A,
// ESC O Q, ESC [ 6 ~, ESC [ 1 ; 5 A). The KeyReader reads such a sequence
// whole and gives it as one key, the lone ESC, which no command uses. DOS
// gave these keys as two codes; a terminal would give each byte as a key,
// so that F2 (ESC O Q) would skip two members and quick-extract the third.
//
// The sequences taken whole: ESC [ or ESC O, then parameter bytes
// (0x30-0x3F), then a final byte (0x40-0x7E); and the Linux console's
// ESC [ [ with one letter. The bytes of a key
// may arrive in separate reads, so each is awaited up to kSequenceWait
// after the one before it. A byte that cannot continue the sequence ends it
// and is the next key's first byte (Ctrl-C too, as a break during the wait
// is read): ESC then X is the lone ESC, then X, as it always was; ESC then
// ESC is a lone ESC, then whatever the second one begins. Nothing more
// within the wait, or the end of the input, ends the sequence too, so that
// a lone ESC never waits longer than that.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zobrix {

// What one wait for a byte of the keyboard gave.
struct KeyboardByte {
  enum class Kind {
    byte,     // a byte arrived: value
    nothing,  // none within the time allowed
    ended,    // the input has ended
  };
  Kind kind = Kind::nothing;
  std::uint8_t value = 0;
};

// The keyboard the reader takes its bytes from.
class KeyboardSource {
 public:
  // Waits for the next byte, up to `within`, or for good when it is empty.
  virtual KeyboardByte awaitByte(std::optional<std::chrono::milliseconds> within) = 0;

 protected:
  ~KeyboardSource() = default;
};

class KeyReader {
 public:
  // How long the next byte of a sequence is awaited: a terminal sends a key's
  // bytes together, a person types two keys further apart.
  static constexpr std::chrono::milliseconds kSequenceWait{100};
  // The most bytes taken after ESC [ or ESC O. A run of parameter bytes
  // that goes on past it ends the key there, and the rest are keys, so that
  // no input holds the reader in one key for ever.
  static constexpr std::size_t kLongestSequence = 32;

  explicit KeyReader(KeyboardSource& source) : source_(source) {}

  // The next key, waiting for it as long as it takes: a byte, or ESC for a
  // whole sequence. Empty once the input has ended.
  std::optional<std::uint8_t> readKey();
  // Discards every key typed ahead: all that has arrived, each sequence
  // read to its end, so that a flush that cuts a sequence leaves no tail
  // of it to be read as keys.
  void drain();

 private:
  // The next byte: the one kept from the last sequence, or one from the
  // keyboard, waiting up to `within`.
  KeyboardByte nextByte(std::optional<std::chrono::milliseconds> within);
  // The next key, whose first byte is awaited up to `within`.
  KeyboardByte nextKey(std::optional<std::chrono::milliseconds> within);
  // After an ESC: takes the rest of the sequence it begins, if any.
  void takeSequence();
  // Keeps a byte that ends a sequence without belonging to it.
  void keep(std::uint8_t byte) { kept_ = byte; }

  KeyboardSource& source_;
  std::optional<std::uint8_t> kept_;  // the first byte of the next key, read past a sequence
  bool ended_ = false;                // the keyboard has reported the end of the input
};

}  // namespace zobrix
