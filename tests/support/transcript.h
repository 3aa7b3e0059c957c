// The console texts the program is expected to write, stated once for every
// test that compares a transcript. They are written out here by hand, not
// taken from the program, so that a change to what it prints fails the tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/bytes.h"

namespace zobrix::testing {

// The fixed texts are inline variables, so that the case tables the test
// files build before main() find them initialized.

// The banner with a line end on either side; systemName is "MS-", or
// "Concurrent PC " when the offset of interrupt vector E0h is not zero.
std::string banner(std::string_view systemName = "MS-");

// What stands after the banner when no library is named.
inline const std::string kUsage =
    "\tUSAGE: \"ZOBRIX [D:]LibraryName[.LBR]\"\r\n"
    "\t   or  \"ZOBRIX D:\" if only one LBR on D:";

// The command menus of the two builds, each with the line end before it:
// the framed one in code page 437 box pieces, the plain one in tabs only.
std::string framedMenu();
std::string plainMenu();

// A number right-aligned in five columns, as in the summary and member lines.
std::string fiveColumns(unsigned number);

// The summary line of the opened library and the empty line after it.
std::string summaryLine(const std::string& libraryName, unsigned slots, unsigned freeSlots);
// The same for A:TEST.LBR, the library most tests open.
std::string summaryLine(unsigned slots, unsigned freeSlots);

// The size a member line shows for a member of that many data bytes: whole
// records, then kilobytes of 8 records, both rounded up.
unsigned kilobytesOf(std::size_t dataBytes);

// The member line up to the key, its prompt included. name and extension are
// the bytes as shown, padded here with blanks to their 8 and 3 columns.
std::string memberLine(unsigned number, std::string name, std::string extension, unsigned kilobytes);

// Everything the console received after the summary line and the empty line
// that follows it; the whole console when there is no summary line.
Bytes afterSummary(const Bytes& console);

// What E and Q ask before they write anything.
inline const std::string kDestinationPrompt = "\r\nEnter destination drive A: to P: (CR=default): ";
// What P shows before the member's text.
inline const std::string kPagingNotice = "CTL-X cancels, SPACE advances a line, RETURN advances a page\r\n\n";
// Before a squeezed member's stored name.
inline const std::string kUnsqueezing = "  unsqueezing -> ";
// The end of a complete extraction.
inline const std::string kDone = "DONE.\r\n";

// Why an extraction or a view stopped.
inline const std::string kCannotMake = "Error making output file";
inline const std::string kWriteFailed = "Error writing to output";
inline const std::string kDiskFull = "Error writing to output file, disk may be full";
inline const std::string kReadFailed = "Error reading library file";
inline const std::string kNoRoom = "No room for Huffman tree\r\n";
inline const std::string kBadTree = "Bad Huffman tree";

// Why no library was opened.
inline const std::string kNotFound = "Library file not found";
inline const std::string kPrematureEnd = "Premature End of File";

}  // namespace zobrix::testing
