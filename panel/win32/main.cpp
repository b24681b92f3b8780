// vornctl on Windows: without arguments its window; with arguments the same logic without
// a window (vornctl --help). Built twice: vornctl.exe for the desktop (no console) and
// vornctl.com for shells (ui/win32/console.h).
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "panel/cli/headless_run.h"
#include "panel/cycle_capture.h"
#include "panel/event_handler.h"
#include "panel/file_menu.h"
#include "panel/panel_engine.h"
#include "panel/record_menu.h"
#include "panel/settings_file.h"
#include "panel/win32/file_dialogs.h"
#include "panel/win32/panel_window.h"
#include "ui/win32/console.h"
#include "ui/win32/console_end.h"
#include "ui/win32/port_dialog.h"
#include "ui/win32/window_clock.h"

int main(int argc, char** argv) {
  using namespace vorn::panel;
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
  PanelWindow window(clock);
  PanelEngine engine(window, clock);
  const vorn::ChoosePortFn choosePort =
      vorn::win32::MakeChoosePort({window.Handle(), vorn::port_dialog::kPanelOffset, {}});
  const auto startPollTimer = [&window] { window.StartPollTimer(kPollPeriodMs); };
  PanelEventHooks hooks;
  hooks.stopPollTimer = [&window] { window.StopPollTimer(); };
  hooks.startPollTimer = startPollTimer;
  hooks.choosePort = choosePort;
  hooks.captureCycles = [&engine] {
    CaptureCycles(engine.State(), engine.View(), engine.Commands(), engine.PauseClock());
  };
  hooks.showCycle = [&engine] { ShowChosenCycle(engine.State(), engine.View()); };
  Win32FileDialogs fileDialogs(window.Handle());
  hooks.openFile = [&] { OpenFile(engine, fileDialogs); };
  hooks.saveFile = [&] { SaveFile(engine, fileDialogs); };
  hooks.recordMeasurements = [&] { ToggleRecord(engine.State(), window, fileDialogs); };
  hooks.saveCapture = [&] { SaveCapture(engine.State(), window, fileDialogs); };
  hooks.saveCapturePicture = [&] { SaveCapturePicture(engine.State(), window, fileDialogs); };
  PanelEventHandler handler(engine, std::move(hooks));
  window.SetEvents(&handler);

  // Ctrl+C, Ctrl+Break or the closing of the console the program runs in (vornctl.com) or
  // was typed in (vornctl.exe) end it as Quit does, without Quit's question (nobody may be
  // there to answer it; a closing console gives 5 s): the settings file written, then the
  // unit and the line back to 9600 baud. With only the window's own run going, that run
  // is ended and the shutdown below follows. Above it a dialog or box may be open with
  // its caller waiting (a file dialog, the port loop): the shutdown then runs at once and
  // the program ends there. Before the port is open there is nothing to put back. A
  // request that comes while an exchange waits for the unit is acted on when the exchange
  // has returned, so the closing exchange never cuts into another.
  bool started = false;
  bool running = false;
  bool endAfterStart = false;
  const auto endNow = [] {
    std::fflush(nullptr);
    std::_Exit(0);
  };
  window.SetOnEndRequested([&] {
    if (!started) {
      if (!engine.Port().IsOpen()) endNow();
      // The start-up exchange is under way: the shutdown follows it below.
      endAfterStart = true;
      return;
    }
    SaveSettingsFile(engine.Settings(), engine.State(), engine.View(), engine.StartupFile());
    if (running && IsWindowEnabled(window.Handle())) {
      window.EndWindow(0);
      return;
    }
    window.SetEvents(nullptr);
    window.StopPollTimer();
    engine.Shutdown();
    endNow();
  });
  vorn::win32::AttachToParentConsole();
  vorn::win32::ConsoleEnd consoleEnd(window.Handle(), kEndRequested);

  // Shown first, so that the port dialog can sit at its place over the panel, and painted
  // once with its placeholders while the unit is set up.
  window.Show();
  // Without a port the dialog has already ended the program.
  if (!engine.WindowStart({choosePort, startPollTimer})) return 0;
  started = true;
  if (endAfterStart) {
    SaveSettingsFile(engine.Settings(), engine.State(), engine.View(), engine.StartupFile());
    window.SetEvents(nullptr);
    window.StopPollTimer();
    engine.Shutdown();
    return 0;
  }

  // Quit, the close box or the console's stop end the run.
  running = true;
  window.Run();
  window.SetEvents(nullptr);
  window.StopPollTimer();
  engine.Shutdown();
  return 0;
}
