#include "panel/panel_controller.h"

#include <cstdio>
#include <utility>

#include "panel/control_ids.h"
#include "panel/cycle_capture.h"

namespace vorn::panel {

PanelController::PanelController(PanelEngine& engine, PanelFace& face)
    : engine_(engine), face_(face), handler_(engine, Hooks()) {}

PanelEventHooks PanelController::Hooks() {
  PanelEventHooks hooks;
  hooks.stopPollTimer = [this] { face_.StopPollTimer(); };
  hooks.startPollTimer = [this] { face_.StartPollTimer(kPollPeriodMs); };
  hooks.choosePort = [this](SerialPort& port, PortChoice& choice) {
    return ChoosePort(port, choice);
  };
  hooks.captureCycles = [this] {
    CaptureCycles(engine_.State(), engine_.View(), engine_.Commands(), engine_.PauseClock());
  };
  hooks.showCycle = [this] { ShowChosenCycle(engine_.State(), engine_.View()); };
  hooks.openFile = [this] { OpenFile(engine_, face_.ScriptDialogs()); };
  hooks.saveFile = [this] { SaveFile(engine_, face_.ScriptDialogs()); };
  hooks.recordMeasurements = [this] {
    ToggleRecord(engine_.State(), engine_.View(), face_.RecordDialogs());
  };
  hooks.saveCapture = [this] {
    SaveCapture(engine_.State(), engine_.View(), face_.RecordDialogs());
  };
  hooks.saveCapturePicture = [this] {
    SaveCapturePicture(engine_.State(), engine_.View(), face_.RecordDialogs());
  };
  hooks.runTestPlan = [this] {
    if (PlanWindow* window = face_.TestPlanWindow()) RunTestPlanFromMenu(engine_, *window);
  };
  return hooks;
}

int PanelController::Run(const std::function<void()>& started) {
  face_.SetEvents(&handler_);
  face_.ShowWindow();
  if (face_.TestPlanWindow() == nullptr) engine_.View().Enable(kRunTestPlanMenu, false);
  // Input that comes during the start-up exchange waits for its end.
  bool portOpen = false;
  handler_.Deliver([this, &portOpen] {
    StartupHooks hooks;
    hooks.choosePort = [this](SerialPort& port, PortChoice& choice) {
      return ChoosePort(port, choice);
    };
    hooks.startPollTimer = [this] { face_.StartPollTimer(kPollPeriodMs); };
    portOpen = engine_.WindowStart(hooks);
    started_ = portOpen;
  });
  // Without a port the dialog has already ended the program.
  if (!portOpen) return 0;
  // A stop signal, or the close box, during the start-up exchange.
  if (endAfterStart_ || closeAsked_ || !face_.WindowOpen()) {
    ShutDown();
    face_.EndByStopSignal();
    return 0;
  }
  // Quit, the close box or a stop signal end the window's run.
  running_ = true;
  if (started) started();
  face_.RunWindow();
  ShutDown();
  face_.EndByStopSignal();
  return 0;
}

void PanelController::ShutDown() {
  face_.SetEvents(nullptr);
  face_.StopPollTimer();
  engine_.Shutdown();
  std::fflush(nullptr);
}

void PanelController::ShutDownAndEnd() {
  ShutDown();
  face_.EndProcessNow();
}

void PanelController::OnStopSignal() {
  stopAsked_ = true;
  // Acted on once an exchange that waits for the unit has ended, so that the closing
  // exchange never cuts into another.
  handler_.Deliver([this] {
    if (!started_) {
      // Before the port is open there is nothing to put back.
      if (!engine_.Port().IsOpen()) face_.EndProcessNow();
      // The start-up exchange has just ended: the shutdown follows it in Run.
      endAfterStart_ = true;
      return;
    }
    if (running_ && face_.WindowOnTop()) {
      engine_.View().EndWindow(0);
      return;
    }
    // A dialog or box above the window, its caller waiting: the shutdown at once.
    ShutDownAndEnd();
  });
}

void PanelController::OnCloseBox() {
  handler_.Deliver([this] {
    closeAsked_ = true;
    engine_.View().EndWindow(0);
  });
}

PortDialogEnd PanelController::ChoosePort(SerialPort& port, PortChoice& choice) {
  // A stop signal held back behind the exchange that left the last port (its closing
  // exchange) is acted on here, before a dialog that would keep it waiting for the
  // operator: the port is closed as the dialog would close it, so its unit hears the
  // closing exchange once.
  if (stopAsked_) {
    port.ClosePort();
    if (started_) ShutDownAndEnd();
    face_.EndProcessNow();
  }
  return face_.ChoosePort(port, choice);
}

HeadlessVerdict JudgeHeadlessRun(const HeadlessRunEnd& end, const std::string& portName) {
  if (end.status != kHeadlessDone) return {end.status, {}};
  if (!end.linkLost) return {kHeadlessDone, {}};
  if (end.linkBack) return {kHeadlessLinkRecovered, {}};
  return {kHeadlessFailed, "the unit on " + portName + " was lost and is not back"};
}

}  // namespace vorn::panel
