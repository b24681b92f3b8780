// vornctl: the VORN-7Q control panel. Without arguments its window; with arguments the
// same logic without a window (vornctl --help), which needs no display.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "panel/cli/headless_run.h"
#include "panel/cycle_capture.h"
#include "panel/event_handler.h"
#include "panel/file_menu.h"
#include "panel/panel_engine.h"
#include "panel/qt/panel_window.h"
#include "panel/qt/script_file_dialogs.h"
#include "panel/qt/window_clock.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/display_check.h"
#include "ui/qt/end_signals.h"
#include "ui/qt/port_dialog.h"

namespace {

// The engine whose shutdown exchange must still run when the process ends under the
// window's feet: when the X connection breaks, Qt ends the program through exit(), and
// the unit would stay at 115200 baud, deaf to the next start's settings.
vorn::panel::PanelEngine* engineToShutDown = nullptr;

void ShutDownAtExit() {
  if (engineToShutDown != nullptr) engineToShutDown->Shutdown();
}

// Registers the engine for the duration of main; a normal end has shut it down already.
class ShutdownAtExit {
 public:
  explicit ShutdownAtExit(vorn::panel::PanelEngine& engine) {
    engineToShutDown = &engine;
    std::atexit(ShutDownAtExit);
  }
  ~ShutdownAtExit() { engineToShutDown = nullptr; }
  ShutdownAtExit(const ShutdownAtExit&) = delete;
  ShutdownAtExit& operator=(const ShutdownAtExit&) = delete;
};

}  // namespace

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

  // Declared in this order so that the reader thread (the engine's) has stopped before the
  // window it posts to goes away.
  PanelWindow window;
  // Waits for the unit keep the window answering.
  PanelWindowClock clock;
  PanelEngine engine(window, clock);
  const ShutdownAtExit lostDisplay(engine);
  const vorn::ChoosePortFn choosePort =
      vorn::MakeChoosePort({window.ClientArea(), vorn::kPanelPortDialogOffset, QIcon(), {}});
  const auto startPollTimer = [&window] { window.StartPollTimer(kPollPeriodMs); };
  PanelEventHooks hooks;
  hooks.stopPollTimer = [&window] { window.StopPollTimer(); };
  hooks.startPollTimer = startPollTimer;
  hooks.choosePort = choosePort;
  hooks.captureCycles = [&engine] {
    CaptureCycles(engine.State(), engine.View(), engine.Commands(), engine.PauseClock());
  };
  hooks.showCycle = [&engine] { ShowChosenCycle(engine.State(), engine.View()); };
  ScriptFileDialogs fileDialogs(&window);
  hooks.openFile = [&] { OpenFile(engine, fileDialogs); };
  hooks.saveFile = [&] { SaveFile(engine, fileDialogs); };
  hooks.recordMeasurements = [&] { ToggleRecord(engine.State(), window, fileDialogs); };
  hooks.saveCapture = [&] { SaveCapture(engine.State(), window, fileDialogs); };
  hooks.saveCapturePicture = [&] { SaveCapturePicture(engine.State(), window, fileDialogs); };
  PanelEventHandler handler(engine, std::move(hooks));
  window.SetEvents(&handler);

  // SIGINT, SIGTERM and SIGHUP end the program as the close box does. With only the
  // window's own run going, that run is ended and the shutdown below follows. Above it a
  // dialog may be open with its caller waiting (a file dialog, the port loop): the
  // shutdown then runs at once and the program ends there. Before the port is open there
  // is nothing to put back. A signal that comes while an exchange waits for the unit is
  // acted on when the exchange has ended (the handler holds it back), so the closing
  // exchange never cuts into another.
  bool started = false;
  bool running = false;
  bool endAfterStart = false;
  vorn::EndSignals endSignals([&] {
    handler.Deliver([&] {
      if (!started) {
        if (!engine.Port().IsOpen()) vorn::EndProgramNow(0);
        // The start-up exchange has just ended: the shutdown follows it below.
        endAfterStart = true;
        return;
      }
      if (running && QApplication::activeModalWidget() == &window) {
        window.done(0);
        return;
      }
      window.SetEvents(nullptr);
      engine.Shutdown();
      vorn::EndProgramNow(0);
    });
  });

  // The window's initialisation: shown first, so that the port dialog can sit at its place
  // over the panel, and painted once with its placeholders while the unit is set up.
  window.show();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  bool portOpen = false;
  handler.Deliver([&] {
    portOpen = engine.WindowStart({choosePort, startPollTimer});
    started = portOpen;
  });
  // Without a port the dialog has already ended the program.
  if (!portOpen) return 0;
  // A stop signal, or the close box, during the start-up exchange.
  if (endAfterStart || !window.isVisible()) {
    window.SetEvents(nullptr);
    engine.Shutdown();
    return 0;
  }

  // Quit or the close box end the modal run.
  running = true;
  window.exec();
  window.SetEvents(nullptr);
  engine.Shutdown();
  return 0;
}
