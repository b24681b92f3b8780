#pragma once
// The clock of a Win32 window's exchanges: while it pauses (and so while the serial link
// waits for a reply, which sleeps in 1 ms steps through it) the thread keeps running the
// window's messages, so the window repaints, moves and takes the reader thread's lines.
// The pauses are as long as asked: a message wakes the wait, never ends it.
//
// Re-entry is guarded: the operator's keys and clicks that arrive during a wait are
// dropped (a button let go is passed on, so no control stays captured). What else a
// window hands on during a wait (a command, a track-bar movement, a timer tick, its close)
// either goes to logic that holds it until the exchange has returned (RunningEvents, as
// the control panel's event handling does), or the window asks InWait() and waits itself.
// A wait for another thread's signal (WaitFor) runs the messages between slices of at
// most kWindowSliceMs, so it ends when the signal comes and the window keeps answering.
// SleepMs(0) only yields, as the system clock's does.

#include <cstdint>

#include "base/clock.h"

namespace vorn::win32 {

// Longest stretch of a wait for another thread without the window's messages being run.
inline constexpr int kWindowSliceMs = 10;

class WindowClock final : public Clock {
 public:
  void SleepMs(int ms) override;
  int64_t NowMs() override;
  bool WaitFor(const std::function<bool(int ms)>& wait, int ms) override;
  // True while a pause of this clock runs the messages.
  bool InWait() const { return depth_ > 0; }
  bool RunningEvents() const override { return InWait(); }

 private:
  void RunMessages();
  int depth_ = 0;
};

}  // namespace vorn::win32
