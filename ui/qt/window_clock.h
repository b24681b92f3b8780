#pragma once
// The clock of a Qt window's exchanges with the unit, for both programs: while a pause or a
// wait for the unit lasts, the UI thread keeps running the window's events in slices of at
// most kWindowSliceMs, so the window repaints, answers the window manager and takes the
// reader thread's texts. The pauses are as long as asked: an event never ends one early.
//
// What happens to the operator's input that arrives during a wait is the window's choice:
//   - WaitInput::kToLogic: it is handed on, and the logic holds it back until the exchange
//     that waits has ended (Clock::RunningEvents is true meanwhile), so the bytes on the
//     line and their pacing are those of a wait that held the window;
//   - WaitInput::kHeldByQt: Qt keeps it queued (keys, clicks, and the like) until the
//     wait has ended; nothing the operator does reaches the window during the wait.

#include "base/clock.h"

namespace vorn {

// Longest stretch of a wait without the window's events being run.
inline constexpr int kWindowSliceMs = 10;

enum class WaitInput { kToLogic, kHeldByQt };

class WindowClock final : public Clock {
 public:
  explicit WindowClock(WaitInput input = WaitInput::kToLogic) : input_(input) {}

  // A pause; 0 only yields (the handlers' yield to the reader thread runs no events).
  void SleepMs(int ms) override;
  int64_t NowMs() override;
  short PollInput(LineHandle line, int ms) override;
  bool WaitFor(const std::function<bool(int ms)>& wait, int ms) override;
  bool RunningEvents() const override { return depth_ > 0; }

 private:
  void RunEvents();
  WaitInput input_;
  int depth_ = 0;
};

}  // namespace vorn
