// The Qt window clock: its pauses and waits run the window's events between slices (and
// say so through RunningEvents), a yield runs none, and a wait ends when its signal comes.

#include "ui/qt/window_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <string>
#include <vector>

namespace vorn {
namespace {

// Counts the queued events the clock ran, and whether each saw the clock's wait.
struct EventProbe {
  int ran = 0;
  int ranInWait = 0;
  void Post(const WindowClock& clock, int count) {
    for (int i = 0; i < count; ++i) {
      QTimer::singleShot(0, [this, &clock] {
        ++ran;
        if (clock.RunningEvents()) ++ranInWait;
      });
    }
  }
};

class WindowClockModes : public ::testing::TestWithParam<WaitInput> {};

TEST_P(WindowClockModes, PauseRunsQueuedEventsInsideItsWaitAndAYieldRunsNone) {
  WindowClock clock(GetParam());
  EventProbe probe;
  probe.Post(clock, 3);
  clock.SleepMs(0);
  EXPECT_EQ(probe.ran, 0);
  EXPECT_FALSE(clock.RunningEvents());
  clock.SleepMs(2 * kWindowSliceMs);
  EXPECT_EQ(probe.ran, 3);
  EXPECT_EQ(probe.ranInWait, 3);
  EXPECT_FALSE(clock.RunningEvents());
}

TEST_P(WindowClockModes, WaitForEndsWhenTheSignalComesAndRunsEventsBetweenSlices) {
  WindowClock clock(GetParam());
  EventProbe probe;
  probe.Post(clock, 1);
  std::vector<int> slices;
  const bool came = clock.WaitFor(
      [&](int ms) {
        slices.push_back(ms);
        return slices.size() == 3;
      },
      10'000);
  EXPECT_TRUE(came);
  ASSERT_EQ(slices.size(), 3u);
  for (int ms : slices) {
    EXPECT_GT(ms, 0);
    EXPECT_LE(ms, kWindowSliceMs);
  }
  EXPECT_EQ(probe.ranInWait, 1);
  EXPECT_FALSE(clock.RunningEvents());

  // A signal that never comes: the wait gives up at its time, having run the events
  // between its slices. (The time is long beside a slice, so that a busy machine still
  // sees several.)
  slices.clear();
  probe.Post(clock, 1);
  EXPECT_FALSE(clock.WaitFor(
      [&](int ms) {
        slices.push_back(ms);
        return false;
      },
      20 * kWindowSliceMs));
  EXPECT_GE(slices.size(), 3u);
  EXPECT_EQ(probe.ranInWait, 2);
}

TEST_P(WindowClockModes, PollInputReportsInputAndRunsEventsWhileTheLineIsQuiet) {
  WindowClock clock(GetParam());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EventProbe probe;
  probe.Post(clock, 2);
  EXPECT_EQ(clock.PollInput(fds[0], 20 * kWindowSliceMs), 0);
  EXPECT_EQ(probe.ranInWait, 2);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(clock.PollInput(fds[0], 10'000) & kLineInput, kLineInput);
  close(fds[0]);
  close(fds[1]);
}

INSTANTIATE_TEST_SUITE_P(BothInputRules, WindowClockModes,
                         ::testing::Values(WaitInput::kToLogic, WaitInput::kHeldByQt),
                         [](const ::testing::TestParamInfo<WaitInput>& param) {
                           return std::string(param.param == WaitInput::kToLogic ? "to_logic"
                                                                                 : "held_by_qt");
                         });

}  // namespace
}  // namespace vorn
