#include "driver/main.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix_dos.h"

namespace zobrix {

namespace {

// Decided once: what a terminal on standard output needs.
ConsoleTranslation consoleTranslation() {
  ConsoleTranslation translation;
  if (!isatty(STDOUT_FILENO)) return translation;
  translation.caretControls = true;
  std::setlocale(LC_CTYPE, "");
  translation.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  return translation;
}

}  // namespace

int runMain(int argc, char** argv, MenuBlock menu) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  PosixDos dos(arguments, drivesFromEnvironment(), consoleTranslation());
  return runProgram(dos, menu);
}

}  // namespace zobrix
