// flash built without its window (no Qt, as on Windows): the command line alone.
#include <cstdio>

#include "updater/cli/flash_cli.h"

int main(int argc, char** argv) {
  if (argc > 1) return vorn::updater::RunFlashCommandLine(argc, argv);
  // The window would wait for the Update button; without it nothing starts unasked.
  std::fprintf(stderr,
               "flash: this build has no window; run the update from the command line.\n"
               "Try 'flash --help' for more information.\n");
  return vorn::updater::kExitWrongArguments;
}
