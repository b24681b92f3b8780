// vornctl built without its window (no Qt, as on Windows): the command line alone.
#include <cstdio>

#include "base/command_line.h"
#include "panel/cli/headless_run.h"

int main(int argc, char** argv) {
  if (argc > 1) return vorn::panel::RunHeadlessCommandLine(argc, argv);
  // The window would start polling the unit; without it nothing starts unasked.
  std::fprintf(
      stderr, "%s\n",
      vorn::WrongArgumentsLine(
          "vornctl", "this build has no window: run it from the command line, with options")
          .c_str());
  return vorn::panel::kHeadlessWrongArguments;
}
