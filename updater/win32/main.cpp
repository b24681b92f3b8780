// flash on Windows: without arguments its window; with arguments the update from the
// command line (flash --help). Built twice: flash.exe for the desktop (no console) and
// flash.com for shells (ui/win32/console.h).
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "ui/win32/console.h"
#include "ui/win32/console_end.h"
#include "updater/cli/flash_cli.h"
#include "updater/win32/flash_window.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    vorn::win32::UseParentConsole();
    return vorn::updater::RunFlashCommandLine(argc, argv);
  }
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  vorn::updater::FlashWindow window;
  vorn::updater::UpdaterController& controller = window.Controller();
  if (!controller.Start()) return 0;
  // From here a port is open: Ctrl+C, Ctrl+Break or the closing of the console the program
  // runs in (flash.com) or was typed in (flash.exe) end it through the controller, by the
  // update's own stop rules.
  vorn::win32::AttachToParentConsole();
  vorn::win32::ConsoleEnd consoleEnd(window.Handle(), vorn::updater::kEndRequested,
                                     &controller.State().stopRequested);
  window.Show();
  const int code = window.Run();
  controller.AfterWindow(consoleEnd.Signals().Received() != 0);
  consoleEnd.Signals().EndBySignal();
  return code;
}
