#pragma once
#include <cstdint>
#include <functional>

namespace vorn {

// An open line as the platform knows it: a file descriptor on POSIX, a HANDLE on
// Windows (both fit an intptr_t); -1 is none.
using LineHandle = std::intptr_t;
constexpr LineHandle kNoLine = -1;

// What a wait for input reports, with poll(2)'s bit values: input waiting, an error on
// the line, the line hung up (adapter pulled, peer gone), the handle not open.
constexpr short kLineInput = 0x001;
constexpr short kLineError = 0x008;
constexpr short kLineHangUp = 0x010;
constexpr short kLineInvalid = 0x020;

// Every pause the programs make towards the instrument goes through a Clock, so the
// updater can keep its window painted while it sleeps and tests can observe pacing.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void SleepMs(int ms) = 0;
  // Monotonic milliseconds, origin unspecified.
  virtual int64_t NowMs() = 0;
  // Waits until the line has input (or is hung up) or ms pass, as poll(2) with POLLIN;
  // returns the kLine bits, 0 when the time passed. A clock that keeps a window alive
  // during its pauses does so here too. The platform's serial source defines it.
  virtual short PollInput(LineHandle line, int ms);
  // Waits up to ms for something another thread signals: `wait(slice)` blocks for at most
  // slice ms and returns true once the signal came. The plain clock calls it once; a clock
  // that keeps a window alive calls it in short slices and runs the window's events
  // between them, so the wait still ends as soon as the signal comes.
  virtual bool WaitFor(const std::function<bool(int ms)>& wait, int ms) { return wait(ms); }
  // True while this clock runs the window's events inside one of its waits. The operator's
  // input that arrives then is held back by the event handling until the exchange that
  // waits has ended, so no second exchange starts in the middle of one.
  virtual bool RunningEvents() const { return false; }
};

// Plain thread sleep on the steady clock; SleepMs(0) only yields.
Clock& SystemClock();

}  // namespace vorn
