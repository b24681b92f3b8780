#pragma once
#include <cstdint>

namespace vorn {

// Every pause the programs make towards the instrument goes through a Clock, so the
// updater can keep its window painted while it sleeps and tests can observe pacing.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void SleepMs(int ms) = 0;
  // Monotonic milliseconds, origin unspecified.
  virtual int64_t NowMs() = 0;
  // Waits until the descriptor has input (or is hung up) or ms pass, as poll(2) with
  // POLLIN; returns its revents, 0 when the time passed. A clock that keeps a window
  // alive during its pauses does so here too.
  virtual short PollInput(int fd, int ms);
};

// Plain thread sleep on the steady clock; SleepMs(0) only yields.
Clock& SystemClock();

}  // namespace vorn
