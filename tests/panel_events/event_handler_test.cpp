// The event handling's logic with a recording view, against the simulated test set over
// a pty: what each event writes into the controls and what reaches the unit.

#include "panel/event_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panel/control_ids.h"
#include "tests/panel/recording_view.h"
#include "tests/panel/sim_bench.h"
#include "tests/panel_events/handler_bench.h"

namespace vorn::panel {
namespace {

using Texts = std::vector<std::string>;
using testing::RecordingClock;
using testing::RecordingView;

// The port is opened directly and the defaults applied at 9600 baud (feet, bottom 30.0,
// fish 15.0, both levels 50 mV, fish echo, shift and stretch off). No reader, no timer:
// nothing but the handler sends.
class EventHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Started());
    engine_.State().portChoice.portText = "15";
    ASSERT_TRUE(engine_.Port().OpenPort());
    engine_.ApplySettings();
    Received();
    clock_.Clear();
  }

  Texts Received() { return testing::ReceivedSinceLast(bench_.Sim(), engine_.Commands()); }
  // Types text into a box and presses Enter there.
  void Enter(int box, const std::string& text) {
    view_.SetText(box, text);
    view_.focus = box;
    handler_.OnCommand(kEnterCommand, kClickedCode);
  }
  void Click(int id, bool checked) {
    view_.SetChecked(id, checked);
    handler_.OnCommand(id, kClickedCode);
  }
  // The pauses the handler took, without the yields each event starts with.
  std::vector<int> Pauses() const {
    std::vector<int> pauses = clock_.Sleeps();
    std::erase(pauses, 0);
    return pauses;
  }

  testing::SimBench bench_{15};
  RecordingView view_;
  RecordingClock clock_{/*realSleep=*/false};
  PanelEngine engine_{view_, clock_, (bench_.Ports().Root() / "VORN_7Q2C.ini").string()};
  PanelEventHooks hooks_;
  PanelEventHandler handler_{engine_, hooks_};
};

TEST_F(EventHandlerTest, ReplyLevelsFromTrackBarsAndTypedMillivolts) {
  struct Case {
    int track;         // the track bar moved, or 0
    int pos;           // its position
    int box;           // the box typed into, or 0
    const char* text;  // what was typed
    int shownIn;
    const char* shown;
    const char* sent;
    int trackAfter;  // -1: not looked at
  };
  const Case cases[] = {
      {kBottomLevelTrack, 255, 0, "", kBottomLevelBox, "50", "l255", -1},
      {kBottomLevelTrack, 0, 0, "", kBottomLevelBox, "0.007", "l0", -1},
      {kBottomLevelTrack, 128, 0, "", kBottomLevelBox, "0.622", "l128", -1},
      {kFishLevelTrack, 255, 0, "", kFishLevelBox, "50", "L255", -1},
      {kFishLevelTrack, 0, 0, "", kFishLevelBox, "0.007", "L0", -1},
      // 20 log10(50/25) = 6.0206 dB at 0.302252521 dB a step: 19.92 steps below 255.
      {0, 0, kBottomLevelBox, "25", kBottomLevelBox, "25", "l235", 235},
      {0, 0, kFishLevelBox, "25", kFishLevelBox, "25", "L235", 235},
      {0, 0, kBottomLevelBox, "  12.34567", kBottomLevelBox, "12.346", "l215", -1},
      // Limited to 0.0069..50.1 mV, never refused.
      {0, 0, kBottomLevelBox, "0", kBottomLevelBox, "0.007", "l0", 0},
      {0, 0, kFishLevelBox, "volts", kFishLevelBox, "0.007", "L0", 0},
      {0, 0, kFishLevelBox, "-3", kFishLevelBox, "0.007", "L0", 0},
      {0, 0, kBottomLevelBox, "99", kBottomLevelBox, "50.1", "l255", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    if (c.track != 0) {
      handler_.OnTrackMoved(c.track, c.pos);
    } else {
      Enter(c.box, c.text);
    }
    EXPECT_EQ(view_.texts[c.shownIn], c.shown);
    EXPECT_EQ(Received(), Texts{c.sent});
    if (c.trackAfter >= 0) {
      EXPECT_EQ(view_.track[c.box == kBottomLevelBox ? kBottomLevelTrack : kFishLevelTrack],
                c.trackAfter);
    }
  }
  EXPECT_TRUE(Pauses().empty()) << "single changes go out without a pause";
}

TEST_F(EventHandlerTest, TypedDepthsAreLimitedAndKeepTheFishAboveTheBottom) {
  struct Case {
    int box;
    const char* text;
    Texts sent;
    const char* bottomShown;  // box 1015
    const char* fishShown;    // box 1094
    int bottomTenths, fishTenths;
  };
  const Case cases[] = {
      {kBottomDepthBox, "600", {"d5000"}, "500.0", "15", 5000, 150},
      {kFishDepthBox, "600", {"D5000"}, "500.0", "500.0", 5000, 5000},
      {kFishDepthBox, "12.34", {"D123"}, "500.0", "12.3", 5000, 123},
      // Shallower than the fish: the fish rises with the bottom, and goes out first.
      {kBottomDepthBox, "0.26", {"D5", "d5"}, "0.5", "0.5", 5, 5},
      {kBottomDepthBox, "depth", {"d5"}, "0.5", "0.5", 5, 5},
      {kBottomDepthBox, " 42", {"d420"}, "42.0", "0.5", 420, 5},
      // A typed fish below the bottom stops at the bottom.
      {kFishDepthBox, "60", {"D420"}, "42.0", "42.0", 420, 420},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.box) + " " + c.text);
    Enter(c.box, c.text);
    EXPECT_EQ(Received(), c.sent);
    EXPECT_EQ(view_.texts[kBottomDepthBox], c.bottomShown);
    EXPECT_EQ(view_.texts[kFishDepthBox], c.fishShown);
    EXPECT_EQ(engine_.State().bottomDepthTenths, c.bottomTenths);
    EXPECT_EQ(engine_.State().fishDepthTenths, c.fishTenths);
    EXPECT_EQ(view_.track[kBottomDepthTrack], c.bottomTenths);
    EXPECT_EQ(view_.track[kFishDepthTrack], c.fishTenths);
  }
}

TEST_F(EventHandlerTest, PulsesStretchAndShiftFromTrackBarsAndBoxes) {
  // On pulses: the track bar writes signed-field text, Enter writes plain text.
  handler_.OnTrackMoved(kOnPulsesTrack, 3);
  EXPECT_EQ(view_.texts[kOnPulsesBox], " 3");
  EXPECT_EQ(Received(), Texts{"E3"});
  handler_.OnTrackMoved(kOffPulsesTrack, 4);
  EXPECT_EQ(view_.texts[kOffPulsesBox], " 4");
  EXPECT_EQ(Received(), (Texts{"e4", "E3"}));
  Enter(kOnPulsesBox, "60");
  EXPECT_EQ(view_.texts[kOnPulsesBox], "50");
  EXPECT_EQ(view_.track[kOnPulsesTrack], 50);
  EXPECT_EQ(Received(), Texts{"E50"});
  Enter(kOffPulsesBox, "6.5");
  EXPECT_EQ(view_.texts[kOffPulsesBox], "6");
  EXPECT_EQ(Received(), (Texts{"e6", "E50"}));

  // Shift and stretch are switched off: their track bars and boxes send nothing.
  handler_.OnTrackMoved(kFreqShiftTrack, 5);
  handler_.OnTrackMoved(kPeriodStretchTrack, 5);
  Enter(kFreqShiftBox, "5");
  Enter(kPeriodStretchBox, "5");
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(engine_.State().freqShift, 0);
  EXPECT_EQ(engine_.State().periodStretch, 0);

  // Period stretch: the check box sends the stretch in force with "g", the track bar
  // "g", a confirmed box "w".
  Click(kPeriodStretchCheck, true);
  EXPECT_EQ(Received(), Texts{"g0"});
  EXPECT_TRUE(view_.enabled[kPeriodStretchBox]);
  handler_.OnTrackMoved(kPeriodStretchTrack, 12);
  EXPECT_EQ(view_.texts[kPeriodStretchBox], " 12");
  EXPECT_EQ(Received(), Texts{"g12"});
  Enter(kPeriodStretchBox, "150");
  EXPECT_EQ(view_.texts[kPeriodStretchBox], "99");
  EXPECT_EQ(view_.track[kPeriodStretchTrack], 99);
  EXPECT_EQ(Received(), Texts{"w99"});
  Click(kPeriodStretchCheck, false);
  EXPECT_FALSE(view_.enabled[kPeriodStretchBox]);
  EXPECT_FALSE(view_.enabled[kPeriodStretchTrack]);
  EXPECT_EQ(Received(), Texts{"g0"});
  EXPECT_EQ(Pauses(), (std::vector<int>{100, 100}));

  // Frequency shift at 12.5 kHz: a period of 3200 ticks.
  engine_.State().inputFrequency = 12.5;
  // Switched on, the shift takes the 5 typed above while it was off.
  Click(kFreqShiftCheck, true);
  EXPECT_EQ(view_.track[kFreqShiftTrack], 5);
  EXPECT_EQ(Received(), Texts{"fp152"});
  handler_.OnTrackMoved(kFreqShiftTrack, 10);
  EXPECT_EQ(view_.texts[kFreqShiftBox], " 10");
  EXPECT_EQ(Received(), Texts{"fp291"});
  handler_.OnTrackMoved(kFreqShiftTrack, -10);
  EXPECT_EQ(view_.texts[kFreqShiftBox], "-10");
  EXPECT_EQ(Received(), Texts{"fn356"});
  Enter(kFreqShiftBox, "-10");
  EXPECT_EQ(view_.texts[kFreqShiftBox], "10") << "the box shows the size only";
  EXPECT_EQ(view_.track[kFreqShiftTrack], -10);
  EXPECT_EQ(Received(), Texts{"fn356"});
  Enter(kFreqShiftBox, "45");
  EXPECT_EQ(view_.track[kFreqShiftTrack], 20);
  EXPECT_EQ(Received(), Texts{"fp533"});
}

// The check boxes take their values from boxes that may hold unconfirmed text; the unit
// only ever gets counts within 0..50 and shifts within -20..20 %.
TEST_F(EventHandlerTest, CheckBoxesLimitWhatTheBoxesHold) {
  view_.SetText(kOnPulsesBox, "70");
  view_.SetText(kOffPulsesBox, "-3");
  Click(kFishEchoCheck, true);
  EXPECT_EQ(Received(), (Texts{"e0", "E50"}));
  EXPECT_TRUE(engine_.State().fishEchoEnabled);
  for (int id : {kOnPulsesBox, kOffPulsesBox, kOnPulsesTrack, kOffPulsesTrack}) {
    EXPECT_TRUE(view_.enabled[id]) << id;
  }
  Click(kFishEchoCheck, false);
  EXPECT_EQ(Received(), Texts{"e"});
  for (int id : {kOnPulsesBox, kOffPulsesBox, kOnPulsesTrack, kOffPulsesTrack}) {
    EXPECT_FALSE(view_.enabled[id]) << id;
  }

  engine_.State().inputFrequency = 12.5;
  view_.SetText(kFreqShiftBox, "-100");
  Click(kFreqShiftCheck, true);
  EXPECT_EQ(view_.track[kFreqShiftTrack], -20);
  EXPECT_EQ(view_.texts[kFreqShiftBox], "-100") << "the box keeps its text";
  EXPECT_EQ(Received(), Texts{"fn800"});
  // Cleared: "fp0" whatever the shift was.
  Click(kFreqShiftCheck, false);
  EXPECT_EQ(Received(), Texts{"fp0"});
  EXPECT_FALSE(view_.enabled[kFreqShiftBox]);
  EXPECT_FALSE(view_.enabled[kFreqShiftTrack]);
  EXPECT_EQ(Pauses(), (std::vector<int>{100, 100}));
}

TEST_F(EventHandlerTest, RefreshAsksTwiceAHundredMillisecondsApart) {
  handler_.OnCommand(kRefreshButton, kClickedCode);
  EXPECT_EQ(Received(), (Texts{" ", " "}));
  EXPECT_EQ(Pauses(), (std::vector<int>{100, 100}));
  EXPECT_EQ(view_.texts[kInputFrequencyBox], "Updating");
  EXPECT_EQ(engine_.State().updatingControls, 0);
}

TEST_F(EventHandlerTest, NotificationCodesDecideWhatIsActedOn) {
  // Buttons, check boxes and unit buttons: clicked (0) or accelerator (1) only.
  handler_.OnCommand(kRefreshButton, 2);
  view_.SetChecked(kFishEchoCheck, true);
  handler_.OnCommand(kFishEchoCheck, 5);
  handler_.OnCommand(kMetersOption, 3);
  // Boxes and track bars report through their own events; their ids mean nothing here.
  view_.focus = kBottomDepthBox;
  for (int id : {kBottomDepthBox, kBottomLevelTrack, kFishDepthBox, kCycleNumberBox}) {
    handler_.OnCommand(id, kClickedCode);
  }
  EXPECT_TRUE(Received().empty());
  EXPECT_FALSE(engine_.State().fishEchoEnabled);
  handler_.OnCommand(kMetersOption, 1);
  EXPECT_EQ(Received(), Texts{"cm"});
  EXPECT_EQ(engine_.Settings().Depth_Units, "cm");

  // An Enter that arrives as code 1 while the logic writes the controls is ignored.
  view_.SetText(kBottomDepthBox, "20");
  engine_.State().updatingControls = 1;
  handler_.OnCommand(kEnterCommand, 1);
  EXPECT_TRUE(Received().empty());
  handler_.OnCommand(kEnterCommand, kClickedCode);
  EXPECT_EQ(Received(), Texts{"d200"});
  EXPECT_EQ(engine_.State().updatingControls, 0);

  // File menu: codes 0 and 1; Update and Comm Port whatever the code.
  int opened = 0, saved = 0, captured = 0, dialogs = 0;
  PanelEventHooks hooks;
  hooks.openFile = [&] { ++opened; };
  hooks.saveFile = [&] { ++saved; };
  hooks.captureCycles = [&] {
    ++captured;
    EXPECT_FALSE(view_.IsEnabled(kUpdateButton));
    EXPECT_TRUE(engine_.State().captureBusy.load());
    view_.Enable(kUpdateButton, true);
    engine_.State().captureBusy = false;
  };
  hooks.choosePort = [&](SerialPort& port, PortChoice& choice) {
    ++dialogs;
    port.ClosePort();  // as the dialog does before it lists the ports
    choice.portText = "15";
    return PortDialogEnd::kOk;
  };
  PanelEventHandler handler(engine_, hooks);
  for (int code : {0, 1, 2}) {
    handler.OnCommand(kOpenFileMenu, code);
    handler.OnCommand(kSaveFileMenu, code);
    handler.OnCommand(kUpdateButton, code + 4);
  }
  handler.OnCommand(kCommPortMenu, 7);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(saved, 2);
  EXPECT_EQ(captured, 3);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(engine_.State().portChoice.portMenuUsed);
  EXPECT_TRUE(engine_.Port().IsOpen());
  EXPECT_TRUE(Received().empty()) << "no baud-rate exchange after Comm Port";
}

TEST_F(EventHandlerTest, UpdateWithoutACaptureLeavesThePanelAsItWas) {
  handler_.OnCommand(kUpdateButton, kClickedCode);
  EXPECT_TRUE(view_.IsEnabled(kUpdateButton));
  EXPECT_FALSE(engine_.State().captureBusy.load());
  EXPECT_TRUE(Received().empty());
}

TEST_F(EventHandlerTest, TimerTicksStopAndRestartTheTimerAndSkipTheTenth) {
  std::vector<std::string> timer;
  PanelEventHooks hooks;
  hooks.stopPollTimer = [&] { timer.push_back("stop"); };
  hooks.startPollTimer = [&] { timer.push_back("start"); };
  PanelEventHandler handler(engine_, hooks);
  for (int tick = 1; tick <= 9; ++tick) handler.OnTimer();
  EXPECT_EQ(Received(), Texts(9, "m?"));
  handler.OnTimer();
  EXPECT_TRUE(Received().empty()) << "the tenth tick sends nothing";
  engine_.State().captureBusy = true;
  handler.OnTimer();
  EXPECT_TRUE(Received().empty()) << "no query while a capture runs";
  engine_.State().captureBusy = false;
  handler.OnTimer();
  EXPECT_EQ(Received(), Texts{"m?"});
  ASSERT_EQ(timer.size(), 24u);
  for (size_t i = 0; i < timer.size(); ++i) EXPECT_EQ(timer[i], i % 2 ? "start" : "stop");
}

TEST_F(EventHandlerTest, ActivationGivesTheFocusBackOnce) {
  view_.focus = kFishDepthBox;
  handler_.OnActivate(false);
  view_.focus = 0;
  handler_.OnActivate(true);
  EXPECT_EQ(view_.focus, kFishDepthBox);
  view_.focus = kBottomDepthBox;
  handler_.OnActivate(true);
  EXPECT_EQ(view_.focus, kBottomDepthBox) << "forgotten once given back";
}

}  // namespace
}  // namespace vorn::panel
