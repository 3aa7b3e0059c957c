/*
 * Shows text, numbers and byte runs on the console and takes keys from it, clearing bit 7 both
 * ways; single characters pass through putChar, runs go out in chunks.
 */
#include "console/console.h"

#include "platform/ascii.h"

namespace zobrix {

namespace {
constexpr int kCountColumns = 5;
constexpr int kNameField = 8;
}  // namespace

void Console::putRun(const std::uint8_t* characters, std::size_t count) {
  std::uint8_t chunk[4096];
  while (count > 0) {
    std::size_t size = count < sizeof chunk ? count : sizeof chunk;
    // The input is const, so bit 7 is cleared in a copy; 10,000 bytes go out as 4,096, 4,096 and
    // 1,808.
    for (std::size_t i = 0; i < size; ++i) chunk[i] = ascii::sevenBit(characters[i]);
    services_.characterOutputRun(chunk, size);
    characters += size;
    count -= size;
  }
}

void Console::newLine() {
  putChar(ascii::kCarriageReturn);
  putChar(ascii::kLineFeed);
}

void Console::putText(const char* text) {
  for (; *text != '\0'; ++text) putChar(static_cast<std::uint8_t>(*text));
}

void Console::putCount(std::uint16_t number) {
  char field[kCountColumns + 1] = {' ', ' ', ' ', ' ', ' ', '\0'};
  int column = kCountColumns - 1;
  do {  // at least once, so that 0 shows as "0"
    // Digits fill from the right, so 42 follows three blanks; 65,535 takes all five columns and no
    // more.
    field[column--] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  putText(field);
}

std::uint8_t Console::readKey() {
  return ascii::upper(ascii::sevenBit(services_.directInput()));
}

std::uint8_t Console::readKeyEcho() {
  std::uint8_t key = readKey();
  if (!ascii::isControl(key)) services_.characterOutput(key);
  return key;
}

std::uint8_t* trimTrailingSpaces(std::uint8_t* position) {
  // The count is tested first, so an all-blank field stops at its start and no byte before it is
  // read.
  for (int moved = 0; moved < kNameField && position[-1] == ascii::kSpace; ++moved) --position;
  return position;
}

}  // namespace zobrix
