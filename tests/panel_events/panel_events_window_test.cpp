// The panel as the operator uses it: the real window offscreen with its event handling,
// started against the simulated test set over a pty (the defaults at 9600, then 115200).

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "panel/control_ids.h"
#include "panel/event_handler.h"
#include "panel/panel_engine.h"
#include "panel/qt/panel_window.h"
#include "panel/settings_file.h"
#include "tests/panel/sim_bench.h"
#include "tests/panel_events/handler_bench.h"

namespace vorn::panel {
namespace {

using Texts = std::vector<std::string>;

PortDialogEnd NoDialog(SerialPort&, PortChoice&) {
  ADD_FAILURE() << "the port dialog showed";
  return PortDialogEnd::kProgramEnded;
}

// Runs the window's event queue until `done` holds or timeoutMs passes.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents();
    QThread::msleep(5);
  }
  return true;
}

class PanelEventsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Started());
    window_.SetEvents(&handler_);
    window_.show();
    // The poll timer stays off unless a test starts it: only the operator's actions send.
    ASSERT_TRUE(engine_.WindowStart({NoDialog, {}}));
    QApplication::processEvents();
    // Start-up ends with its own "s": wait for all ten commands before fencing.
    ASSERT_EQ(bench_.JournalAtLeast(10).back(), "s");
    bench_.Sim().ClearJournal();
  }
  void TearDown() override { window_.SetEvents(nullptr); }

  std::string StartupFile() const { return (bench_.Ports().Root() / "VORN_7Q2C.ini").string(); }
  Texts Received() { return testing::ReceivedSinceLast(bench_.Sim(), engine_.Commands()); }
  QSlider* Track(int id) const { return qobject_cast<QSlider*>(window_.Control(id)); }
  // One step of a drag, as the mouse makes it: the thumb to pos, the slider reporting the
  // move before it takes the value.
  void Drag(int id, int pos) { Track(id)->setSliderPosition(pos); }
  void Key(int id, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(Track(id), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(Track(id), &release);
  }
  QLineEdit* Box(int id) const { return qobject_cast<QLineEdit*>(window_.Control(id)); }
  QAbstractButton* Button(int id) const {
    return qobject_cast<QAbstractButton*>(window_.Control(id));
  }
  std::string Text(int id) const { return window_.GetText(id); }
  // Types into a box and presses Enter there, as the keyboard does.
  void TypeAndEnter(int id, const QString& text) {
    QLineEdit* box = Box(id);
    box->setFocus();
    box->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &release);
  }
  // One poll: "m?", and the unit's status line shown in the boxes.
  void PollOnce() {
    const std::string first = bench_.Sim().StatusLine().substr(0, 6);
    window_.SetText(kInputFrequencyBox, "");
    handler_.OnTimer();
    window_.StopPollTimer();
    ASSERT_TRUE(PumpUntil([&] { return Text(kInputFrequencyBox).starts_with(first); }));
    Received();
  }

  testing::SimBench bench_{15};
  PanelWindow window_;
  PanelEngine engine_{window_, SystemClock(), StartupFile()};
  PanelEventHandler handler_{engine_, [this] {
                               PanelEventHooks hooks;
                               hooks.stopPollTimer = [this] { window_.StopPollTimer(); };
                               hooks.startPollTimer = [this] {
                                 window_.StartPollTimer(kPollPeriodMs);
                               };
                               return hooks;
                             }()};
};

TEST_F(PanelEventsWindowTest, TrackBarsActOnEveryStepAndKeepTheFishAboveTheBottom) {
  // Three single steps up the level track bar: three commands.
  for (int i = 0; i < 3; ++i) Track(kBottomLevelTrack)->triggerAction(QSlider::SliderSingleStepSub);
  EXPECT_EQ(Received(), (Texts{"l254", "l253", "l252"}));
  EXPECT_EQ(Text(kBottomLevelBox), "45.079");

  // The bottom dragged above the fish (15.0): the fish rises with it, and goes out first.
  Drag(kBottomDepthTrack, 100);
  EXPECT_EQ(Received(), (Texts{"D100", "d100"}));
  EXPECT_EQ(Track(kFishDepthTrack)->value(), 100);
  EXPECT_EQ(Text(kFishDepthBox), "10.0");
  EXPECT_EQ(Text(kBottomDepthBox), "10.0");

  // The fish dragged below the bottom snaps back to it.
  Drag(kFishDepthTrack, 250);
  EXPECT_EQ(Track(kFishDepthTrack)->value(), 100);
  EXPECT_EQ(Text(kFishDepthBox), "10.0");
  EXPECT_EQ(Received(), Texts{"D100"});
  Drag(kFishDepthTrack, 42);
  EXPECT_EQ(Received(), Texts{"D42"});
  EXPECT_EQ(Text(kFishDepthBox), "4.2");

  // Shift and stretch are off at start: their track bars send nothing.
  Drag(kFreqShiftTrack, 5);
  Drag(kPeriodStretchTrack, 5);
  EXPECT_TRUE(Received().empty());
}

// Every movement tells the unit the position, also one that leaves the thumb where it
// was; a position the logic sets tells it nothing.
TEST_F(PanelEventsWindowTest, EveryMovementSendsThePositionAgain) {
  QSlider* level = Track(kFishLevelTrack);
  ASSERT_EQ(level->value(), 255);  // the bottom end, 50 mV

  // Held, dragged two steps and let go: the release sends the position once more.
  level->setSliderDown(true);
  Drag(kFishLevelTrack, 250);
  Drag(kFishLevelTrack, 249);
  level->setSliderDown(false);
  EXPECT_EQ(Received(), (Texts{"L250", "L249", "L249"}));
  EXPECT_EQ(level->value(), 249);

  // At the end of the scale a key or a click beside the thumb (a page step) that cannot
  // move it still sends.
  Key(kFishLevelTrack, Qt::Key_End);
  EXPECT_EQ(Received(), Texts{"L255"});
  Key(kFishLevelTrack, Qt::Key_End);
  Key(kFishLevelTrack, Qt::Key_Down);
  level->triggerAction(QSlider::SliderPageStepAdd);
  EXPECT_EQ(Received(), (Texts{"L255", "L255", "L255"}));
  EXPECT_EQ(Text(kFishLevelBox), "50");

  // The fish let go below the bottom snaps back, and the release says so again.
  QSlider* fish = Track(kFishDepthTrack);
  fish->setSliderDown(true);
  Drag(kFishDepthTrack, 400);
  fish->setSliderDown(false);
  EXPECT_EQ(Received(), (Texts{"D300", "D300"}));
  EXPECT_EQ(fish->value(), 300);

  // Reset sets every track bar from the logic: only its own commands go out.
  Button(kResetButton)->click();
  EXPECT_EQ(Received(), (Texts{"cf", "d300", "l255", "e", "D150", "L255"}));
}

TEST_F(PanelEventsWindowTest, EnterActsOnTheFocusedBoxAndNeverPressesAButton) {
  PollOnce();  // the unit's pulse at 50 kHz: a period of 800 ticks
  ASSERT_EQ(engine_.State().inputFrequency.load(), 50.0);

  Button(kFreqShiftCheck)->click();
  EXPECT_EQ(Received(), Texts{"fp0"});
  EXPECT_TRUE(Box(kFreqShiftBox)->isEnabled());
  // -7 %: 40000 / 46.5 kHz = 860 ticks, 60 more than 800.
  TypeAndEnter(kFreqShiftBox, QStringLiteral("-7"));
  EXPECT_EQ(Text(kFreqShiftBox), "7");
  EXPECT_EQ(Track(kFreqShiftTrack)->value(), -7);
  EXPECT_EQ(Received(), Texts{"fn60"});
  // The same value from the track bar shows its sign.
  Drag(kFreqShiftTrack, -6);
  Drag(kFreqShiftTrack, -7);
  EXPECT_EQ(Text(kFreqShiftBox), "-7");
  EXPECT_EQ(Received(), (Texts{"fn51", "fn60"}));

  TypeAndEnter(kBottomLevelBox, QStringLiteral("25"));
  EXPECT_EQ(Received(), Texts{"l235"});
  EXPECT_EQ(Text(kBottomLevelBox), "25");
  EXPECT_EQ(Track(kBottomLevelTrack)->value(), 235);

  // Enter in a read-only measurement box does nothing.
  TypeAndEnter(kInputWidthBox, QStringLiteral("7"));
  EXPECT_TRUE(Received().empty());

  // The unit took the shift: its shifted frequency is 40000 / 860 ticks.
  PollOnce();
  EXPECT_EQ(Text(kFreqShiftDisplayBox), "46.512");
  EXPECT_TRUE(window_.isVisible()) << "no button was pressed";
  EXPECT_FALSE(std::filesystem::exists(StartupFile()));
}

TEST_F(PanelEventsWindowTest, UnitButtonsAndCheckBoxes) {
  const std::string fish = Text(kFishDepthBox);
  Button(kMetersOption)->click();
  EXPECT_EQ(Received(), Texts{"cm"});
  EXPECT_EQ(Text(kBottomDepthLabel), "Depth Mtrs");
  EXPECT_EQ(Text(kFishDepthLabel), "Depth Mtrs");
  EXPECT_EQ(Text(kFishDepthBox), fish) << "no depth is converted";
  EXPECT_EQ(Track(kBottomDepthTrack)->value(), 300);
  Button(kFathomsOption)->click();
  EXPECT_EQ(Received(), Texts{"cF"});
  EXPECT_EQ(Text(kBottomDepthLabel), "Depth Fath");
  EXPECT_TRUE(Button(kFathomsOption)->isChecked());
  EXPECT_FALSE(Button(kMetersOption)->isChecked());

  // Clearing "Freq. Shift" sends "fp0", also when the shift already was 0.
  Button(kFreqShiftCheck)->click();
  Button(kFreqShiftCheck)->click();
  EXPECT_EQ(Received(), (Texts{"fp0", "fp0"}));
  EXPECT_FALSE(Box(kFreqShiftBox)->isEnabled());
  EXPECT_FALSE(Track(kFreqShiftTrack)->isEnabled());

  Button(kFishEchoCheck)->click();
  EXPECT_EQ(Received(), (Texts{"e0", "E1"}));
  for (int id : {kOnPulsesBox, kOffPulsesBox, kOnPulsesTrack, kOffPulsesTrack}) {
    EXPECT_TRUE(window_.Control(id)->isEnabled()) << id;
  }
  Drag(kOffPulsesTrack, 3);
  EXPECT_EQ(Received(), (Texts{"e3", "E1"}));
  EXPECT_EQ(Text(kOffPulsesBox), " 3");

  Button(kRefreshButton)->click();
  EXPECT_EQ(Received(), (Texts{" ", " "}));
  EXPECT_EQ(Text(kInputFrequencyBox), "Updating");
}

// Whatever input path changes a control runs its handler once: a screen reader's action,
// a key, the mouse. What the logic sets itself is no event.
TEST_F(PanelEventsWindowTest, EveryInputPathOfAControlRunsItsHandlerOnce) {
  const auto accessibleAction = [this](int id) {
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(Button(id));
    ASSERT_NE(control, nullptr);
    QAccessibleActionInterface* actions = control->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    actions->doAction(actions->actionNames().first());
  };
  accessibleAction(kFishEchoCheck);
  EXPECT_TRUE(Button(kFishEchoCheck)->isChecked());
  EXPECT_EQ(Received(), (Texts{"e0", "E1"}));
  accessibleAction(kFishEchoCheck);
  EXPECT_FALSE(Button(kFishEchoCheck)->isChecked());
  EXPECT_EQ(Received(), Texts{"e"});

  // The space bar on a check box that has the focus.
  Button(kFishEchoCheck)->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(Button(kFishEchoCheck), &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(Button(kFishEchoCheck), &release);
  EXPECT_TRUE(Button(kFishEchoCheck)->isChecked());
  EXPECT_EQ(Received(), (Texts{"e0", "E1"}));

  // An option button checked by a screen reader, then clicked while checked: the unit
  // hears each, once.
  accessibleAction(kMetersOption);
  EXPECT_TRUE(Button(kMetersOption)->isChecked());
  EXPECT_EQ(Received(), Texts{"cm"});
  Button(kMetersOption)->click();
  EXPECT_EQ(Received(), Texts{"cm"});
  Button(kFeetOption)->click();
  EXPECT_EQ(Received(), Texts{"cf"});

  // The logic's own changes send nothing.
  window_.SetChecked(kFishEchoCheck, false);
  window_.SetChecked(kFathomsOption, true);
  window_.SetChecked(kFreqShiftCheck, true);
  EXPECT_EQ(Received(), Texts{});
  EXPECT_FALSE(Button(kFishEchoCheck)->isChecked());
  EXPECT_TRUE(Button(kFathomsOption)->isChecked());
}

TEST_F(PanelEventsWindowTest, ResetReappliesTheDefaults) {
  Button(kMetersOption)->click();
  Button(kFishEchoCheck)->click();
  Button(kFreqShiftCheck)->click();
  Drag(kBottomDepthTrack, 100);
  TypeAndEnter(kFishLevelBox, QStringLiteral("1"));
  Received();

  Button(kResetButton)->click();
  EXPECT_EQ(Received(), (Texts{"cf", "d300", "l255", "e", "D150", "L255"}));
  EXPECT_TRUE(Button(kFeetOption)->isChecked());
  EXPECT_FALSE(Button(kMetersOption)->isChecked());
  EXPECT_EQ(Text(kBottomDepthLabel), "Depth Ft   ");
  EXPECT_FALSE(Button(kFishEchoCheck)->isChecked());
  EXPECT_FALSE(Box(kOnPulsesBox)->isEnabled());
  EXPECT_FALSE(Button(kFreqShiftCheck)->isChecked());
  EXPECT_FALSE(Box(kFreqShiftBox)->isEnabled());
  EXPECT_EQ(Track(kBottomDepthTrack)->value(), 300);
  EXPECT_EQ(Track(kFishDepthTrack)->value(), 150);
  EXPECT_EQ(Track(kFishLevelTrack)->value(), 255);
  EXPECT_EQ(Text(kFishLevelBox), "50.0");
  EXPECT_EQ(Text(kFishDepthBox), "15");
  EXPECT_EQ(engine_.Settings().Depth_Units, "cf");
}

// Timer 1 itself, restarted quickly: nine status queries in ten ticks, the timer stopped
// during each tick and running again after it.
TEST_F(PanelEventsWindowTest, TheTimerPollsNineTimesInTenTicks) {
  int ticks = 0;
  bool stoppedDuringTick = true;
  PanelEventHooks hooks;
  hooks.stopPollTimer = [&] { window_.StopPollTimer(); };
  hooks.startPollTimer = [&] {
    stoppedDuringTick = stoppedDuringTick && !window_.PollTimerActive();
    if (++ticks < 10) window_.StartPollTimer(20);
  };
  PanelEventHandler fast(engine_, hooks);
  window_.SetEvents(&fast);
  window_.StartPollTimer(20);
  ASSERT_TRUE(PumpUntil([&] { return ticks == 10; }));
  EXPECT_TRUE(stoppedDuringTick);
  EXPECT_FALSE(window_.PollTimerActive());
  EXPECT_EQ(Received(), Texts(9, "m?"));
  EXPECT_EQ(engine_.State().pollTick, 0);
}

TEST_F(PanelEventsWindowTest, QuitWritesTheStartupFileAndEndsTheModalRun) {
  TypeAndEnter(kBottomDepthBox, QStringLiteral("41.5"));
  EXPECT_EQ(Received(), Texts{"d415"});
  QTimer::singleShot(0, &window_, [this] { Button(kQuitButton)->click(); });
  EXPECT_EQ(window_.exec(), 0);
  PanelSettings saved;
  LoadSettingsFile(saved, StartupFile());
  EXPECT_EQ(saved.Bottom_Depth, "41.5");
  EXPECT_EQ(saved.Commport, "15");
}

// The picture in the README: the panel with the unit's measurements.
TEST_F(PanelEventsWindowTest, SavesAPictureWithTheUnitsStatus) {
  Drag(kBottomDepthTrack, 1250);
  Drag(kBottomLevelTrack, 230);
  Button(kFishEchoCheck)->click();
  Drag(kFishDepthTrack, 800);
  Button(kPeriodStretchCheck)->click();
  Drag(kPeriodStretchTrack, 12);
  PollOnce();
  const std::string status = bench_.Sim().StatusLine();
  EXPECT_EQ(Text(kInputFrequencyBox), status.substr(0, status.find(',')));
  EXPECT_EQ(Text(kWidthDisplayBox), "336") << "the unit stretched its 300 us by 12 %";

  const QString dir = QStringLiteral(VORN_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  const QPixmap shot = window_.grab();
  EXPECT_EQ(shot.size(), window_.size());
  EXPECT_TRUE(shot.save(dir + "/vornctl.png"));
}

}  // namespace
}  // namespace vorn::panel
