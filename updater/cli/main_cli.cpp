// flash built without its window (no Qt, as on Windows): the command line alone.
#include <cstdio>

#include "base/command_line.h"
#include "updater/cli/flash_cli.h"

int main(int argc, char** argv) {
  if (argc > 1) return vorn::updater::RunFlashCommandLine(argc, argv);
  // The window would wait for the Update button; without it nothing starts unasked.
  std::fprintf(
      stderr, "%s\n",
      vorn::WrongArgumentsLine(
          "flash", "this build has no window: run the update from the command line, with options")
          .c_str());
  return vorn::updater::kExitWrongArguments;
}
