/*
 * Spells out the console texts that tests compare with a captured transcript, and cuts such a
 * transcript after its summary line. The numbers in the summary and member lines both go through
 * fiveColumns, and afterSummary counts on that width and on the two line ends summaryLine writes.
 * A change to the summary's layout therefore has to be made in both places.
 */
#include "support/transcript.h"

#include <algorithm>

#include "support/lbr_writer.h"

namespace zobrix::testing {

std::string banner(std::string_view systemName) {
  return "\r\nZOBRIX for " + std::string(systemName) + "DOS, version 1.06, 10/12/86, Zandrovik\r\n";
}

// Line by line, so that a wrong tab shows in the line it belongs to.
std::string framedMenu() {
  // The left edge stands in column 8 and the tabs take the right edge to column 56, which leaves
  // 47 columns, 9 to 55, between the corners.
  const std::string bar(47, '\xC4');
  return std::string("\r\n") +
         "\t\xDA" + bar + "\xBF\r\n" +
         "\t\xB3\t\t    COMMANDS\t\t\t\xB3\r\n" +
         "\t\xB3\t\t\t\t\t\t\xB3\r\n" +
         "\t\xB3\t ? - Display this menu\t\t\t\xB3\r\n" +
         "\t\xB3\t E - Extract & unsqueeze a member\t\xB3\r\n" +
         "\t\xB3\t Q - Quick extract w/o unsqueezing\t\xB3\r\n" +
         "\t\xB3\t V - View a (viewable) member\t\t\xB3\r\n" +
         "\t\xB3\t P - Page through a member\t\t\xB3\r\n" +
         "\t\xB3\t X - Exit this program\t\t\t\xB3\r\n" +
         "\t\xB3     Anything else skips to the next member\t\xB3\r\n" +
         "\t\xC0" + bar + "\xD9\r\n";
}

std::string plainMenu() {
  return "\r\n"
         "\t\t\tCOMMANDS:\r\n"
         "\r\n"
         "\t\t? - Display this menu\r\n"
         "\t\tE - Extract & unsqueeze a member\r\n"
         "\t\tQ - Quick extract w/o unsqueezing\r\n"
         "\t\tV - View a (viewable) member\r\n"
         "\t\tP - Page through a member\r\n"
         "\t\tX - Exit this program\r\n"
         "\t    Anything else skips to the next member\r\n";
}

std::string fiveColumns(unsigned number) {
  const std::string digits = std::to_string(number);
  // The number may have five digits at most, as the subtraction is unsigned; 42 gives three blanks
  // and "42".
  return std::string(5 - digits.size(), ' ') + digits;
}

std::string summaryLine(const std::string& libraryName, unsigned slots, unsigned freeSlots) {
  return "\r\nLibrary: " + libraryName + "; maximum slots:" + fiveColumns(slots) +
         "; free slots:" + fiveColumns(freeSlots) + "\r\n\r\n";
}

std::string summaryLine(unsigned slots, unsigned freeSlots) { return summaryLine("A:TEST.LBR", slots, freeSlots); }

unsigned kilobytesOf(std::size_t dataBytes) {
  // Nine records give (9 + 7) / 8 = 2 kilobytes, and no bytes at all give 0.
  const std::size_t records = (dataBytes + kLbrRecordSize - 1) / kLbrRecordSize;
  return static_cast<unsigned>((records + 7) / 8);
}

std::string memberLine(unsigned number, std::string name, std::string extension, unsigned kilobytes) {
  name.resize(8, ' ');
  extension.resize(3, ' ');
  // The two backspaces leave the cursor on the blank between > and <.
  return fiveColumns(number) + ". " + name + "." + extension + fiveColumns(kilobytes) + "k    > <\b\b";
}

Bytes afterSummary(const Bytes& console) {
  const std::string text = bytesToString(console);
  const std::string lastField = "; free slots:";
  const std::size_t at = text.find(lastField);
  if (at == std::string::npos) return console;
  const std::size_t end = at + lastField.size() + 5 + 4;  // the count, CR LF CR LF
  // A console that stops inside the summary line gives an empty result, since end is held to its
  // size.
  return Bytes(console.begin() + static_cast<std::ptrdiff_t>(std::min(end, console.size())), console.end());
}

}  // namespace zobrix::testing
