#include "panel/qt/window_run.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "panel/cycle_capture.h"
#include "panel/event_handler.h"
#include "panel/file_menu.h"
#include "panel/panel_engine.h"
#include "panel/qt/panel_window.h"
#include "panel/qt/script_file_dialogs.h"
#include "panel/qt/window_clock.h"
#include "panel/record_menu.h"
#include "ui/qt/end_signals.h"
#include "ui/qt/port_dialog.h"

namespace vorn::panel {

namespace {

// The engine whose shutdown exchange must still run when the process ends under the
// window's feet: when the X connection breaks, Qt ends the program through exit(), and
// the unit would stay at 115200 baud, deaf to the next start's settings.
PanelEngine* engineToShutDown = nullptr;

void ShutDownAtExit() {
  if (engineToShutDown != nullptr) engineToShutDown->Shutdown();
}

// Registers the engine for the duration of the run; a normal end has shut it down already.
class ShutdownAtExit {
 public:
  explicit ShutdownAtExit(PanelEngine& engine) {
    engineToShutDown = &engine;
    std::atexit(ShutDownAtExit);
  }
  ~ShutdownAtExit() { engineToShutDown = nullptr; }
  ShutdownAtExit(const ShutdownAtExit&) = delete;
  ShutdownAtExit& operator=(const ShutdownAtExit&) = delete;
};

}  // namespace

int RunPanelWindow(const PanelWindowRun& run) {
  // Declared in this order so that the reader thread (the engine's) has stopped before the
  // window it posts to goes away.
  PanelWindow window;
  // Waits for the unit keep the window answering.
  PanelWindowClock clock;
  PanelEngine engine(window, clock);
  const ShutdownAtExit lostDisplay(engine);
  const ChoosePortFn portDialog =
      MakeChoosePort({window.ClientArea(), kPanelPortDialogOffset, QIcon(), {}});
  const auto startPollTimer = [&window] { window.StartPollTimer(kPollPeriodMs); };

  // SIGINT, SIGTERM and SIGHUP end the program as the close box does. With only the
  // window's own run going, that run is ended and the shutdown below follows. Above it a
  // dialog may be open with its caller waiting (a file dialog, the port loop): the
  // shutdown then runs at once and the program ends there. Before the port is open there
  // is nothing to put back. A signal that comes while an exchange waits for the unit is
  // acted on when the exchange has ended (the handler holds it back), so the closing
  // exchange never cuts into another. Each end is by the signal itself.
  bool started = false;
  bool running = false;
  bool endAfterStart = false;
  std::function<void()> onSignal;
  EndSignals endSignals([&] {
    if (onSignal) onSignal();
  });
  const auto endNow = [&endSignals] {
    std::fflush(nullptr);
    endSignals.EndBySignal();
    EndProgramNow(0);
  };
  const auto shutDownAndEnd = [&] {
    window.SetEvents(nullptr);
    engine.Shutdown();
    endNow();
  };

  // The port dialog, at start-up and for "Comm Port". A signal held back behind the
  // exchange that left the last port (its close exchange) is acted on here, before a
  // dialog that would keep it waiting for the operator: the port is closed as the
  // dialog would close it, so its unit hears the close exchange once.
  const ChoosePortFn choosePort = [&](SerialPort& port, PortChoice& choice) {
    if (endSignals.Received() != 0) {
      port.ClosePort();
      if (started) shutDownAndEnd();
      endNow();
    }
    return portDialog(port, choice);
  };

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

  onSignal = [&] {
    handler.Deliver([&] {
      if (!started) {
        if (!engine.Port().IsOpen()) endNow();
        // The start-up exchange has just ended: the shutdown follows it below.
        endAfterStart = true;
        return;
      }
      if (running && QApplication::activeModalWidget() == &window) {
        window.done(0);
        return;
      }
      shutDownAndEnd();
    });
  };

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
    std::fflush(nullptr);
    endSignals.EndBySignal();
    return 0;
  }

  // Quit or the close box end the modal run.
  running = true;
  if (run.started) run.started(window);
  window.exec();
  window.SetEvents(nullptr);
  engine.Shutdown();
  // Ended by a stop signal: the process ends by it.
  std::fflush(nullptr);
  endSignals.EndBySignal();
  return 0;
}

}  // namespace vorn::panel
