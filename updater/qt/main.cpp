// flash: the VORN-7Q firmware updater. Without arguments its window; with arguments the
// same update from the command line (flash --help), which creates no window at all.
#include <QApplication>
#include <cstdio>

#include "ui/qt/dialog_units.h"
#include "ui/qt/display_check.h"
#include "ui/qt/end_signals.h"
#include "updater/cli/flash_cli.h"
#include "updater/qt/flash_window.h"

int main(int argc, char** argv) {
  if (argc > 1) return vorn::updater::RunFlashCommandLine(argc, argv);
  if (!vorn::DisplayUsable()) {
    std::fprintf(stderr, "%s\n", vorn::NoDisplayText("flash").c_str());
    return vorn::kNoDisplayExitCode;
  }

  QApplication app(argc, argv);
  // Ties the window to flash.desktop, so the desktop shows the entry's name and icon.
  QApplication::setDesktopFileName(QStringLiteral("flash"));
  vorn::SetUpDialogLook();

  vorn::updater::FlashWindow window;
  vorn::updater::UpdaterController& controller = window.Controller();
  if (!window.Initialise()) return 0;
  // From here a port is open: a signal ends the program through the controller.
  vorn::EndSignals endSignals([&controller] { controller.StopRequested(); },
                              &controller.State().stopRequested);
  window.show();
  const int code = app.exec();
  controller.AfterWindow(endSignals.Received() != 0);
  endSignals.EndBySignal();
  return code;
}
