#include "panel/qt/window_run.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "panel/panel_controller.h"
#include "panel/panel_engine.h"
#include "panel/qt/panel_window.h"
#include "panel/qt/plan_dialog.h"
#include "panel/qt/script_file_dialogs.h"
#include "ui/qt/end_signals.h"
#include "ui/qt/port_dialog.h"
#include "ui/qt/window_clock.h"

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

// The Qt window as the controller's face: its dialogs, its modal run and the process's
// end by a stop signal.
class QtPanelFace final : public PanelFace {
 public:
  QtPanelFace(PanelWindow& window, EndSignals& endSignals)
      : window_(window),
        endSignals_(endSignals),
        portDialog_(MakeChoosePort({window.ClientArea(), kPanelPortDialogOffset, QIcon(), {}})),
        fileDialogs_(&window),
        planWindow_(&window, fileDialogs_) {}

  void SetEvents(PanelEvents* events) override { window_.SetEvents(events); }
  void ShowWindow() override {
    window_.show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  void StartPollTimer(int periodMs) override { window_.StartPollTimer(periodMs); }
  void StopPollTimer() override { window_.StopPollTimer(); }
  void RunWindow() override { window_.exec(); }
  bool WindowOpen() const override { return window_.isVisible(); }
  bool WindowOnTop() const override { return QApplication::activeModalWidget() == &window_; }
  PortDialogEnd ChoosePort(SerialPort& port, PortChoice& choice) override {
    return portDialog_(port, choice);
  }
  FileDialogs& ScriptDialogs() override { return fileDialogs_; }
  SaveDialogs& RecordDialogs() override { return fileDialogs_; }
  PlanWindow* TestPlanWindow() override { return &planWindow_; }
  void EndByStopSignal() override { endSignals_.EndBySignal(); }
  [[noreturn]] void EndProcessNow() override {
    std::fflush(nullptr);
    endSignals_.EndBySignal();
    EndProgramNow(0);
  }

 private:
  PanelWindow& window_;
  EndSignals& endSignals_;
  ChoosePortFn portDialog_;
  ScriptFileDialogs fileDialogs_;
  QtPlanWindow planWindow_;
};

}  // namespace

int RunPanelWindow(const PanelWindowRun& run) {
  // Declared in this order so that the reader thread (the engine's) has stopped before the
  // window it posts to goes away.
  PanelWindow window;
  // Waits for the unit keep the window answering.
  WindowClock clock;
  PanelEngine engine(window, clock);
  const ShutdownAtExit lostDisplay(engine);
  // SIGINT, SIGTERM and SIGHUP end the program as the close box does (PanelController).
  PanelController* controller = nullptr;
  EndSignals endSignals([&controller] {
    if (controller != nullptr) controller->OnStopSignal();
  });
  QtPanelFace face(window, endSignals);
  PanelController panel(engine, face);
  controller = &panel;
  return panel.Run([&] {
    if (run.started) run.started(window);
  });
}

}  // namespace vorn::panel
