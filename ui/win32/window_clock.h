#pragma once
// The clock of a Win32 window's exchanges: while it pauses (and so while the serial link
// waits for a reply, which sleeps in 1 ms steps through it) the thread keeps running the
// window's messages, so the window repaints, moves and takes the reader thread's lines.
// The pauses are as long as asked: a message wakes the wait, never ends it.
//
// Re-entry is guarded: the operator's keys and clicks that arrive during a wait are
// dropped (a button let go is passed on, so no control stays captured), and a window asks
// InWait() before it hands a command, a track-bar movement, a timer tick or its close to
// the logic: those wait until the exchange has returned. SleepMs(0) only yields, as the
// system clock's does.

#include <cstdint>

#include "base/clock.h"

namespace vorn::win32 {

class WindowClock final : public Clock {
 public:
  void SleepMs(int ms) override;
  int64_t NowMs() override;
  // True while a pause of this clock runs the messages.
  bool InWait() const { return depth_ > 0; }

 private:
  void RunMessages();
  int depth_ = 0;
};

}  // namespace vorn::win32
