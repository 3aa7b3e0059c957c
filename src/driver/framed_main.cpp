// The framed build: the command menu drawn with code page 437 box bytes.
#include "driver/main.h"

namespace {

// The tabs count on stops every eight columns: both borders stand on one, at columns 8 and 56
// (from 0). A changed text may need another number of tabs before its right border: the E line
// ends at column 49 and takes one, the ? line ends at 38 and takes three.
constexpr unsigned char kFramedMenu[] =
    "\r\n"
    "\t\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
    "\t\xB3\t\t    COMMANDS\t\t\t\xB3\r\n"
    "\t\xB3\t\t\t\t\t\t\xB3\r\n"
    "\t\xB3\t ? - Display this menu\t\t\t\xB3\r\n"
    "\t\xB3\t E - Extract & unsqueeze a member\t\xB3\r\n"
    "\t\xB3\t Q - Quick extract w/o unsqueezing\t\xB3\r\n"
    "\t\xB3\t V - View a (viewable) member\t\t\xB3\r\n"
    "\t\xB3\t P - Page through a member\t\t\xB3\r\n"
    "\t\xB3\t X - Exit this program\t\t\t\xB3\r\n"
    "\t\xB3     Anything else skips to the next member\t\xB3\r\n"
    "\t\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9\r\n";

}  // namespace

int main(int argc, char** argv) {
  // The size leaves out the literal's closing zero, which showMenu would otherwise send as well.
  return zobrix::runMain(argc, argv, {kFramedMenu, sizeof kFramedMenu - 1});
}
