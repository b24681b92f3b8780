// vornctl: the VORN-7Q control panel. Without arguments its window; with arguments the
// same logic without a window (vornctl --help), which needs no display.
#include <QApplication>
#include <cstdio>

#include "panel/cli/headless_run.h"
#include "panel/qt/window_run.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/display_check.h"

int main(int argc, char** argv) {
  using namespace vorn::panel;
  if (argc > 1) return RunHeadlessCommandLine(argc, argv);
  if (!vorn::DisplayUsable()) {
    std::fprintf(stderr, "%s\n", vorn::NoDisplayText("vornctl").c_str());
    return vorn::kNoDisplayExitCode;
  }
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("vornctl"));
  vorn::SetUpDialogLook();
  return RunPanelWindow();
}
