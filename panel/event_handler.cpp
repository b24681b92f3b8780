#include "panel/event_handler.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/number_text.h"
#include "panel/control_ids.h"
#include "panel/number_format.h"
#include "panel/settings_file.h"

namespace vorn::panel {

namespace {

// Notification codes: a click or menu choice (0) and an accelerator (1) are acted on;
// anything else a button reports (focus gained or lost, double click) is not.
constexpr int kAcceleratorCode = 1;
bool IsClickCode(int code) { return code == kClickedCode || code == kAcceleratorCode; }

constexpr const char* kDepthMask = "###.0";
constexpr const char* kLevelMask = "0.###";
// Refresh asks the unit twice, 100 ms apart.
constexpr int kRefreshRequests = 2;
constexpr const char* kUpdatingText = "Updating";

// Holds `updatingControls` at 1 while a handler writes controls and sends commands.
class UpdatingControls {
 public:
  explicit UpdatingControls(PanelState& state) : state_(state) { state_.updatingControls = 1; }
  ~UpdatingControls() { state_.updatingControls = 0; }
  UpdatingControls(const UpdatingControls&) = delete;
  UpdatingControls& operator=(const UpdatingControls&) = delete;

 private:
  PanelState& state_;
};

double NumberIn(const PanelView& view, int boxId) { return ReadNumber(view.GetText(boxId)); }

}  // namespace

PanelEventHandler::PanelEventHandler(PanelEngine& engine, PanelEventHooks hooks)
    : engine_(engine),
      state_(engine.State()),
      view_(engine.View()),
      commands_(engine.Commands()),
      clock_(engine.PauseClock()),
      hooks_(std::move(hooks)) {}

// ---- Timer 1 ----------------------------------------------------------------------

// ---- Held events -------------------------------------------------------------------

void PanelEventHandler::Deliver(std::function<void()> fn) { Dispatch(std::move(fn)); }

void PanelEventHandler::Dispatch(std::function<void()> fn, bool tick) {
  if (clock_.RunningEvents()) {
    // An exchange is waiting for the unit below this event: it runs after it, as input
    // queued behind a handler that held the window would.
    if (tick && tickHeld_) return;
    tickHeld_ = tickHeld_ || tick;
    held_.push_back(std::move(fn));
    return;
  }
  fn();
  RunHeld();
}

void PanelEventHandler::RunHeld() {
  if (runningHeld_ || clock_.RunningEvents()) return;
  runningHeld_ = true;
  while (!held_.empty()) {
    std::function<void()> fn = std::move(held_.front());
    held_.pop_front();
    fn();
  }
  tickHeld_ = false;
  runningHeld_ = false;
}

void PanelEventHandler::OnTimer() {
  Dispatch(
      [this] {
        tickHeld_ = false;
        Tick();
      },
      /*tick=*/true);
}

void PanelEventHandler::Tick() {
  // Each event starts by yielding the processor once, so the reader thread can hand over a
  // line it has just completed before this event sends anything.
  clock_.SleepMs(0);
  // A tick that waits for the unit must not queue up further ticks behind it.
  if (hooks_.stopPollTimer) hooks_.stopPollTimer();
  engine_.OnPollTimer();
  if (hooks_.startPollTimer) hooks_.startPollTimer();
}

// ---- Track bars -------------------------------------------------------------------

void PanelEventHandler::OnTrackMoved(int id, int pos) {
  Dispatch([this, id, pos] { TrackMoved(id, pos); });
}

void PanelEventHandler::TrackMoved(int id, int pos) {
  clock_.SleepMs(0);  // a yield for the reader thread, as in OnTimer
  const UpdatingControls busy(state_);
  switch (id) {
    case kFreqShiftTrack:
      if (!state_.freqShiftEnabled) return;
      state_.freqShift = pos;
      view_.SetText(kFreqShiftBox, SignedFieldText(pos));
      commands_.SendFreqShift();
      return;
    case kPeriodStretchTrack:
      if (!state_.periodStretchEnabled) return;
      state_.periodStretch = pos;
      view_.SetText(kPeriodStretchBox, SignedFieldText(pos));
      commands_.SendCommand("g", pos);
      return;
    case kBottomDepthTrack:
      SetBottomDepth(pos, pos / 10.0);
      return;
    case kBottomLevelTrack:
      view_.SetText(kBottomLevelBox, MaskedText(LevelMillivolts(pos), kLevelMask));
      engine_.Settings().Bottom_Reply_Level = view_.GetText(kBottomLevelBox);
      commands_.SendCommand("l", pos);
      return;
    case kFishDepthTrack:
      SetFishDepth(pos);
      return;
    case kFishLevelTrack:
      view_.SetText(kFishLevelBox, MaskedText(LevelMillivolts(pos), kLevelMask));
      commands_.SendCommand("L", pos);
      return;
    case kOnPulsesTrack:
      state_.onPulses = pos;
      view_.SetText(kOnPulsesBox, SignedFieldText(pos));
      SetPulses(/*offChanged=*/false);
      return;
    case kOffPulsesTrack:
      state_.offPulses = pos;
      view_.SetText(kOffPulsesBox, SignedFieldText(pos));
      SetPulses(/*offChanged=*/true);
      return;
    default:
      return;
  }
}

void PanelEventHandler::SetBottomDepth(int tenths, double shownUnits) {
  state_.bottomDepthTenths = tenths;
  state_.bottomDepth = shownUnits;
  // The fish can never swim below the bottom: it rises with it, and the unit hears of
  // the fish first so that it never holds a fish deeper than its bottom.
  if (state_.fishDepthTenths > tenths) {
    state_.fishDepthTenths = tenths;
    state_.fishDepth = tenths / 10.0;
    view_.SetTrackPos(kFishDepthTrack, tenths);
    view_.SetText(kFishDepthBox, MaskedText(shownUnits, kDepthMask));
    commands_.SendCommand("D", tenths);
  }
  view_.SetTrackPos(kBottomDepthTrack, tenths);
  view_.SetText(kBottomDepthBox, MaskedText(shownUnits, kDepthMask));
  // Kept as what the unit was told: the box is the unit's to overwrite (status lines).
  engine_.Settings().Bottom_Depth = view_.GetText(kBottomDepthBox);
  commands_.SendCommand("d", tenths);
}

void PanelEventHandler::SetFishDepth(int tenths) {
  state_.fishDepthTenths = std::min(tenths, state_.bottomDepthTenths);
  state_.fishDepth = state_.fishDepthTenths / 10.0;
  // Snaps a track bar dragged below the bottom back to it.
  view_.SetTrackPos(kFishDepthTrack, state_.fishDepthTenths);
  view_.SetText(kFishDepthBox, MaskedText(state_.fishDepth, kDepthMask));
  commands_.SendCommand("D", state_.fishDepthTenths);
}

void PanelEventHandler::SetPulses(bool offChanged) {
  // The unit restarts its on/off pattern on "E", so a new off count is followed by it.
  if (offChanged) commands_.SendCommand("e", state_.offPulses);
  commands_.SendCommand("E", state_.onPulses);
}

// ---- Commands ---------------------------------------------------------------------

void PanelEventHandler::OnCommand(int id, int code) {
  // Enter acts on the box that has the focus when it is pressed, also when it is held.
  const int focused = id == kEnterCommand ? view_.FocusedControl() : 0;
  Dispatch([this, id, code, focused] { Command(id, code, focused); });
}

void PanelEventHandler::Command(int id, int code, int focused) {
  clock_.SleepMs(0);  // a yield for the reader thread, as in OnTimer
  switch (id) {
    case kEnterCommand:
      // An Enter that comes as an accelerator while the logic itself writes the boxes
      // would act on a half-written box.
      if (code == kAcceleratorCode && state_.updatingControls == 1) return;
      OnEnter(focused);
      return;
    case kUpdateButton:
      OnUpdate();
      return;
    case kCommPortMenu:
      engine_.ChangePort(hooks_.choosePort);
      return;
    default:
      break;
  }
  if (!IsClickCode(code)) return;
  switch (id) {
    case kFeetOption:
    case kFathomsOption:
    case kMetersOption:
      OnDepthUnit(id);
      return;
    case kFishEchoCheck:
      OnFishEchoCheck();
      return;
    case kFreqShiftCheck:
      OnFreqShiftCheck();
      return;
    case kPeriodStretchCheck:
      OnPeriodStretchCheck();
      return;
    case kRefreshButton:
      OnRefresh();
      return;
    case kResetButton:
      engine_.Reset();
      return;
    case kQuitButton:
      engine_.Quit();
      return;
    case kOpenFileMenu:
      if (hooks_.openFile) hooks_.openFile();
      return;
    case kSaveFileMenu:
      if (hooks_.saveFile) hooks_.saveFile();
      return;
    case kRecordMenu:
      if (hooks_.recordMeasurements) hooks_.recordMeasurements();
      return;
    case kSaveCaptureMenu:
      if (hooks_.saveCapture) hooks_.saveCapture();
      return;
    case kSaveCapturePictureMenu:
      if (hooks_.saveCapturePicture) hooks_.saveCapturePicture();
      return;
    case kRunTestPlanMenu:
      if (hooks_.runTestPlan) hooks_.runTestPlan();
      return;
    default:
      // The boxes and track bars report through their own events; their command
      // identifiers mean nothing here.
      return;
  }
}

void PanelEventHandler::OnEnter(int box) {
  if (box == kCycleNumberBox) {
    if (hooks_.showCycle) hooks_.showCycle();
    return;
  }
  const UpdatingControls busy(state_);
  const double number = NumberIn(view_, box);
  switch (box) {
    case kFishDepthBox:
      SetFishDepth(DepthTenthsFromUnits(number));
      return;
    case kFishLevelBox:
      EnterLevel(kFishLevelBox, kFishLevelTrack, "L");
      return;
    case kOnPulsesBox:
      state_.onPulses = RoundLimited(number, 0, kMaxPulses);
      view_.SetTrackPos(kOnPulsesTrack, state_.onPulses);
      view_.SetText(kOnPulsesBox, PlainText(state_.onPulses));
      SetPulses(/*offChanged=*/false);
      return;
    case kOffPulsesBox:
      state_.offPulses = RoundLimited(number, 0, kMaxPulses);
      view_.SetTrackPos(kOffPulsesTrack, state_.offPulses);
      view_.SetText(kOffPulsesBox, PlainText(state_.offPulses));
      SetPulses(/*offChanged=*/true);
      return;
    case kFreqShiftBox:
      if (!state_.freqShiftEnabled) return;
      state_.freqShift = RoundLimited(number, kMinShiftPercent, kMaxShiftPercent);
      view_.SetTrackPos(kFreqShiftTrack, state_.freqShift);
      // The box shows the size of the shift; its direction is the track bar's side of 0.
      view_.SetText(kFreqShiftBox, PlainText(std::abs(state_.freqShift)));
      commands_.SendFreqShift();
      return;
    case kPeriodStretchBox:
      if (!state_.periodStretchEnabled) return;
      state_.periodStretch = RoundLimited(number, 0, kMaxStretch);
      view_.SetTrackPos(kPeriodStretchTrack, state_.periodStretch);
      view_.SetText(kPeriodStretchBox, PlainText(state_.periodStretch));
      commands_.SendCommand("w", state_.periodStretch);
      return;
    case kBottomDepthBox: {
      const double units = std::clamp(number, kMinDepthUnits, kMaxDepthUnits);
      SetBottomDepth(DepthTenthsFromUnits(units), units);
      return;
    }
    case kBottomLevelBox:
      EnterLevel(kBottomLevelBox, kBottomLevelTrack, "l");
      return;
    default:
      return;
  }
}

void PanelEventHandler::EnterLevel(int boxId, int trackId, const char* command) {
  const double millivolts =
      std::clamp(NumberIn(view_, boxId), kLevelMinMillivolts, kLevelMaxMillivolts);
  const int step = LevelStepFromMillivolts(millivolts);
  view_.SetTrackPos(trackId, step);
  // The box keeps the millivolts as typed (limited), not the step's own figure.
  view_.SetText(boxId, MaskedText(millivolts, kLevelMask));
  if (boxId == kBottomLevelBox) engine_.Settings().Bottom_Reply_Level = view_.GetText(boxId);
  commands_.SendCommand(command, step);
}

void PanelEventHandler::OnDepthUnit(int optionId) {
  const UpdatingControls busy(state_);
  for (const DepthUnit& unit : kDepthUnits) {
    if (unit.optionId != optionId) continue;
    // Only the unit changes: the unit reads the depths it already holds in the new unit.
    view_.SetText(kBottomDepthLabel, unit.label);
    view_.SetText(kFishDepthLabel, unit.label);
    engine_.Settings().Depth_Units = unit.command;
    commands_.SendCommand(unit.command);
  }
}

void PanelEventHandler::OnFishEchoCheck() {
  const UpdatingControls busy(state_);
  const bool on = view_.IsChecked(kFishEchoCheck);
  state_.fishEchoEnabled = on;
  EnableControls(view_, {kOnPulsesBox, kOffPulsesBox, kOnPulsesTrack, kOffPulsesTrack}, on);
  if (!on) {
    commands_.SendCommand("e");
    return;
  }
  // The boxes may hold text never confirmed with Enter. Both counts are limited to the
  // unit's 0..50 here, the off-pulses too, by deliberate choice: no command carries a
  // negative number, and an off-pulses box holding -3 would otherwise send "e-3".
  state_.onPulses = RoundLimited(NumberIn(view_, kOnPulsesBox), 0, kMaxPulses);
  state_.offPulses = RoundLimited(NumberIn(view_, kOffPulsesBox), 0, kMaxPulses);
  SetPulses(/*offChanged=*/true);
}

void PanelEventHandler::OnFreqShiftCheck() {
  const UpdatingControls busy(state_);
  const bool on = view_.IsChecked(kFreqShiftCheck);
  state_.freqShiftEnabled = on;
  if (!on) {
    EnableControls(view_, {kFreqShiftBox, kFreqShiftTrack}, false);
    // Sent also when the shift already was 0: the unit may have missed the last one.
    commands_.SendCommand("fp0");
    clock_.SleepMs(kCommandPauseMs);
    return;
  }
  // The box may hold any text, as a settings file left it (35 stays 35 on screen while
  // the unit gets 20 %). The shift is limited to the unit's -20..20 % by deliberate
  // choice, as wherever else a shift reaches the unit: no command carries a negative
  // number, so every value sent stays within what the unit takes.
  // A box that shows the size of a negative shift keeps the shift's direction.
  state_.freqShift = RoundLimited(FreqShiftInWindow(view_), kMinShiftPercent, kMaxShiftPercent);
  view_.SetTrackPos(kFreqShiftTrack, state_.freqShift);
  EnableControls(view_, {kFreqShiftBox, kFreqShiftTrack}, true);
  commands_.SendFreqShift();
}

void PanelEventHandler::OnPeriodStretchCheck() {
  const UpdatingControls busy(state_);
  const bool on = view_.IsChecked(kPeriodStretchCheck);
  state_.periodStretchEnabled = on;
  if (!on) {
    EnableControls(view_, {kPeriodStretchBox, kPeriodStretchTrack}, false);
    commands_.SendCommand("g0");
    clock_.SleepMs(kCommandPauseMs);
    return;
  }
  view_.SetTrackPos(kPeriodStretchTrack,
                    RoundLimited(NumberIn(view_, kPeriodStretchBox), 0, kMaxStretch));
  EnableControls(view_, {kPeriodStretchBox, kPeriodStretchTrack}, true);
  // The stretch in force, not the box: the box only ever holds a confirmed value or
  // the settings' text.
  commands_.SendCommand("g", std::clamp(state_.periodStretch, 0, kMaxStretch));
  clock_.SleepMs(kCommandPauseMs);
}

void PanelEventHandler::OnRefresh() {
  const UpdatingControls busy(state_);
  for (int i = 0; i < kRefreshRequests; ++i) {
    clock_.SleepMs(kCommandPauseMs);
    commands_.SendCommand(" ");
    view_.SetText(kInputFrequencyBox, kUpdatingText);
  }
}

void PanelEventHandler::OnUpdate() {
  const UpdatingControls busy(state_);
  view_.Enable(kUpdateButton, false);
  // No status query may compete with the capture's replies.
  state_.captureBusy = true;
  if (hooks_.captureCycles) {
    hooks_.captureCycles();
    return;
  }
  view_.Enable(kUpdateButton, true);
  state_.captureBusy = false;
}

// ---- Activation -------------------------------------------------------------------

void PanelEventHandler::OnActivate(bool active) {
  clock_.SleepMs(0);  // a yield for the reader thread, as in OnTimer
  if (!active) {
    focusBeforeDeactivation_ = view_.FocusedControl();
    return;
  }
  if (focusBeforeDeactivation_ != 0) {
    view_.SetFocus(focusBeforeDeactivation_);
    focusBeforeDeactivation_ = 0;
  }
}

}  // namespace vorn::panel
