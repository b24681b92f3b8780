#pragma once
#include "base/clock.h"

namespace vorn::updater {

// The updater's pauses: while it sleeps the window keeps repainting (the status list and
// the progress bar stay live), but no user input is handled, so nothing the technician
// clicks can start a second update or touch the port mid-exchange. A pause never ends
// later than asked by more than one event-processing pass.
class WindowClock final : public Clock {
 public:
  void SleepMs(int ms) override;
  int64_t NowMs() override;
  // The same repainting while the updater waits for a reply.
  short PollInput(LineHandle line, int ms) override;
};

}  // namespace vorn::updater
