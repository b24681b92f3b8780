// ApplySettings against the simulated test set: the journal gives the exact commands,
// a recording clock the pauses (it does not sleep, so the table runs fast).

#include "panel/apply_settings.h"

#include <gtest/gtest.h>

#include "panel/control_ids.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"

namespace vorn::panel {
namespace {

using Texts = std::vector<std::string>;
using testing::RecordingClock;
using testing::RecordingView;

// Fixture with a simulated unit on port 3, the panel's state and settings, a recording view and a
// clock that only records. Members are built in declaration order, which this needs: port_ reads
// state_.portChoice, and commands_ uses port_, state_ and clock_.
class ApplySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends the test here when the bench did not start, so no case runs without
    // a unit.
    ASSERT_TRUE(bench_.Started());
    // Port 3 matches the bench's number and must be set before OpenPort reads the choice.
    state_.portChoice.portText = "3";
    ASSERT_TRUE(port_.OpenPort());
  }
  // Applies, then returns the commands the unit received.
  Texts Apply(size_t expectCommands) {
    // ApplySettings sends everything before it returns. Passing the expected count lets the
    // journal wait for that many commands, and comparing the whole vector then also catches extras
    // that arrived by then.
    ApplySettings(settings_, state_, view_, commands_, clock_);
    return bench_.JournalAtLeast(expectCommands);
  }
  // One 100 ms pause follows each command, so n commands give n entries of 100.
  std::vector<int> Pauses(size_t n) const { return std::vector<int>(n, 100); }

  testing::SimBench bench_{3};
  PanelState state_;
  PanelSettings settings_;
  RecordingView view_;
  // false: pauses are recorded, not slept.
  RecordingClock clock_{false};
  SerialPort port_{PanelProfile, state_.portChoice};
  CommandSet commands_{port_, state_, clock_};
};

TEST_F(ApplySettingsTest, DefaultsSendTheFixedSequenceAndSetEveryControl) {
  // Nonzero on entry, so the check at the end shows ApplySettings clears the counter.
  state_.updatingControls = 7;
  // The six default commands go out in this order, with depths in tenths: bottom 30 is sent as
  // d300 and fish 15 as D150.
  EXPECT_EQ(Apply(6), (Texts{"cf", "d300", "l255", "e", "D150", "L255"}));
  EXPECT_EQ(clock_.Sleeps(), Pauses(6));

  EXPECT_EQ(view_.texts[kBottomDepthLabel], "Depth Ft   ");
  EXPECT_EQ(view_.texts[kFishDepthLabel], "Depth Ft   ");
  EXPECT_TRUE(view_.checked[kFeetOption]);
  EXPECT_FALSE(view_.checked[kFathomsOption]);
  EXPECT_FALSE(view_.checked[kMetersOption]);
  const std::map<int, int> tracks = {{kBottomDepthTrack, 300}, {kBottomLevelTrack, 255},
                                     {kOnPulsesTrack, 1},      {kOffPulsesTrack, 0},
                                     {kFishDepthTrack, 150},   {kFishLevelTrack, 255},
                                     {kFreqShiftTrack, 0},     {kPeriodStretchTrack, 0}};
  EXPECT_EQ(view_.track, tracks);
  // Fish echo off: the pulse boxes filled but disabled; shift and stretch likewise.
  EXPECT_FALSE(view_.checked[kFishEchoCheck]);
  for (int id : {kOnPulsesBox, kOffPulsesBox, kOnPulsesTrack, kOffPulsesTrack, kFreqShiftBox,
                 kFreqShiftTrack, kPeriodStretchBox, kPeriodStretchTrack}) {
    EXPECT_FALSE(view_.IsEnabled(id)) << id;
  }
  EXPECT_EQ(view_.texts[kOnPulsesBox], "1");
  EXPECT_EQ(view_.texts[kOffPulsesBox], "0");
  EXPECT_EQ(view_.texts[kFishDepthBox], "15");
  EXPECT_EQ(settings_.Fish_Depth, "15");
  EXPECT_EQ(view_.texts[kFishLevelBox], "50.0");
  EXPECT_EQ(view_.texts[kFreqShiftBox], "0");
  EXPECT_EQ(view_.texts[kPeriodStretchBox], "0");
  // The bottom echo boxes are left to the instrument's next status lines.
  EXPECT_EQ(view_.texts.count(kBottomDepthBox), 0u);
  EXPECT_EQ(view_.texts.count(kBottomLevelBox), 0u);
  // Applying leaves bottomEchoRefresh at 5.
  EXPECT_EQ(state_.bottomEchoRefresh.load(), 5);
  EXPECT_EQ(state_.updatingControls, 0);
  EXPECT_EQ(state_.bottomDepthTenths, 300);
  EXPECT_EQ(state_.fishDepthTenths, 150);
}

// The fish depth of 45.0 lies below the bottom at 30. The fish command, the settings text and the
// slider all take the bottom's value, so 30 is sent as D300.
TEST_F(ApplySettingsTest, FishDeeperThanTheBottomIsRaisedToIt) {
  settings_.Fish_Depth = "45.0";
  settings_.Bottom_Depth = "30";
  EXPECT_EQ(Apply(6), (Texts{"cf", "d300", "l255", "e", "D300", "L255"}));
  EXPECT_EQ(settings_.Fish_Depth, "30");
  EXPECT_EQ(view_.texts[kFishDepthBox], "30");
  EXPECT_EQ(view_.track[kFishDepthTrack], 300);
}

TEST_F(ApplySettingsTest, ShiftIsLimitedToTwentyPercentWhileItsBoxKeepsTheText) {
  settings_.Freq_Shift = {"1", "35"};
  state_.inputFrequency = 12.5;  // base period 3200 ticks, at +20 % 2667
  // Asked for 35 % but limited to 20 %: 3200 - 2667 = 533 ticks, sent as fp533 after the fish
  // level, with a seventh pause.
  EXPECT_EQ(Apply(7), (Texts{"cf", "d300", "l255", "e", "D150", "L255", "fp533"}));
  EXPECT_EQ(clock_.Sleeps(), Pauses(7));
  EXPECT_EQ(view_.texts[kFreqShiftBox], "35");
  EXPECT_EQ(view_.track[kFreqShiftTrack], 20);
  EXPECT_EQ(state_.freqShift, 20);
  EXPECT_TRUE(view_.checked[kFreqShiftCheck]);
  EXPECT_TRUE(view_.IsEnabled(kFreqShiftBox));
  EXPECT_TRUE(view_.IsEnabled(kFreqShiftTrack));
}

TEST_F(ApplySettingsTest, FishEchoAndStretchOnAddTheirCommandsAndPauses) {
  settings_.Fish_Echo = {"1", "3", "2"};
  settings_.Width_Stretch = {"1", "12"};
  settings_.Depth_Units = "cm";
  settings_.Bottom_Reply_Level = "25";
  settings_.Fish_Reply_Level = "";  // reads as 0: limited to 0.0069 mV, step 0
  // "cm" goes out as given. The fish echo's two counts go out as e2 and E3, and the stretch of 12
  // as g12, each with its own pause.
  EXPECT_EQ(Apply(8), (Texts{"cm", "d300", "l235", "e2", "E3", "D150", "L0", "g12"}));
  EXPECT_EQ(clock_.Sleeps(), Pauses(8));
  EXPECT_EQ(view_.texts[kBottomDepthLabel], "Depth Mtrs");
  EXPECT_TRUE(view_.checked[kMetersOption]);
  EXPECT_FALSE(view_.checked[kFeetOption]);
  EXPECT_TRUE(view_.checked[kFishEchoCheck]);
  EXPECT_TRUE(view_.IsEnabled(kOnPulsesTrack));
  EXPECT_TRUE(view_.checked[kPeriodStretchCheck]);
  EXPECT_EQ(view_.track[kPeriodStretchTrack], 12);
  EXPECT_EQ(view_.texts[kFishLevelBox], "");
}

TEST_F(ApplySettingsTest, AnUnknownDepthUnitBecomesFeet) {
  // The unit test is case-sensitive. "CM" is not recognised, so both the command and the stored
  // setting fall back to "cf", and the meters option checked beforehand is cleared.
  settings_.Depth_Units = "CM";
  view_.SetChecked(kMetersOption, true);
  EXPECT_EQ(Apply(6).front(), "cf");
  EXPECT_EQ(settings_.Depth_Units, "cf");
  EXPECT_TRUE(view_.checked[kFeetOption]);
  EXPECT_FALSE(view_.checked[kMetersOption]);
  EXPECT_EQ(view_.texts[kFishDepthLabel], "Depth Ft   ");
}

}  // namespace
}  // namespace vorn::panel
