#pragma once
// vornctl's window from its start to its end, as the program runs it without arguments:
// the window, its clock, the engine and the event handling wired together, the start-up
// (port loop and exchange), the modal run, and the shutdown exchange. SIGINT, SIGTERM
// and SIGHUP end it as the close box does, wherever it is (a dialog open, the start-up
// exchange), and the process then ends by that signal, so that a shell reports 130, 143
// or 129 and a loop around it stops.
//
//   QApplication app(argc, argv);
//   vorn::SetUpDialogLook();
//   return RunPanelWindow();
//
// Needs the QApplication; UI thread.

#include <functional>

namespace vorn::panel {

class PanelWindow;

struct PanelWindowRun {
  // Called once the start-up exchange has ended, as the window's run begins: a test that
  // runs the program opens a dialog from here, as the operator would.
  std::function<void(PanelWindow& window)> started;
};

// The exit status (0) once the window has ended by Quit or its close box; a stop signal
// ends the process by that signal instead.
int RunPanelWindow(const PanelWindowRun& run = {});

}  // namespace vorn::panel
