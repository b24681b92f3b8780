// vornctl built without its window (no Qt, as on Windows): the command line alone.
#include <cstdio>

#include "panel/cli/headless_run.h"

int main(int argc, char** argv) {
  if (argc > 1) return vorn::panel::RunHeadlessCommandLine(argc, argv);
  // The window would start polling the unit; without it nothing starts unasked.
  std::fprintf(stderr,
               "vornctl: this build has no window; run it from the command line.\n"
               "Try 'vornctl --help' for more information.\n");
  return vorn::panel::kHeadlessWrongArguments;
}
