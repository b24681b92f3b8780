/*
 * Waits in slices of at most 5 ms, and between slices it processes every event except user input,
 * so the window repaints while the updater pauses or waits on the line. NowMs uses the steady
 * clock, so a change of system time neither stretches nor cuts a wait.
 */
#include "updater/qt/window_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <thread>

namespace vorn::updater {

namespace {
// Slices short enough for a smooth repaint, long enough not to spin.
constexpr int kSliceMs = 5;
}  // namespace

void WindowClock::SleepMs(int ms) {
  // A wait of zero or less only yields; it processes no events.
  if (ms <= 0) {
    std::this_thread::yield();
    return;
  }
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    // For example, a 12 ms wait sleeps 5, 5 and then 2 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, kSliceMs)));
  }
}

short WindowClock::PollInput(LineHandle line, int ms) {
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int64_t left = deadline - NowMs();
    // With ms of zero or less, one event pass runs and 0 is returned without polling the line.
    if (left <= 0) return 0;
    const short revents =
        Clock::PollInput(line, static_cast<int>(std::min<int64_t>(left, kSliceMs)));
    // The first nonzero result of a slice's poll is returned at once.
    if (revents != 0) return revents;
  }
}

int64_t WindowClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vorn::updater
