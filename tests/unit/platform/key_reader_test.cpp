// The key reader over a keyboard that plays a script: bytes already typed,
// bytes that come soon enough to belong to the key before them, pauses
// longer than the wait for a sequence, and the end of the input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_reader.h"
#include "support/bytes.h"

namespace zobrix::testing {
namespace {

using std::chrono::milliseconds;

// What the person at the keyboard does, in order.
class Typing {
 public:
  Typing& keys(std::string_view bytes) {
    for (char byte : bytes) steps_.push_back({Step::Kind::byte, static_cast<std::uint8_t>(byte)});
    return *this;
  }
  // The next byte is not there yet, but comes within the wait for a sequence.
  Typing& soon() { return mark(Step::Kind::soon); }
  // Nothing for longer than the wait for a sequence.
  Typing& pause() { return mark(Step::Kind::pause); }
  Typing& end() { return mark(Step::Kind::end); }

  struct Step {
    enum class Kind { byte, soon, pause, end };
    Kind kind;
    std::uint8_t byte = 0;
  };
  const std::vector<Step>& steps() const { return steps_; }

 private:
  Typing& mark(Step::Kind kind) {
    steps_.push_back({kind});
    return *this;
  }
  std::vector<Step> steps_;
};

// Plays the typing to the reader, noting every wait it was asked for.
class ScriptedKeyboard final : public KeyboardSource {
 public:
  explicit ScriptedKeyboard(const Typing& typing) : steps_(typing.steps()) {}

  KeyboardByte awaitByte(std::optional<milliseconds> within) override {
    waits.push_back(within);
    using Kind = Typing::Step::Kind;
    for (;;) {
      if (next_ == steps_.size()) {
        // Nothing more is typed: a wait without a limit would never end.
        if (!within) ADD_FAILURE() << "a wait for good after the last key";
        return {within ? KeyboardByte::Kind::nothing : KeyboardByte::Kind::ended};
      }
      const Typing::Step& step = steps_[next_];
      switch (step.kind) {
        case Kind::byte:
          ++next_;
          return {KeyboardByte::Kind::byte, step.byte};
        case Kind::end:
          return {KeyboardByte::Kind::ended};
        case Kind::soon:
          if (within && *within == milliseconds(0)) return {KeyboardByte::Kind::nothing};
          ++next_;
          continue;
        case Kind::pause:
          // Longer than any wait with a limit: only a wait for good outlasts it.
          if (within) return {KeyboardByte::Kind::nothing};
          ++next_;
          continue;
      }
    }
  }

  std::vector<std::optional<milliseconds>> waits;

 private:
  std::vector<Typing::Step> steps_;
  std::size_t next_ = 0;
};

// Every key the reader gives until the input ends.
Bytes keysRead(KeyReader& reader) {
  Bytes keys;
  for (int guard = 0; guard < 1000; ++guard) {
    std::optional<std::uint8_t> key = reader.readKey();
    if (!key) return keys;
    keys.push_back(*key);
  }
  ADD_FAILURE() << "the input never ended";
  return keys;
}

constexpr char kEsc = '\x1b';
const std::string esc(1, kEsc);

struct KeyCase {
  const char* what;
  Typing typing;
  Bytes keys;  // what the reader gives, the input then ending
};

TEST(KeyReader, AnEscapeSequenceIsOneEscAndEveryOtherByteAKeyOfItsOwn) {
  const Bytes lone = {0x1B};
  const std::vector<KeyCase> cases = {
      {"plain keys", Typing().keys("e\rx\x03\x7f\xe5").end(), toBytes("e\rx\x03\x7f\xe5")},
      {"up", Typing().keys(esc + "[A").end(), lone},
      {"down, then a key", Typing().keys(esc + "[Bq").end(), toBytes(esc + "q")},
      {"F1", Typing().keys(esc + "OP").end(), lone},
      {"F2", Typing().keys(esc + "OQ").end(), lone},
      {"F4", Typing().keys(esc + "OS").end(), lone},
      {"PgDn", Typing().keys(esc + "[6~").end(), lone},
      {"Ctrl-Up", Typing().keys(esc + "[1;5A").end(), lone},
      {"bytes split across reads", Typing().keys(esc).soon().keys("[").soon().keys("1;").soon().keys("5A").end(),
       lone},
      {"keys back to back", Typing().keys(esc + "OQ" + esc + "[A" + esc + "[6~x").end(), toBytes(esc + esc + esc + "x")},
      {"lone ESC, nothing after it", Typing().keys(esc).pause().keys("x").end(), toBytes(esc + "x")},
      {"lone ESC at the end of the input", Typing().keys(esc).end(), lone},
      {"ESC then X at once", Typing().keys(esc + "X").end(), toBytes(esc + "X")},
      {"ESC then X soon", Typing().keys(esc).soon().keys("X").end(), toBytes(esc + "X")},
      {"ESC then ESC", Typing().keys(esc + esc).pause().end(), toBytes(esc + esc)},
      {"ESC, then a sequence", Typing().keys(esc + esc + "[A").end(), toBytes(esc + esc)},
      {"ESC [ cut by RETURN", Typing().keys(esc + "[\r").end(), toBytes(esc + "\r")},
      {"ESC [ cut by a sequence", Typing().keys(esc + "[1;" + esc + "[B").end(), toBytes(esc + esc)},
      {"ESC [ cut by Ctrl-C", Typing().keys(esc + "[1\x03").end(), toBytes(esc + "\x03")},
      {"ESC [ cut by DEL", Typing().keys(esc + "[\x7f").end(), toBytes(esc + "\x7f")},
      {"ESC [ cut by a byte with bit 7", Typing().keys(esc + "[2\xc1").end(), toBytes(esc + "\xc1")},
      {"ESC [ ending in the input", Typing().keys(esc + "[1;").end(), lone},
      {"ESC [ with its tail too late", Typing().keys(esc + "[1").pause().keys("A").end(), toBytes(esc + "A")},
      {"ESC O with a parameter (an older terminal's Shift-F1)", Typing().keys(esc + "O5P").end(), lone},
      {"ESC O ends at its final byte", Typing().keys(esc + "OPx").end(), toBytes(esc + "x")},
      {"the Linux console's F5", Typing().keys(esc + "[[E").end(), lone},
      {"the Linux console's F1, split", Typing().keys(esc).soon().keys("[").soon().keys("[").soon().keys("A").end(), lone},
      {"ESC [ [ cut by RETURN", Typing().keys(esc + "[[\r").end(), toBytes(esc + "\r")},
      {"ESC O cut by RETURN", Typing().keys(esc + "O\r").end(), toBytes(esc + "\r")},
      {"ESC O ending in the input", Typing().keys(esc + "O").end(), lone},
  };
  for (const KeyCase& c : cases) {
    ScriptedKeyboard keyboard(c.typing);
    KeyReader reader(keyboard);
    EXPECT_EQ(escaped(c.keys), escaped(keysRead(reader))) << c.what;
  }
}

TEST(KeyReader, AParameterRunPastTheLongestSequenceEndsTheKey) {
  const std::size_t longest = KeyReader::kLongestSequence;
  // The longest that is still one key: parameters, then the final byte.
  const std::string within = esc + "[" + std::string(longest - 1, '1') + "A";
  // One parameter more: the key ends after `longest` of them, and what
  // follows is read as keys.
  const std::string past = esc + "[" + std::string(longest, '1') + "2A";

  ScriptedKeyboard keyboard(Typing().keys(within + past).end());
  KeyReader reader(keyboard);
  EXPECT_EQ(escaped(toBytes(esc + esc + "2A")), escaped(keysRead(reader)));
}

TEST(KeyReader, WaitsForAKeyForGoodAndForTheRestOfASequenceOnlyAWhile) {
  ScriptedKeyboard keyboard(Typing().keys("a" + esc + "[1A" + esc).pause().end());
  KeyReader reader(keyboard);
  EXPECT_EQ(escaped(toBytes("a" + esc + esc)), escaped(keysRead(reader)));
  const std::optional<milliseconds> forGood;
  const std::optional<milliseconds> awhile = KeyReader::kSequenceWait;
  EXPECT_LE(awhile, milliseconds(200));
  EXPECT_EQ((std::vector<std::optional<milliseconds>>{forGood, forGood, awhile, awhile, awhile, forGood, awhile,
                                                      forGood}),
            keyboard.waits);
}

TEST(KeyReader, EndOfInputInsideASequenceIsSeenAgainByTheNextKey) {
  // The keyboard reports the end once; the reader does not ask again.
  ScriptedKeyboard keyboard(Typing().keys(esc + "[").end());
  KeyReader reader(keyboard);
  EXPECT_EQ(std::optional<std::uint8_t>(0x1B), reader.readKey());
  const std::size_t waits = keyboard.waits.size();
  EXPECT_EQ(std::nullopt, reader.readKey());
  EXPECT_EQ(std::nullopt, reader.readKey());
  EXPECT_EQ(waits, keyboard.waits.size());
}

struct DrainCase {
  const char* what;
  Typing typing;
  std::size_t keysBefore;  // keys read before the drain
  Bytes keysAfter;         // what is read after it, the input then ending
};

TEST(KeyReader, DrainDiscardsWhatHasArrivedAndTheRestOfASequenceItCuts) {
  const std::vector<DrainCase> cases = {
      {"nothing typed ahead", Typing().pause().keys("a").end(), 0, toBytes("a")},
      {"keys typed ahead", Typing().keys("ex\r").pause().keys("a").end(), 0, toBytes("a")},
      {"a sequence whose tail has not arrived", Typing().keys("e" + esc + "[").soon().keys("A").pause().keys("n").end(),
       0, toBytes("n")},
      {"F2 cut after ESC O", Typing().keys(esc + "O").soon().keys("Q").pause().keys("n").end(), 0, toBytes("n")},
      {"a lone ESC last", Typing().keys("a" + esc).pause().keys("n").end(), 0, toBytes("n")},
      {"a byte kept from the key before", Typing().keys(esc + "Xy").pause().keys("n").end(), 1, toBytes("n")},
      {"the input ending", Typing().keys("a" + esc + "[").end(), 0, Bytes{}},
  };
  for (const DrainCase& c : cases) {
    ScriptedKeyboard keyboard(c.typing);
    KeyReader reader(keyboard);
    for (std::size_t i = 0; i < c.keysBefore; ++i) reader.readKey();
    reader.drain();
    EXPECT_EQ(escaped(c.keysAfter), escaped(keysRead(reader))) << c.what;
  }
}

}  // namespace
}  // namespace zobrix::testing
