#include "panel/apply_settings.h"

#include <algorithm>

#include "base/number_text.h"
#include "panel/control_ids.h"
#include "panel/number_format.h"

namespace vorn::panel {

namespace {

int NumberOf(const std::string& text) { return RoundToInt(ReadNumber(text)); }

int LevelStepOf(const std::string& millivoltsText) {
  return LevelStepFromMillivolts(ReadNumber(millivoltsText));
}

}  // namespace

void ApplySettings(PanelSettings& settings, PanelState& state, PanelView& view,
                   CommandSet& commands, Clock& clock) {
  auto send = [&](std::string_view text) {
    commands.SendCommand(text);
    clock.SleepMs(kCommandPauseMs);
  };
  auto sendWith = [&](std::string_view text, int argument) {
    commands.SendCommand(text, argument);
    clock.SleepMs(kCommandPauseMs);
  };

  state.updatingControls = 1;

  // Depth unit: the instrument takes every depth that follows in this unit.
  const DepthUnit* unit = FindDepthUnit(settings.Depth_Units);
  if (unit == nullptr) {
    unit = &kDepthUnits[0];
    settings.Depth_Units = unit->command;
  }
  view.SetText(kBottomDepthLabel, unit->label);
  view.SetText(kFishDepthLabel, unit->label);
  for (const DepthUnit& u : kDepthUnits) view.SetChecked(u.optionId, &u == unit);
  send(unit->command);

  // Bottom echo. Its boxes are left to the status lines the instrument sends next.
  state.bottomDepthTenths = DepthTenthsFromUnits(ReadNumber(settings.Bottom_Depth));
  state.bottomDepth = state.bottomDepthTenths / 10.0;
  view.SetTrackPos(kBottomDepthTrack, state.bottomDepthTenths);
  sendWith("d", state.bottomDepthTenths);
  const int bottomLevel = LevelStepOf(settings.Bottom_Reply_Level);
  view.SetTrackPos(kBottomLevelTrack, bottomLevel);
  sendWith("l", bottomLevel);

  // Fish echo pulse pattern. The pulse values are not limited here: a track bar keeps
  // its own position within 0..50, and the file reader has already refused others.
  state.fishEchoEnabled = NumberOf(settings.Fish_Echo[0]) != 0;
  const bool fishOn = state.fishEchoEnabled;
  EnableControls(view, {kOnPulsesBox, kOffPulsesBox, kOnPulsesTrack, kOffPulsesTrack}, fishOn);
  view.SetChecked(kFishEchoCheck, fishOn);
  view.SetText(kOnPulsesBox, settings.Fish_Echo[1]);
  state.onPulses = NumberOf(settings.Fish_Echo[1]);
  view.SetTrackPos(kOnPulsesTrack, state.onPulses);
  view.SetText(kOffPulsesBox, settings.Fish_Echo[2]);
  state.offPulses = NumberOf(settings.Fish_Echo[2]);
  view.SetTrackPos(kOffPulsesTrack, state.offPulses);
  if (fishOn) {
    sendWith("e", state.offPulses);
    sendWith("E", state.onPulses);
  } else {
    send("e");
  }

  // Fish depth, never below the bottom; the setting takes the depth in force.
  state.fishDepthTenths =
      std::min(DepthTenthsFromUnits(ReadNumber(settings.Fish_Depth)), state.bottomDepthTenths);
  state.fishDepth = state.fishDepthTenths / 10.0;
  view.SetTrackPos(kFishDepthTrack, state.fishDepthTenths);
  settings.Fish_Depth = PlainText(state.fishDepth);
  view.SetText(kFishDepthBox, settings.Fish_Depth);
  sendWith("D", state.fishDepthTenths);

  const int fishLevel = LevelStepOf(settings.Fish_Reply_Level);
  view.SetTrackPos(kFishLevelTrack, fishLevel);
  view.SetText(kFishLevelBox, settings.Fish_Reply_Level);
  sendWith("L", fishLevel);

  // Frequency shift: the box keeps the text as stored, the track bar the limited value.
  state.freqShiftEnabled = NumberOf(settings.Freq_Shift[0]) != 0;
  state.freqShift =
      RoundLimited(ReadNumber(settings.Freq_Shift[1]), kMinShiftPercent, kMaxShiftPercent);
  const bool shiftOn = state.freqShiftEnabled;
  view.SetChecked(kFreqShiftCheck, shiftOn);
  EnableControls(view, {kFreqShiftBox, kFreqShiftTrack}, shiftOn);
  if (shiftOn) commands.SendFreqShift();
  view.SetText(kFreqShiftBox, settings.Freq_Shift[1]);
  view.SetTrackPos(kFreqShiftTrack, state.freqShift);

  // Period stretch.
  state.periodStretchEnabled = NumberOf(settings.Width_Stretch[0]) != 0;
  state.periodStretch = NumberOf(settings.Width_Stretch[1]);
  const bool stretchOn = state.periodStretchEnabled;
  view.SetChecked(kPeriodStretchCheck, stretchOn);
  EnableControls(view, {kPeriodStretchBox, kPeriodStretchTrack}, stretchOn);
  if (stretchOn) sendWith("g", state.periodStretch);
  view.SetText(kPeriodStretchBox, settings.Width_Stretch[1]);
  view.SetTrackPos(kPeriodStretchTrack, state.periodStretch);

  state.bottomEchoRefresh = kBottomEchoRefreshLines;
  state.updatingControls = 0;
}

}  // namespace vorn::panel
