/*
 * Turns the program's arguments into what DOS would have left in memory: a length-prefixed command
 * tail and an FCB for the first argument. buildProgramSegmentPrefix cuts the directory off that
 * argument, has parseFileName split the rest into drive, name and extension, then stores the
 * directory and the component as typed beside the parsed fields. With no arguments the FCB gets
 * blank fields.
 */
#include "platform/command_line.h"

#include <algorithm>

#include "platform/ascii.h"

namespace zobrix {

namespace {

constexpr std::size_t kTailTextMax = 126;  // the length byte and CR take the rest

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSeparator(char c) { return std::string_view(".:;,=+").find(c) != std::string_view::npos; }
bool isTerminator(char c) {
  return ascii::isControl(static_cast<std::uint8_t>(c)) || isBlank(c) ||
         std::string_view(".:;,=+/\"[]<>|").find(c) != std::string_view::npos;
}

// Copies one field up to a terminator; characters beyond its width are
// skipped, and "*" fills what is left of it with "?".
template <std::size_t N>
std::size_t parseField(std::string_view text, std::size_t at, std::array<std::uint8_t, N>& field) {
  field.fill(' ');
  std::size_t filled = 0;
  for (; at < text.size() && !isTerminator(text[at]); ++at) {
    if (text[at] == '*') {
      std::fill(field.begin() + static_cast<std::ptrdiff_t>(filled), field.end(), '?');
      filled = N;
    } else if (filled < N) {
      field[filled++] = static_cast<std::uint8_t>(ascii::upper(text[at]));
    }
  }
  return at;
}

}  // namespace

Fcb parseFileName(std::string_view text) {
  Fcb fcb;
  std::size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  if (at < text.size() && isSeparator(text[at])) {
    ++at;
    while (at < text.size() && isBlank(text[at])) ++at;
  }
  if (at + 1 < text.size() && text[at + 1] == ':') {
    char letter = ascii::upper(text[at]);
    if (letter >= 'A' && letter <= 'Z') {
      fcb.drive = static_cast<std::uint8_t>(letter - 'A' + 1);
      at += 2;
    }
  }
  at = parseField(text, at, fcb.name);
  // Only a period leads to an extension: the name in "READ ME.LBR" stops at the blank, so its
  // extension stays blank.
  if (at < text.size() && text[at] == '.') ++at;
  else at = text.size();  // no extension given
  parseField(text, at, fcb.extension);
  return fcb;
}

ProgramSegmentPrefix buildProgramSegmentPrefix(const std::vector<std::string>& arguments) {
  ProgramSegmentPrefix psp;
  std::string tail;
  for (const std::string& argument : arguments) tail += " " + argument;
  // Cut to 126 so that the CR below lands at index 127 at most, the last byte of the array.
  if (tail.size() > kTailTextMax) tail.resize(kTailTextMax);
  psp.commandTail[0] = static_cast<std::uint8_t>(tail.size());
  std::copy(tail.begin(), tail.end(), psp.commandTail.begin() + 1);
  psp.commandTail[1 + tail.size()] = ascii::kCarriageReturn;

  if (arguments.empty()) {
    psp.firstArgument = parseFileName("");
    return psp;
  }
  std::string_view argument = arguments.front();
  std::string directory;
  std::size_t slash = argument.rfind('/');
  if (slash != std::string_view::npos) {
    directory = std::string(argument.substr(0, slash + 1));
    argument.remove_prefix(slash + 1);
  }
  psp.firstArgument = parseFileName(argument);
  // For "dir/b:x.lbr" parseFileName has set drive 2, which is dropped here.
  if (!directory.empty()) psp.firstArgument.drive = 0;  // the path names the place
  psp.firstArgument.directory = directory;

  std::string_view component = argument;
  // "b:Games.lbr" is kept as "Games.lbr"; after a directory, "b:" stays part of the name.
  if (directory.empty() && component.size() >= 2 && component[1] == ':') component.remove_prefix(2);
  psp.firstArgument.givenName = std::string(component);
  return psp;
}

}  // namespace zobrix
