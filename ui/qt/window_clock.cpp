/*
 * The Qt window clock's waits are cut into slices of at most kWindowSliceMs, each bound by a
 * deadline taken from NowMs at the wait's start. Between slices RunEvents runs the pending Qt
 * events once. Its depth_ counter is what RunningEvents reports to the logic.
 */
#include "ui/qt/window_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <thread>

namespace vorn {

namespace {
// Clamps the time left into 0..kWindowSliceMs: 25 ms left gives a 10 ms slice, and a deadline
// already passed gives 0.
int Slice(int64_t left) { return static_cast<int>(std::clamp<int64_t>(left, 0, kWindowSliceMs)); }
}  // namespace

void WindowClock::RunEvents() {
  // A counter rather than a flag, so a wait started by an event handler inside processEvents
  // leaves RunningEvents true when it returns.
  ++depth_;
  QCoreApplication::processEvents(
      input_ == WaitInput::kHeldByQt ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
  --depth_;
}

void WindowClock::SleepMs(int ms) {
  if (ms <= 0) {
    std::this_thread::yield();
    return;
  }
  // The pause ends at its time, not a slice later.
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    RunEvents();
    const int64_t left = deadline - NowMs();
    if (left <= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(Slice(left)));
  }
}

short WindowClock::PollInput(LineHandle line, int ms) {
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    // Events run only when a poll of one slice found nothing and time is left.
    const short revents = Clock::PollInput(line, Slice(deadline - NowMs()));
    if (revents != 0 || deadline - NowMs() <= 0) return revents;
    RunEvents();
  }
}

bool WindowClock::WaitFor(const std::function<bool(int ms)>& wait, int ms) {
  // Blocked in `wait` nearly all the time: the signal ends the wait the moment it comes.
  const int64_t deadline = NowMs() + ms;
  for (;;) {
    if (wait(Slice(deadline - NowMs()))) return true;
    if (deadline - NowMs() <= 0) return false;
    RunEvents();
  }
}

int64_t WindowClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vorn
