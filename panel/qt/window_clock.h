#pragma once
// The panel's pauses and waits for the unit, run on the UI thread: while one lasts the
// window keeps answering (repaints, the operator's input, the reader's box texts), its
// events run in slices of at most kWindowSliceMs. The event handling holds back the
// operator's input that arrives meanwhile until the exchange has ended
// (Clock::RunningEvents), so the bytes on the line and their pacing are those of a wait
// that held the window.

#include "base/clock.h"

namespace vorn::panel {

// Longest stretch of a wait without the window's events being run.
inline constexpr int kWindowSliceMs = 10;

class PanelWindowClock final : public Clock {
 public:
  // A pause; 0 only yields (the handlers' yield to the reader thread runs no events).
  void SleepMs(int ms) override;
  int64_t NowMs() override;
  short PollInput(LineHandle line, int ms) override;
  bool WaitFor(const std::function<bool(int ms)>& wait, int ms) override;
  bool RunningEvents() const override { return depth_ > 0; }

 private:
  void RunEvents();
  int depth_ = 0;
};

}  // namespace vorn::panel
