// vornctl on Windows: without arguments its window; with arguments the same logic without
// a window (vornctl --help). Built twice: vornctl.exe for the desktop (no console) and
// vornctl.com for shells (ui/win32/console.h).
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

#include "panel/cli/headless_run.h"
#include "panel/panel_controller.h"
#include "panel/panel_engine.h"
#include "panel/win32/file_dialogs.h"
#include "panel/win32/panel_window.h"
#include "ui/win32/console.h"
#include "ui/win32/console_end.h"
#include "ui/win32/port_dialog.h"
#include "ui/win32/window_clock.h"

namespace {

using namespace vorn::panel;

// The Win32 window as the controller's face.
class Win32PanelFace final : public PanelFace {
 public:
  explicit Win32PanelFace(PanelWindow& window)
      : window_(window),
        portDialog_(
            vorn::win32::MakeChoosePort({window.Handle(), vorn::port_dialog::kPanelOffset, {}})),
        fileDialogs_(window.Handle()) {}

  void SetEvents(PanelEvents* events) override { window_.SetEvents(events); }
  void ShowWindow() override { window_.Show(); }
  void StartPollTimer(int periodMs) override { window_.StartPollTimer(periodMs); }
  void StopPollTimer() override { window_.StopPollTimer(); }
  void RunWindow() override { window_.Run(); }
  bool WindowOpen() const override { return IsWindowVisible(window_.Handle()) != FALSE; }
  // A dialog or box above the window disables it.
  bool WindowOnTop() const override { return IsWindowEnabled(window_.Handle()) != FALSE; }
  vorn::PortDialogEnd ChoosePort(vorn::SerialPort& port, vorn::PortChoice& choice) override {
    return portDialog_(port, choice);
  }
  FileDialogs& ScriptDialogs() override { return fileDialogs_; }
  SaveDialogs& RecordDialogs() override { return fileDialogs_; }
  // Windows ends no program by a signal: exit status 0, as after the close box.
  void EndByStopSignal() override {}
  [[noreturn]] void EndProcessNow() override {
    std::fflush(nullptr);
    std::_Exit(0);
  }

 private:
  PanelWindow& window_;
  vorn::ChoosePortFn portDialog_;
  Win32FileDialogs fileDialogs_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    vorn::win32::UseParentConsole();
    return RunHeadlessCommandLine(argc, argv);
  }
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  // Declared in this order so that the reader thread (the engine's) has stopped before the
  // window it posts to goes away.
  vorn::win32::WindowClock clock;
  PanelWindow window;
  PanelEngine engine(window, clock);
  Win32PanelFace face(window);
  PanelController controller(engine, face);
  // Ctrl+C, Ctrl+Break or the closing of the console the program runs in (vornctl.com) or
  // was typed in (vornctl.exe) end it as a stop signal does on Linux (PanelController),
  // and the close box as the controller says.
  window.SetOnEndRequested([&controller] { controller.OnStopSignal(); });
  window.SetOnClose([&controller] { controller.OnCloseBox(); });
  vorn::win32::AttachToParentConsole();
  vorn::win32::ConsoleEnd consoleEnd(window.Handle(), kEndRequested);
  return controller.Run();
}
