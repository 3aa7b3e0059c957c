// The console primitives, driven through the fake system: keys
// go in through fake.keys, every byte shown lands in fake.console.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/bytes.h"
#include "support/fake_dos.h"

namespace zobrix::testing {
namespace {

class ConsolePrimitives : public ::testing::Test {
 protected:
  FakeDos fake;
  Console console{fake};
};

// putChar ---------------------------------------------------------------

struct CharCase {
  std::uint8_t given;
  std::uint8_t shown;
};

TEST_F(ConsolePrimitives, PutCharClearsBitSeven) {
  const std::vector<CharCase> cases = {
      {0xC4, 0x44},  // "D"
      {0x8D, 0x0D},  // moves to the start of the line like CR
      {0x8A, 0x0A}, {0x80, 0x00}, {0xFF, 0x7F}, {0xB3, 0x33},
      {0x41, 0x41}, {0x0D, 0x0D}, {0x00, 0x00}, {0x7F, 0x7F},
  };
  for (const CharCase& c : cases) {
    fake.console.clear();
    console.putChar(c.given);
    EXPECT_TRUE(sameBytes(Bytes{c.shown}, fake.console)) << "putChar of 0x" << std::hex << int{c.given};
  }
}

TEST_F(ConsolePrimitives, PutCharOfEveryByteShowsItsLowSevenBits) {
  Bytes expected;
  for (int c = 0; c < 256; ++c) {
    console.putChar(static_cast<std::uint8_t>(c));
    expected.push_back(static_cast<std::uint8_t>(c & 0x7F));
  }
  EXPECT_TRUE(sameBytes(expected, fake.console));
}

// newLine and putText ---------------------------------------------------

TEST_F(ConsolePrimitives, NewLineIsCarriageReturnThenLineFeed) {
  console.newLine();
  EXPECT_TRUE(sameBytes(toBytes("\r\n"), fake.console));
}

TEST_F(ConsolePrimitives, PutTextOfAnEmptyTextWritesNothing) {
  console.putText("");
  EXPECT_TRUE(fake.console.empty());
}

TEST_F(ConsolePrimitives, PutTextWritesEachByteBeforeTheZeroWithBitSevenCleared) {
  console.putText("Library: \xC4\xB3\x8D\x8A.");
  EXPECT_TRUE(sameBytes(toBytes("Library: D3\r\n."), fake.console));
}

TEST_F(ConsolePrimitives, PutTextStopsAtTheZeroByte) {
  const char text[] = {'A', 'B', '\0', 'C', '\0'};
  console.putText(text);
  EXPECT_TRUE(sameBytes(toBytes("AB"), fake.console));
}

// putCount --------------------------------------------------------------

struct CountCase {
  std::uint16_t number;
  const char* shown;
};

TEST_F(ConsolePrimitives, PutCountIsRightAlignedInExactlyFiveColumns) {
  const std::vector<CountCase> cases = {
      {0, "    0"},     {1, "    1"},     {7, "    7"},     {9, "    9"},     {10, "   10"},
      {64, "   64"},    {99, "   99"},    {100, "  100"},   {432, "  432"},   {999, "  999"},
      {1000, " 1000"},  {4096, " 4096"},  {9999, " 9999"},  {10000, "10000"}, {12345, "12345"},
      {60000, "60000"}, {65532, "65532"}, {65535, "65535"},
  };
  for (const CountCase& c : cases) {
    fake.console.clear();
    console.putCount(c.number);
    EXPECT_TRUE(sameBytes(toBytes(c.shown), fake.console)) << "putCount of " << c.number;
  }
}

TEST_F(ConsolePrimitives, PutCountOfEveryNumberIsFiveColumnsOfItsDecimalDigits) {
  for (std::uint32_t n = 0; n <= 0xFFFF; ++n) {
    fake.console.clear();
    console.putCount(static_cast<std::uint16_t>(n));
    std::string digits = std::to_string(n);
    std::string expected = std::string(5 - digits.size(), ' ') + digits;
    ASSERT_TRUE(sameBytes(toBytes(expected), fake.console)) << "putCount of " << n;
  }
}

// readKey ---------------------------------------------------------------

struct KeyCase {
  std::uint8_t typed;
  std::uint8_t read;
};

TEST_F(ConsolePrimitives, ReadKeyClearsBitSevenAndFoldsLowerCaseLetters) {
  const std::vector<KeyCase> cases = {
      {'q', 'Q'},  {0xF1, 'Q'},  // bit 7 cleared before the comparison
      {'a', 'A'},  {'z', 'Z'},   {0xE1, 'A'}, {0xFA, 'Z'},
      {'Q', 'Q'},  {0xD1, 'Q'},  // upper case stays
      {0x60, 0x60}, {0x7B, 0x7B},  // just outside a..z: unchanged
      {0xE0, 0x60}, {0xFB, 0x7B},
      {'@', '@'},  {'[', '['},   {'?', '?'}, {'e', 'E'}, {'x', 'X'},
      {0x0D, 0x0D}, {0x1B, 0x1B}, {0x18, 0x18}, {0x03, 0x03}, {0x00, 0x00},
      {0x7F, 0x7F}, {0xFF, 0x7F}, {0x80, 0x00}, {0x8D, 0x0D},
  };
  for (const KeyCase& c : cases) {
    fake.keys = {c.typed};
    EXPECT_EQ(console.readKey(), c.read) << "typed 0x" << std::hex << int{c.typed};
  }
  EXPECT_TRUE(fake.console.empty()) << "readKey shows nothing";
}

TEST_F(ConsolePrimitives, ReadKeyOfEveryCodeFollowsTheFoldingRule) {
  for (int typed = 0; typed < 256; ++typed) {
    int expected = typed & 0x7F;
    if (expected >= 0x61 && expected <= 0x7A) expected -= 0x20;
    fake.keys = {static_cast<std::uint8_t>(typed)};
    EXPECT_EQ(console.readKey(), expected) << "typed 0x" << std::hex << typed;
  }
  EXPECT_TRUE(fake.console.empty());
}

TEST_F(ConsolePrimitives, AKeyOfTwoCodesIsTwoKeys) {
  fake.keys = {0x00, 0x3B, 'e'};  // F1 is a zero and then 3Bh
  EXPECT_EQ(console.readKey(), 0x00);
  EXPECT_EQ(console.readKey(), 0x3B);
  EXPECT_EQ(console.readKey(), 'E');
  EXPECT_TRUE(fake.keys.empty());
}

TEST_F(ConsolePrimitives, ReadKeyWhenInputHasEndedEndsTheProgram) {
  fake.keys.clear();
  try {
    console.readKey();
    FAIL() << "readKey returned with no input left";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
  EXPECT_TRUE(fake.console.empty());
}

// readKeyEcho -----------------------------------------------------------

struct EchoCase {
  std::uint8_t typed;
  std::uint8_t read;
  Bytes shown;
};

TEST_F(ConsolePrimitives, ReadKeyEchoShowsTheFoldedKeyFromSpaceUp) {
  const std::vector<EchoCase> cases = {
      {0x0D, 0x0D, {}},       // the return key shows nothing
      {0x1B, 0x1B, {}},       // escape
      {0x18, 0x18, {}},       // Ctrl-X
      {0x03, 0x03, {}},       // Ctrl-C
      {0x00, 0x00, {}},       // first code of a two-code key
      {0x1F, 0x1F, {}},
      {0x8D, 0x0D, {}},       // bit 7 cleared first: no echo
      {0x20, 0x20, {0x20}},   // a space shows a space
      {'e', 'E', {'E'}},      // the echo is the folded key
      {0xE5, 'E', {'E'}},
      {'B', 'B', {'B'}},
      {'?', '?', {'?'}},
      {0x60, 0x60, {0x60}},
      {0x7B, 0x7B, {0x7B}},
      {0x7F, 0x7F, {0x7F}},   // echoed like any key of 0x20 or above
      {0xFF, 0x7F, {0x7F}},
      {0xC4, 0x44, {0x44}},
  };
  for (const EchoCase& c : cases) {
    fake.console.clear();
    fake.keys = {c.typed};
    EXPECT_EQ(console.readKeyEcho(), c.read) << "typed 0x" << std::hex << int{c.typed};
    EXPECT_TRUE(sameBytes(c.shown, fake.console)) << "typed 0x" << std::hex << int{c.typed};
  }
}

// trimTrailingSpaces ----------------------------------------------------

struct TrimCase {
  const char* field;  // exactly eight bytes
  std::size_t kept;   // bytes of the field before the returned position
};

TEST(ConsoleTrimTrailingSpaces, MovesBackOverTheFieldsTrailingBlanksOnly) {
  const std::vector<TrimCase> cases = {
      {"SIXLET  ", 6},      // six letters and two blanks
      {"EIGHTLET", 8},      // eight letters: unchanged
      {"        ", 0},      // eight blanks: the start of the field
      {"A B     ", 3},      // a letter, a blank, a letter, five blanks
      {"ABCDEFG ", 7},
      {"A       ", 1},
      {" A      ", 2},      // a leading blank is inside the name
      {"AB CD EF", 8},      // blanks inside are not touched
      {"ABCDEFG\xA0", 8},   // 0xA0 is not a blank
      {"ABC\xA0    ", 4},
      {"ABCDEFG\t", 8},     // nor is a tab
      {"ABC\x00    ", 4},   // nor a zero byte
  };
  for (const TrimCase& c : cases) {
    // A blank before the field shows that at most eight bytes are passed.
    std::array<std::uint8_t, 12> name{};
    name.fill('#');
    name[0] = 'A';
    name[1] = ' ';
    for (std::size_t i = 0; i < 8; ++i) name[2 + i] = static_cast<std::uint8_t>(c.field[i]);
    const std::array<std::uint8_t, 12> before = name;
    std::uint8_t* field = name.data() + 2;
    std::uint8_t* position = trimTrailingSpaces(field + 8);
    EXPECT_EQ(position - field, static_cast<std::ptrdiff_t>(c.kept)) << "field \"" << escaped(std::string_view(c.field, 8)) << "\"";
    EXPECT_EQ(name, before) << "no byte is changed";
  }
}

TEST(ConsoleTrimTrailingSpaces, TheCallerWritesThePeriodAtTheReturnedPosition) {
  std::array<std::uint8_t, 16> name{};
  const char* text = "A:TEST    ";
  for (std::size_t i = 0; i < 10; ++i) name[i] = static_cast<std::uint8_t>(text[i]);
  std::uint8_t* position = trimTrailingSpaces(name.data() + 10);
  *position++ = '.';
  *position++ = 'L';
  *position++ = 'B';
  *position++ = 'R';
  *position = 0;
  EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "A:TEST.LBR");
}

}  // namespace
}  // namespace zobrix::testing
