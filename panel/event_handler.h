#pragma once
// The panel's event handling: what each track bar, box, check box, button, menu command
// and timer tick does to PanelState, the window and the instrument. Qt-free: the window
// raises PanelEvents, this class acts through the PanelEngine and its PanelView.
//
//   PanelEventHooks hooks;
//   hooks.stopPollTimer = ...;  hooks.startPollTimer = ...;  hooks.choosePort = ...;
//   PanelEventHandler handler(engine, std::move(hooks));
//   window.SetEvents(&handler);
//
// Threads: UI thread only.

#include <deque>
#include <functional>

#include "panel/panel_engine.h"
#include "panel/panel_events.h"
#include "serial/port_choice.h"

namespace vorn::panel {

// What the handling needs from outside the logic. An empty hook does nothing.
struct PanelEventHooks {
  // Timer 1: stopped at the start of each tick and started again (1000 ms) at its end.
  std::function<void()> stopPollTimer;
  std::function<void()> startPollTimer;
  // The port selection dialog for "Comm Port".
  ChoosePortFn choosePort;
  // The cycle capture, run by Update after the button has been disabled and `captureBusy`
  // set; it enables the button and clears `captureBusy` when it ends. Without it, Update
  // leaves the panel as it was.
  std::function<void()> captureCycles;
  // Enter in the "Cycle No" box.
  std::function<void()> showCycle;
  // File menu: "Open File" and "Save File" with their dialogs.
  std::function<void()> openFile;
  std::function<void()> saveFile;
  // File menu: "Record Measurements...", "Save Capture...", "Save Capture Picture...".
  std::function<void()> recordMeasurements;
  std::function<void()> saveCapture;
  std::function<void()> saveCapturePicture;
  // File menu: "Run Test Plan..." (panel/plan_menu.h).
  std::function<void()> runTestPlan;
};

class PanelEventHandler : public PanelEvents {
 public:
  PanelEventHandler(PanelEngine& engine, PanelEventHooks hooks);

  void OnTrackMoved(int id, int pos) override;
  void OnCommand(int id, int code) override;
  void OnActivate(bool active) override;
  void OnTimer() override;

  // Runs fn as an event of its own: at once, or, when it comes while a wait for the unit
  // runs the window's events (Clock::RunningEvents), once the exchange that waits has
  // ended, in the order the events came. Window start and the stop signals go through
  // here, so that input during the start-up exchange waits for its end.
  void Deliver(std::function<void()> fn);

 private:
  // An event of the operator's, or a tick, that runs at once or is held (Deliver). Held
  // ticks collapse into one, as a window timer's do.
  void Dispatch(std::function<void()> fn, bool tick = false);
  void RunHeld();
  void Tick();
  void TrackMoved(int id, int pos);
  void Command(int id, int code, int focused);
  void OnEnter(int box);
  void OnDepthUnit(int optionId);
  void OnFishEchoCheck();
  void OnFreqShiftCheck();
  void OnPeriodStretchCheck();
  void OnRefresh();
  void OnUpdate();

  // Bottom and fish depth, from a track bar or a box.
  void SetBottomDepth(int tenths, double shownUnits);
  void SetFishDepth(int tenths);
  // Reply level typed into a box in millivolts: box, track bar and command.
  void EnterLevel(int boxId, int trackId, const char* command);
  void SetPulses(bool offChanged);

  PanelEngine& engine_;
  PanelState& state_;
  PanelView& view_;
  CommandSet& commands_;
  Clock& clock_;
  PanelEventHooks hooks_;
  int focusBeforeDeactivation_ = 0;
  std::deque<std::function<void()>> held_;
  bool tickHeld_ = false;
  bool runningHeld_ = false;
};

}  // namespace vorn::panel
