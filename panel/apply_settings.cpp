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

// `whole`: the whole set (ApplySettings), whose switches that are off send nothing.
// Otherwise only `parts`, and a switch named off sends its off command.
void Apply(PanelSettings& settings, unsigned parts, bool whole, PanelState& state, PanelView& view,
           CommandSet& commands, Clock& clock) {
  const auto named = [&parts](SettingPart part) { return (parts & part) != 0; };
  auto send = [&](std::string_view text) {
    commands.SendCommand(text);
    clock.SleepMs(kCommandPauseMs);
  };
  auto sendWith = [&](std::string_view text, int argument) {
    commands.SendCommand(text, argument);
    clock.SleepMs(kCommandPauseMs);
  };

  state.updatingControls = 1;

  if (named(kPartDepthUnits)) {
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
  }

  // Bottom echo. Its boxes are left to the status lines the instrument sends next.
  if (named(kPartBottomDepth)) {
    state.bottomDepthTenths = DepthTenthsFromUnits(ReadNumber(settings.Bottom_Depth));
    state.bottomDepth = state.bottomDepthTenths / 10.0;
    view.SetTrackPos(kBottomDepthTrack, state.bottomDepthTenths);
    sendWith("d", state.bottomDepthTenths);
    // A fish left below the new bottom is raised to it, as the whole set does.
    if (state.fishDepthTenths > state.bottomDepthTenths) parts |= kPartFishDepth;
  }
  if (named(kPartBottomLevel)) {
    const int bottomLevel = LevelStepOf(settings.Bottom_Reply_Level);
    view.SetTrackPos(kBottomLevelTrack, bottomLevel);
    sendWith("l", bottomLevel);
  }

  // Fish echo pulse pattern. The pulse values are not limited here: a track bar keeps
  // its own position within 0..50, and the file reader has already refused others.
  if (named(kPartFishEcho)) {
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
  }

  // Fish depth, never below the bottom; the setting takes the depth in force.
  if (named(kPartFishDepth)) {
    state.fishDepthTenths =
        std::min(DepthTenthsFromUnits(ReadNumber(settings.Fish_Depth)), state.bottomDepthTenths);
    state.fishDepth = state.fishDepthTenths / 10.0;
    view.SetTrackPos(kFishDepthTrack, state.fishDepthTenths);
    settings.Fish_Depth = PlainText(state.fishDepth);
    view.SetText(kFishDepthBox, settings.Fish_Depth);
    sendWith("D", state.fishDepthTenths);
  }

  if (named(kPartFishLevel)) {
    const int fishLevel = LevelStepOf(settings.Fish_Reply_Level);
    view.SetTrackPos(kFishLevelTrack, fishLevel);
    view.SetText(kFishLevelBox, settings.Fish_Reply_Level);
    sendWith("L", fishLevel);
  }

  // Frequency shift: the box keeps the text as stored, the track bar the limited value.
  if (named(kPartFreqShift)) {
    state.freqShiftEnabled = NumberOf(settings.Freq_Shift[0]) != 0;
    state.freqShift =
        RoundLimited(ReadNumber(settings.Freq_Shift[1]), kMinShiftPercent, kMaxShiftPercent);
    const bool shiftOn = state.freqShiftEnabled;
    view.SetChecked(kFreqShiftCheck, shiftOn);
    EnableControls(view, {kFreqShiftBox, kFreqShiftTrack}, shiftOn);
    if (shiftOn) {
      commands.SendFreqShift();
    } else if (!whole) {
      send("fp0");
    }
    view.SetText(kFreqShiftBox, settings.Freq_Shift[1]);
    view.SetTrackPos(kFreqShiftTrack, state.freqShift);
  }

  // Period stretch.
  if (named(kPartPeriodStretch)) {
    state.periodStretchEnabled = NumberOf(settings.Width_Stretch[0]) != 0;
    state.periodStretch = NumberOf(settings.Width_Stretch[1]);
    const bool stretchOn = state.periodStretchEnabled;
    view.SetChecked(kPeriodStretchCheck, stretchOn);
    EnableControls(view, {kPeriodStretchBox, kPeriodStretchTrack}, stretchOn);
    if (stretchOn) {
      sendWith("g", state.periodStretch);
    } else if (!whole) {
      send("g0");
    }
    view.SetText(kPeriodStretchBox, settings.Width_Stretch[1]);
    view.SetTrackPos(kPeriodStretchTrack, state.periodStretch);
  }

  state.bottomEchoRefresh = kBottomEchoRefreshLines;
  state.updatingControls = 0;
}

}  // namespace

void ApplySettings(PanelSettings& settings, PanelState& state, PanelView& view,
                   CommandSet& commands, Clock& clock) {
  Apply(settings, kAllSettingParts, true, state, view, commands, clock);
}

void ApplySettingParts(PanelSettings& settings, unsigned parts, PanelState& state, PanelView& view,
                       CommandSet& commands, Clock& clock) {
  Apply(settings, parts, false, state, view, commands, clock);
}

}  // namespace vorn::panel
