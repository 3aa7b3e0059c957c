// The plain build: the command menu without a frame.
#include "driver/main.h"

namespace {

// showMenu starts a new line before this block, so the leading line break leaves a blank line
// above the title.
constexpr unsigned char kPlainMenu[] =
    "\r\n"
    "\t\t\tCOMMANDS:\r\n"
    "\r\n"
    "\t\t? - Display this menu\r\n"
    "\t\tE - Extract & unsqueeze a member\r\n"
    "\t\tQ - Quick extract w/o unsqueezing\r\n"
    "\t\tV - View a (viewable) member\r\n"
    "\t\tP - Page through a member\r\n"
    "\t\tX - Exit this program\r\n"
    "\t    Anything else skips to the next member\r\n";

}  // namespace

int main(int argc, char** argv) {
  // One less than the array, to drop the literal's closing zero.
  return zobrix::runMain(argc, argv, {kPlainMenu, sizeof kPlainMenu - 1});
}
